// The bus decoders in the built analyser, headless in virtual time: each
// chosen from the " Протокол " menu decodes a loaded capture to the log
// kvtool decode writes for the same samples; the options of "Параметры
// протокола" are kept in kalvero.opt across a restart and used by the decode;
// the rate of a .sr or of the analyser's own recording times a UART's bits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/capture_formats.h"
#include "decode/protocol_table.h"
#include "menus_panel_screen.h"
#include "tests/decode/bus_builders.h"
#include "tests/support/scene_samples.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace menus_test;
namespace fs = std::filesystem;

const std::string DECODE = "click 378 8\n";
const std::string RECORD = "click 60 381\n";
// "Параметры протокола": after the protocols' entries, 18 pixels apart, and
// the separator.
const std::string OPEN_OPTIONS =
    "click 300 8\nclick 350 " + std::to_string(39 + 18 * decode::protocols().size()) + "\n";
// The entries of " Протокол ", 18 pixels apart from I2C's.
std::string choose_protocol(int row) {
    return "click 300 8\nclick 320 " + std::to_string(30 + 18 * row) + "\n";
}

// The dialog's client area begins at (43,62); a radio button's text from
// x + 16, its row 14 pixels high.
constexpr int CLIENT_X = 43, CLIENT_Y = 62;
std::string click_choice(int x, int y) {
    return "click " + std::to_string(CLIENT_X + x + 6) + " " + std::to_string(CLIENT_Y + y + 7) +
           "\n";
}
const Box DIALOG{40, 40, 600, 476};

std::string kvtool_output(const std::string& arguments) {
    const test_support::ScopedTempDir dir("bus-decode-run");
    const fs::path out = dir / "kvtool.log";
    const std::string line =
        std::string(LA_BINARY_DIR) + "/tools/kvtool " + arguments + " > " + out.string();
    EXPECT_EQ(std::system(line.c_str()), 0) << line;
    return shell_test::read_file(out);
}

std::vector<uint8_t> scene_capture(const std::string& scene) {
    std::string error;
    const std::vector<uint8_t> samples = test_support::scene_samples(scene, 60000, error);
    EXPECT_EQ(error, "");
    return samples;
}

TEST(BusDecodeRun, EachBusChosenFromTheMenuDecodesAsKvtoolDoes) {
    struct Case {
        const char* scene;
        const char* name;  // kvtool's
        int row;           // in the menu
        const char* header;
    };
    for (const Case c :
         {Case{"uart", "uart", 5, ";UART decoder\n"}, Case{"spi", "spi", 6, ";SPI decoder\n"},
          Case{"1wire", "1wire", 7, ";1-Wire decoder\n"},
          Case{"25flash", "25flash", 8, ";25xx Flash decoder\n"},
          Case{"25eeprom", "25eeprom", 9, ";25xx EEPROM decoder\n"}}) {
        SCOPED_TRACE(c.name);
        Session run;
        const std::vector<uint8_t> samples = scene_capture(c.scene);
        shell_test::write_file(run.dir().file("cap.bin"),
                               std::string(samples.begin(), samples.end()));
        run.run(choose_protocol(c.row) + DECODE + run.shot("viewer.png"), {{"LA_LPT1", "sim:demo"}},
                {"cap.bin"});
        const std::string log = shell_test::read_file(run.dir().file("decode.log"));
        EXPECT_EQ(log.rfind(c.header, 0), 0u) << log;
        EXPECT_GT(log.size(), 200u) << log;
        EXPECT_EQ(log, kvtool_output(std::string("decode -p ") + c.name + " " +
                                     run.dir().file("cap.bin").string()));
        EXPECT_EQ(run.saved_settings().protocol, 1);  // chosen, not saved
    }
}

// The 25-series EEPROM's part, which the options dialog has no room for,
// comes from kalvero.opt: the 25x040's ninth address bit is read as its.
TEST(BusDecodeRun, TheEepromsPartComesFromKalveroOpt) {
    Session run;
    shell_test::write_file(run.dir().file("kalvero.opt"), "25eeprom.part=25x040\n");
    const std::vector<uint8_t> samples = scene_capture("25eeprom040");
    shell_test::write_file(run.dir().file("cap.bin"), std::string(samples.begin(), samples.end()));
    run.run(choose_protocol(9) + DECODE + run.shot("viewer.png"), {{"LA_LPT1", "sim:demo"}},
            {"cap.bin"});
    const std::string log = shell_test::read_file(run.dir().file("decode.log"));
    EXPECT_EQ(log.rfind(";25xx EEPROM decoder\n; 25x040 512 bytes, page 16\n", 0), 0u) << log;
    EXPECT_NE(log.find("\nREAD 1F0\n 55 50 50 45 52 20 48 41\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("unknown"), std::string::npos) << log;
    EXPECT_EQ(log, kvtool_output("decode -p 25eeprom --part 25x040 " +
                                 run.dir().file("cap.bin").string()));
    // The viewer shows the part's line whole, beside its scroll bar.
    EXPECT_TRUE(text_at(run.image("viewer.png"), 401, 358, "; 25x040 512 bytes, page 16", BLACK));
}

// The 24-series part chosen in the dialog: kept in kalvero.opt, and the
// decode of a 24C256's traffic is kvtool's with --part 24c256 (two address
// bytes, 64-byte pages).
TEST(BusDecodeRun, The24SeriesPartChosenInTheDialogDecodesAsKvtoolDoes) {
    Session run;
    decode_test::I2cBus b;
    b.start().byte(0xA0, true).byte(0x12, true).byte(0x3F, true).byte(0x55, true).byte(0x66, true);
    b.stop();
    b.start().byte(0xA0, true).byte(0x12, true).byte(0x3F, true);
    b.start().byte(0xA1, true).byte(0x55, true).byte(0x77, false).stop();
    shell_test::write_file(run.dir().file("cap.bin"),
                           std::string(b.samples.begin(), b.samples.end()));
    // "24C256", the third of the part's second row.
    const std::string ok = "click " + std::to_string(CLIENT_X + 190 + 12) + " " +
                           std::to_string(CLIENT_Y + 388 + 7) + "\n";
    run.run(choose_protocol(1) + OPEN_OPTIONS + click_choice(272, 270) + run.shot("part.png") + ok +
                DECODE,
            {{"LA_LPT1", "sim:demo"}}, {"cap.bin"});
    EXPECT_NE(shell_test::read_file(run.dir().file("kalvero.opt")).find("\n24c02.part=24c256\n"),
              std::string::npos);
    EXPECT_TRUE(
        text_at(run.image("part.png"), CLIENT_X + 272 + 16, CLIENT_Y + 270, "24C256", BLACK));
    const std::string log = shell_test::read_file(run.dir().file("decode.log"));
    EXPECT_EQ(log.rfind(";24C02 decoder\n; 24C256, 64-byte pages\n", 0), 0u) << log;
    EXPECT_NE(log.find(" W 123F=55\n W 1200=66\n"), std::string::npos) << log;
    EXPECT_EQ(log,
              kvtool_output("decode -p 24c02 --part 24c256 " + run.dir().file("cap.bin").string()));
}

// A .sr gives its rate: the UART's baud asked for in kalvero.opt is timed by it.
TEST(BusDecodeRun, ASigrokSessionsRateTimesTheBaudOfKalveroOpt) {
    Session run;
    run.write_settings(settings_file([](core::SettingsRecord& r) { r.protocol = 6; }));
    shell_test::write_file(run.dir().file("kalvero.opt"), "uart.baud=19200\n");
    core::WriteOptions options;
    options.rate_hz = 1000000;
    std::string error;
    ASSERT_TRUE(core::write_capture(run.dir().file("cap.sr").string(), core::CaptureFormat::sr,
                                    scene_capture("uart"), options, error))
        << error;
    run.run(DECODE, {{"LA_LPT1", "sim:demo"}}, {"cap.sr"});
    const std::string log = shell_test::read_file(run.dir().file("decode.log"));
    EXPECT_EQ(log.rfind(";UART decoder\n; 19200 baud 8N1\n", 0), 0u) << log;
    EXPECT_EQ(log,
              kvtool_output("decode -p uart --baud 19200 " + run.dir().file("cap.sr").string()));
}

// The analyser's own recording knows its rate: 19200 baud is timed by it.
TEST(BusDecodeRun, ARecordingsOwnRateTimesTheBaud) {
    Session run;
    run.write_settings(settings_file([](core::SettingsRecord& r) { r.protocol = 6; }));
    shell_test::write_file(run.dir().file("kalvero.opt"), "uart.baud=19200\n");
    run.run(RECORD + DECODE, {{"LA_LPT1", "sim:uart"}});
    const std::string log = shell_test::read_file(run.dir().file("decode.log"));
    EXPECT_EQ(log.rfind(";UART decoder\n; 19200 baud 8N1\n", 0), 0u) << log;
    EXPECT_EQ(log.find("error"), std::string::npos) << log;
    EXPECT_EQ(log.find("baud?"), std::string::npos) << log;
    EXPECT_NE(log.find("TX 41 54"), std::string::npos) << log;
}

TEST(BusDecodeRun, TheOptionsDialogKeepsItsValuesAcrossARestart) {
    Session run;
    // 9600 baud, 7 bits, even parity, 2 stop bits, inverted; SPI mode 3,
    // LSB first, 12 bits (the slider's right arrow four times), CS high;
    // 16-byte pages; 4 MiB.
    std::string changes = click_choice(376, 22) + click_choice(200, 58) + click_choice(248, 76) +
                          click_choice(216, 94) + click_choice(176, 112) + click_choice(240, 154) +
                          click_choice(296, 172);
    for (int i = 0; i < 4; ++i)
        changes += "click " + std::to_string(CLIENT_X + 120 + 200 - 8) + " " +
                   std::to_string(CLIENT_Y + 189 + 8) + "\n";
    changes += click_choice(200, 210) + click_choice(264, 288) + click_choice(368, 330);
    const std::string ok = "click " + std::to_string(CLIENT_X + 190 + 12) + " " +
                           std::to_string(CLIENT_Y + 388 + 7) + "\n";
    run.run(OPEN_OPTIONS + run.shot("fresh.png") + changes + run.shot("set.png") + ok +
            run.shot("closed.png"));
    EXPECT_EQ(shell_test::read_file(run.dir().file("kalvero.opt")),
              "# Kalvero protocol options: PROTOCOL.OPTION=VALUE\n"
              "uart.baud=9600\nuart.bits=7\nspi.bits=12\nuart.parity=even\nuart.stop=2\n"
              "uart.invert=yes\nspi.mode=3\nspi.lsb-first=yes\nspi.cs=high\n24c02.part=24c02\n"
              "93c46.part=93c46\n25eeprom.part=25x640\n24c02.page=16\n25eeprom.page=0\n93c46.org="
              "16\n25flash.size=4194304\nview.annotations=no\nview.record_length=60000\n");
    const IndexedImage set = run.image("set.png");
    EXPECT_FALSE(region(run.image("fresh.png"), DIALOG) == region(set, DIALOG));
    EXPECT_TRUE(text_at(set, CLIENT_X + 120 + 200 + 8, CLIENT_Y + 190, "12", BLACK));

    // Started again: the dialog shows them, and the SPI decode of a capture
    // uses them (Esc leaves them as they are).
    const std::vector<uint8_t> spi = scene_capture("spi");
    shell_test::write_file(run.dir().file("spi.bin"), std::string(spi.begin(), spi.end()));
    run.run(choose_protocol(6) + OPEN_OPTIONS + run.shot("again.png") + "key Esc\n" + DECODE,
            {{"LA_LPT1", "sim:demo"}}, {"spi.bin"});
    EXPECT_TRUE(region(run.image("again.png"), DIALOG) == region(set, DIALOG));
    EXPECT_EQ(shell_test::read_file(run.dir().file("decode.log")),
              kvtool_output("decode -p spi --mode 3 --lsb-first --bits 12 --cs high " +
                            run.dir().file("spi.bin").string()));

    // "Отмена" and Esc change nothing, in memory or on disk.
    const std::string before = shell_test::read_file(run.dir().file("kalvero.opt"));
    const std::string cancel = "click " + std::to_string(CLIENT_X + 310 + 12) + " " +
                               std::to_string(CLIENT_Y + 388 + 7) + "\n";
    run.run(OPEN_OPTIONS + click_choice(120, 22) + cancel + OPEN_OPTIONS + click_choice(160, 58) +
            "key Esc\n" + OPEN_OPTIONS + run.shot("after_cancel.png") + "key Esc\n");
    EXPECT_TRUE(region(run.image("after_cancel.png"), DIALOG) == region(set, DIALOG));
    EXPECT_EQ(shell_test::read_file(run.dir().file("kalvero.opt")), before);
}

// A flash size from kalvero.opt that does not fit on the sizes' row goes on in
// a row of its own: the box grows by that row, draws nothing outside itself and
// leaves the screen as it found it. A value that fits keeps the box as it is.
TEST(BusDecodeRun, AValueThatDoesNotFitItsRowTakesAnotherAndTheBoxGrows) {
    struct Case {
        const char* options;
        const char* last_choice;
        Box box;
        int last_x, last_y;  // client position of the last size's radio button
        int up;              // how far the box moved up to stay on the screen
    };
    for (const Case& c :
         {Case{"25flash.size=262144\nview.annotations=no\n", "256K", Box{40, 25, 600, 479}, 120,
               348, 15},
          Case{"25flash.size=1024\nview.annotations=no\n", "1K", DIALOG, 520, 330, 0}}) {
        SCOPED_TRACE(c.options);
        Session run;
        shell_test::write_file(run.dir().file("kalvero.opt"), c.options);
        run.run(run.shot("before.png") + OPEN_OPTIONS + run.shot("open.png") + "key Esc\n" +
                run.shot("after.png"));
        const IndexedImage before = run.image("before.png"), open = run.image("open.png");
        // The box's dark bottom edge where it ends, and the chosen size in its row.
        const int width = c.box.x2 - c.box.x1 + 1;
        EXPECT_EQ(count_colour(open, Box{c.box.x1, c.box.y2, c.box.x2, c.box.y2}, GREY), width);
        EXPECT_TRUE(text_at(open, CLIENT_X + c.last_x + 16, CLIENT_Y - c.up + c.last_y,
                            c.last_choice, BLACK));
        // The grey note and the buttons moved down with the row.
        const int moved = c.box.y2 - DIALOG.y2;  // on the screen, the move up in it
        EXPECT_TRUE(text_at(open, CLIENT_X + 120, CLIENT_Y + 348 + moved, "если"_cp866, GREY));
        EXPECT_TRUE(text_at(open, CLIENT_X + 190, CLIENT_Y + 388 + moved, " OK ", BLACK));
        int outside = 0;
        for (int y = 0; y < before.height; ++y)
            for (int x = 0; x < before.width; ++x)
                if ((x < c.box.x1 || x > c.box.x2 || y < c.box.y1 || y > c.box.y2) &&
                    pixel(open, x, y) != pixel(before, x, y))
                    ++outside;
        EXPECT_EQ(outside, 0);
        const Box screen{0, 0, before.width - 1, before.height - 1};
        EXPECT_TRUE(region(run.image("after.png"), screen) == region(before, screen));
    }
}

// A kalvero.opt of another version, or written by hand: each line it cannot
// take is named on standard error at the start (file, line, the line quoted),
// and " OK " writes it again with those lines where they were and the values
// in use for the options it knows (a bad value replaced).
TEST(BusDecodeRun, UnknownAndBadLinesOfTheOptionsFileAreNamedAndKept) {
    Session run;
    const fs::path opt = run.dir().file("kalvero.opt");
    shell_test::write_file(opt,
                           "# mine\nuart.baud=19200\nnewbus.speed=fast\nuart.bits=11\r\n"
                           "spi.turbo=yes\n\x1B]0;x\x07\n");
    const std::string ok = "click " + std::to_string(CLIENT_X + 190 + 12) + " " +
                           std::to_string(CLIENT_Y + 388 + 7) + "\n";
    const shell_test::RunResult result =
        run.dir().run({{"LA_LPT1", "sim:demo"}}, OPEN_OPTIONS + ok + "key X alt\n");
    EXPECT_EQ(result.exit_code, 0);
    const std::string at = "kalvero: " + opt.string() + ":";
    EXPECT_EQ(result.err,
              at +
                  "3: \"newbus.speed=fast\": no protocol of this name in this version; kept as "
                  "it stands\n" +
                  at + "4: \"uart.bits=11\": uart.bits takes 5 to 9 data bits; it stays 8\n" + at +
                  "5: \"spi.turbo=yes\": no option of this name for spi in this version; kept as "
                  "it stands\n" +
                  at + "6: \"\\033]0;x\\007\": not PROTOCOL.OPTION=VALUE; kept as it stands\n");
    EXPECT_EQ(shell_test::read_file(opt),
              "# mine\nuart.baud=19200\nnewbus.speed=fast\nuart.bits=8\r\nspi.turbo=yes\n"
              "\x1B]0;x\x07\nspi.bits=8\nuart.parity=none\nuart.stop=1\nuart.invert=no\n"
              "spi.mode=0\nspi.lsb-first=no\nspi.cs=low\n24c02.part=24c02\n93c46.part="
              "93c46\n25eeprom.part=25x640\n"
              "24c02.page=auto\n25eeprom.page=0\n93c46.org=16\n25flash.size=0\nview.annotations="
              "no\nview.record_length=60000\n");
}

// A kalvero.opt of garbage opens the dialog with the defaults; the analyser runs.
TEST(BusDecodeRun, AGarbledOptionsFileGivesTheDefaults) {
    Session fresh;
    fresh.run(OPEN_OPTIONS + fresh.shot("fresh.png") + "key Esc\n");
    EXPECT_FALSE(fs::exists(fresh.dir().file("kalvero.opt")));
    Session run;
    shell_test::write_file(run.dir().file("kalvero.opt"),
                           std::string("uart.baud=fast\nspi.bits=99\n\xFF\x01garbage\n", 38));
    run.run(OPEN_OPTIONS + run.shot("garbled.png") + "key Esc\n");
    EXPECT_TRUE(region(run.image("garbled.png"), DIALOG) ==
                region(fresh.image("fresh.png"), DIALOG));
}

}  // namespace
