// Other analysers' recordings opened in the built analyser: a sigrok session
// and a VCD named on the command line are known by their content, their first
// channels become A-D, a long one opens as a long capture whose first 60000
// samples the buffer shows (the band under the strips says where the window
// stands, no box), and one that does not parse is refused with its reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "menus_panel_screen.h"

namespace {

using namespace menus_test;
namespace fs = std::filesystem;

constexpr int LENGTH_X = 105 + 58 * 8, STATUS_Y = 25 + 18 * 14;

constexpr int BAND_X = 112, BAND_Y = 246;

// No error box where it opens: none of its title bar's red.
bool no_box(const IndexedImage& image) {
    return count_colour(image, Box{170, 110, 470, 130}, 12) == 0;
}

TEST(OtherFormatsRun, ASigrokSessionOpensFromTheCommandLine) {
    Session run;
    // The name says nothing: the content does.
    fs::copy_file(fs::path(LA_SOURCE_DIR) / "tests/captures/24c02_fx2_powerup.sr",
                  run.dir().file("recording"));
    run.run(run.shot("open.png") + "click 378 8\n", {{"LA_LPT1", "sim:demo"}}, {"recording"});
    // 752000 samples at 8 MHz, the buffer its first window: the first 7.5 ms
    // of the power-up, where SDA rises at sample 59210 (SCL still low: nothing
    // to decode yet). The band says where the window stands, in time.
    const IndexedImage open = run.image("open.png");
    EXPECT_TRUE(text_at(open, LENGTH_X, STATUS_Y, "59210", WHITE));
    EXPECT_TRUE(no_box(open));
    EXPECT_TRUE(text_at(open, BAND_X, BAND_Y, "Окно с 0 с из 94 мс"_cp866, YELLOW));
    // The decoder ran over the whole capture, as kvtool decodes the file.
    const std::string kvtool = std::string(LA_BINARY_DIR) + "/tools/kvtool decode -o '" +
                               run.dir().file("kvtool.log").string() + "' '" +
                               run.dir().file("recording").string() + "'";
    ASSERT_EQ(std::system(kvtool.c_str()), 0) << kvtool;
    const std::string log = shell_test::read_file(run.dir().file("decode.log"));
    EXPECT_EQ(log, shell_test::read_file(run.dir().file("kvtool.log")));
    EXPECT_GT(log.size(), std::string(";I2C decoder\n").size());
}

// Another tool's VCD is taken at the rate it gives: sigrok-cli writes the
// power-up at 8 MHz with times in nanoseconds, and the screen shows what the
// session itself shows, not its first 60 microseconds.
TEST(OtherFormatsRun, AnotherToolsVcdOpensAtItsOwnRate) {
    Session run;
    const std::string vcd = run.dir().file("powerup.vcd").string();
    const std::string export_vcd = "sigrok-cli -i '" + std::string(LA_SOURCE_DIR) +
                                   "/tests/captures/24c02_fx2_powerup.sr' -O vcd > '" + vcd + "'";
    ASSERT_EQ(std::system(export_vcd.c_str()), 0) << export_vcd;
    run.run(run.shot("open.png"), {{"LA_LPT1", "sim:demo"}}, {"powerup.vcd"});
    const IndexedImage open = run.image("open.png");
    EXPECT_TRUE(text_at(open, LENGTH_X, STATUS_Y, "59210", WHITE));
    EXPECT_TRUE(no_box(open));
}

TEST(OtherFormatsRun, AVcdOpensAndALongOneOpensAsAWindowOntoIt) {
    const std::string short_vcd =
        "$comment kvtool samplerate 1000000 $end\n$timescale 1 us $end\n$var wire 1 ! a $end\n$var "
        "wire 1 \" b $end\n"
        "$enddefinitions $end\n#0\n0!\n0\"\n#100\n1!\n#300\n1\"\n#400\n";
    // kvtool's own VCD of 100000 samples at its rate: A changes at sample
    // 59990, beyond the buffer at 60010.
    std::string raw(100000, '\0');
    std::fill(raw.begin() + 59990, raw.begin() + 60010, '\x01');
    Session run;
    shell_test::write_file(run.dir().file("trace.vcd"), short_vcd);
    shell_test::write_file(run.dir().file("long.bin"), raw);
    const std::string kvtool = std::string(LA_BINARY_DIR) + "/tools/kvtool";
    const std::string convert = kvtool + " convert " + run.dir().file("long.bin").string() + " " +
                                run.dir().file("long.vcd").string();
    ASSERT_EQ(std::system(convert.c_str()), 0) << convert;
    run.run(run.shot("vcd.png"), {{"LA_LPT1", "sim:demo"}}, {"trace.vcd"});
    const IndexedImage vcd = run.image("vcd.png");
    EXPECT_TRUE(text_at(vcd, LENGTH_X, STATUS_Y, "00400", WHITE));
    EXPECT_TRUE(no_box(vcd));

    Session long_run;
    fs::copy_file(run.dir().file("long.vcd"), long_run.dir().file("long.vcd"));
    long_run.run(long_run.shot("long.png") + "key PgDn ctrl\n" + long_run.shot("after.png"),
                 {{"LA_LPT1", "sim:demo"}}, {"long.vcd"});
    const IndexedImage long_shot = long_run.image("long.png");
    EXPECT_TRUE(no_box(long_shot));
    EXPECT_TRUE(text_at(long_shot, LENGTH_X, STATUS_Y, "59990", WHITE));
    EXPECT_TRUE(text_at(long_shot, BAND_X, BAND_Y, "Окно с 0 с из 100 мс"_cp866, YELLOW));
    // A page on would pass the end: the last window, from 40000, has A's
    // fall at 20010.
    const IndexedImage after = long_run.image("after.png");
    EXPECT_TRUE(text_at(after, LENGTH_X, STATUS_Y, "20010", WHITE));
    EXPECT_TRUE(text_at(after, BAND_X, BAND_Y, "Окно с 40 мс из 100 мс"_cp866, YELLOW));
}

// A simulator's VCD with buses before and among its 1-bit wires opens: the
// 1-bit wires are A-D, the buses are left out, and standard error says so.
TEST(OtherFormatsRun, AVcdWithBusesOpensWithItsOneBitWires) {
    // data (8 bits), clk, count (4 bits), cs: clk is A, cs is B; a sample each
    // 100 us, B falls at the fourth, the last change.
    const std::string vcd =
        "$timescale 1 us $end\n$scope module tb $end\n$var wire 8 # data_bus [7:0] $end\n"
        "$var wire 1 ! clk $end\n$var reg 4 & count [3:0] $end\n$var wire 1 \" cs $end\n"
        "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\nb0 #\n0!\nb0 &\n1\"\n$end\n"
        "#100\n1!\nb1 &\n#200\n0!\nb10101010 #\n#300\n0\"\n#400\n";
    shell_test::KalveroDir dir;
    dir.write_config(shell_test::good_config());
    shell_test::write_file(dir.file("sim.vcd"), vcd);
    const shell_test::RunResult r =
        dir.run({{"LA_LPT1", "sim:demo"}},
                "shot " + dir.io_file("open.png").string() + "\nkey X alt\n", {"sim.vcd"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("kalvero: sim.vcd: warning: left out the wires wider than one bit: "
                         "data_bus, count"),
              std::string::npos)
        << r.err;
    const IndexedImage open = load_shot(dir.io_file("open.png"));
    // No box, and the length to the last change.
    EXPECT_EQ(count_colour(open, Box{170, 110, 470, 130}, 12), 0);
    EXPECT_TRUE(text_at(open, LENGTH_X, STATUS_Y, "00003", WHITE));
}

// A file that its first bytes show to be a VCD or a sigrok session but that
// does not parse is refused with the reader's reason, in the analyser's
// Russian in the box and in English on standard error; the capture that was
// there stays, from the command line (the cleared buffer) and with "Открыть"
// (the VCD opened before it).
TEST(OtherFormatsRun, ACaptureThatDoesNotParseIsRefusedWithItsReason) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<const char*> box;  // the box's lines, read back from its pixels
        const char* english;           // on standard error
    };
    std::string sr =
        shell_test::read_file(fs::path(LA_SOURCE_DIR) / "tests/captures/24c02_fx2_powerup.sr");
    sr.resize(sr.size() / 2);  // the zip's directory at its end is gone
    const std::string good_vcd =
        "$comment kvtool samplerate 1000000 $end\n$timescale 1 us $end\n$var wire 1 ! a "
        "$end\n$enddefinitions $end\n#0\n0!\n#100\n1!\n"
        "#400\n";
    const Case cases[] = {
        {"fake.vcd",
         "$date not really",
         {"Ошибка чтения файла"_cp866, "VCD кончается до $enddefinitions"_cp866},
         "fake.vcd: the VCD ends before $enddefinitions"},
        {"damaged.sr",
         sr,
         {"Ошибка чтения файла"_cp866, "сессия sigrok не читается"_cp866,
          "(повреждена или обрезана)"_cp866},
         "damaged.sr: not a readable sigrok session (a damaged or truncated zip)"},
        // A value from the file is shown, its control characters as '?'.
        {"odd.vcd",
         "$timescale 3 \x1b[2J $end\n",
         {"Ошибка чтения файла"_cp866, "неизвестный $timescale \"3 ?[2J\""_cp866},
         "odd.vcd: unknown $timescale \"3 \\033[2J\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session line;
        shell_test::write_file(line.dir().file(c.name), c.bytes);
        const shell_test::RunResult r = line.dir().run(
            {{"LA_LPT1", "sim:demo"}},
            line.shot("box.png") + "key Enter\n" + line.shot("after.png") + "key X alt\n",
            {c.name});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.err.find(std::string("kalvero: ") + c.english + "\n"), std::string::npos)
            << r.err;
        const IndexedImage box = line.image("box.png");
        const int lines = static_cast<int>(c.box.size());
        for (int i = 0; i < lines; ++i)
            EXPECT_TRUE(message_line_shows(box, i, lines, c.box[static_cast<size_t>(i)]))
                << "line " << i;
        // Nothing but those lines: the rest of the box's text area is its face.
        const int text_top = 132 + 24 - (lines - 1) * 14 / 2;
        EXPECT_EQ(count_colour(box, Box{172, 132, 468, text_top - 1}, BLACK), 0);
        EXPECT_EQ(count_colour(box, Box{172, text_top + lines * 14, 468, 132 + 50}, BLACK), 0);
        EXPECT_TRUE(text_at(line.image("after.png"), LENGTH_X, STATUS_Y, "00000", WHITE));

        Session menu;
        shell_test::write_file(menu.dir().file("good.vcd"), good_vcd);
        shell_test::write_file(menu.dir().file(c.name), c.bytes);
        // " Файл " -> "Открыть", the name typed over the offered one.
        std::string open = "click 100 9\nclick 120 57\n";
        for (int i = 0; i < 12; ++i) open += "key Backspace\n";
        open += std::string("type ") + c.name + "\nkey Enter\n";
        menu.run(menu.shot("good.png") + open + menu.shot("refused.png") + "key Enter\n" +
                     menu.shot("kept.png"),
                 {{"LA_LPT1", "sim:demo"}}, {"good.vcd"});
        EXPECT_TRUE(text_at(menu.image("good.png"), LENGTH_X, STATUS_Y, "00400", WHITE));
        const IndexedImage refused = menu.image("refused.png");
        for (int i = 0; i < lines; ++i)
            EXPECT_TRUE(message_line_shows(refused, i, lines, c.box[static_cast<size_t>(i)]))
                << "line " << i;
        const IndexedImage kept = menu.image("kept.png");
        EXPECT_TRUE(text_at(kept, LENGTH_X, STATUS_Y, "00400", WHITE));
        EXPECT_TRUE(region(kept, Box{102, 22, 636, 300}) ==
                    region(menu.image("good.png"), Box{102, 22, 636, 300}));
    }
}

}  // namespace
