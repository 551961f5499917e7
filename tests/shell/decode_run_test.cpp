// " Декодер ", "Сохранить LOG" and the automatic decode in the built analyser,
// run headless in virtual time with scripts: decode.log and the chosen logs on
// disk, and the viewer on the screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "menus_panel_screen.h"

namespace {

using namespace menus_test;
namespace fs = std::filesystem;

const std::string RECORD = "click 60 381\n";
const std::string DECODE = "click 378 8\n";
// " Файл " -> "Сохранить LOG", then the name typed over the offered one.
std::string save_log(const std::string& name) {
    std::string s = "click 100 9\nclick 120 139\n";
    for (int i = 0; i < 12; ++i) s += "key Backspace\n";
    return s + "type " + name + "\nkey Enter\n";
}

// The viewer at (390,322)-(636,478): its client area from (393,344); text
// from column 1, 8x14 cells.
constexpr int ROW_X = 393 + 8, ROW_Y = 344;
bool row_shows(const IndexedImage& image, int row, const std::string& text) {
    return text_at(image, ROW_X, ROW_Y + (row - 1) * 14, text.c_str(), BLACK);
}
const Box VIEWER{390, 322, 636, 478};
// Where the edge scroll bar lies: the client area's right edge.
const Box SCROLL_BAR{618, 344, 632, 444};

std::string first_lines(const std::string& text, int n) {
    size_t at = 0;
    for (int i = 0; i < n && at != std::string::npos; ++i) at = text.find('\n', at + 1);
    return text.substr(0, at);
}

TEST(DecodeRun, DecoderWritesDecodeLogAndShowsItWithAScrollBar) {
    Session run;
    run.run(run.shot("start.png") + RECORD + DECODE + run.shot("viewer.png") + "key PgDn\n" +
                run.shot("down.png") + "key Esc\n" + run.shot("closed.png"),
            {{"LA_LPT1", "sim:i2c"}});
    const std::string log = shell_test::read_file(run.dir().file("decode.log"));
    ASSERT_EQ(log.rfind(";I2C decoder\n START\n10100000 0 [A0H]\n", 0), 0u) << log;

    const IndexedImage viewer = run.image("viewer.png");
    EXPECT_TRUE(row_shows(viewer, 1, ";I2C decoder"));
    EXPECT_TRUE(row_shows(viewer, 2, " START"));
    EXPECT_TRUE(row_shows(viewer, 3, "10100000 0 [A0H]"));
    // A log longer than nine lines: the scroll bar is there, and PgDn moves one line.
    const IndexedImage start = run.image("start.png");
    EXPECT_FALSE(region(viewer, SCROLL_BAR) == region(start, SCROLL_BAR));
    const IndexedImage down = run.image("down.png");
    EXPECT_TRUE(row_shows(down, 1, " START"));
    EXPECT_TRUE(row_shows(down, 2, "10100000 0 [A0H]"));
    // Esc: the panel below comes back.
    EXPECT_TRUE(region(run.image("closed.png"), VIEWER) == region(start, VIEWER));
}

TEST(DecodeRun, EachProtocolDecodesItsOwnScene) {
    // The recording begins wherever the scene's loop stands after start-up;
    // 60 ms of it hold these lines somewhere.
    struct Case {
        uint16_t protocol;
        const char* scene;
        const char* header;
        const char* lines;
    };
    for (const Case c :
         {Case{2, "sim:i2c", ";24C02 decoder\n", "\nSr A1 read c0\n R 20=4B\n R 21=56\n"},
          Case{3, "sim:93c46", ";93C46 decoder\n", "\nREAD 05=1234\nREAD 06=ABCD\n"},
          Case{4, "sim:sda2506", ";SDA2506 decoder\n", "\nERASE 66\nWRITE 66=01\nREAD 66=01\n"},
          Case{5, "sim:cxk101x", ";CXK101X decoder\n", "\nEN 12 bits\n 5A\n rest 0111\n"}}) {
        SCOPED_TRACE(c.scene);
        Session run;
        run.write_settings(
            settings_file([&](core::SettingsRecord& r) { r.protocol = c.protocol; }));
        run.run(RECORD + DECODE + run.shot("viewer.png"), {{"LA_LPT1", c.scene}});
        const std::string log = shell_test::read_file(run.dir().file("decode.log"));
        EXPECT_EQ(log.rfind(c.header, 0), 0u) << log;
        EXPECT_NE(log.find(c.lines), std::string::npos) << log;
        const std::string first = first_lines(log, 1);
        EXPECT_TRUE(row_shows(run.image("viewer.png"), 1, first)) << first;
    }
}

TEST(DecodeRun, AutomaticDecodeOpensTheViewerAfterEveryRecording) {
    Session run;
    run.write_settings(settings_file([](core::SettingsRecord& r) { r.auto_decode = 1; }));
    run.run(RECORD + run.shot("after.png"), {{"LA_LPT1", "sim:i2c"}});
    EXPECT_TRUE(row_shows(run.image("after.png"), 1, ";I2C decoder"));
    EXPECT_TRUE(fs::exists(run.dir().file("decode.log")));
}

// Saved on, the automatic decode runs already with start-up's "Новый": the
// viewer it opens over the logo gives the logo back when it closes, and so
// does every later one.
TEST(DecodeRun, TheViewerOfTheStartUpDecodeGivesTheLogoBack) {
    Session plain;
    plain.run(plain.shot("logo.png"), {{"LA_LPT1", "sim:i2c"}});
    const std::string logo = region(plain.image("logo.png"), VIEWER);

    Session run;
    run.write_settings(settings_file([](core::SettingsRecord& r) { r.auto_decode = 1; }));
    run.run(run.shot("start.png") + "key Esc\n" + run.shot("closed.png") + DECODE +
                run.shot("again.png") + "key Esc\n" + run.shot("closed_again.png"),
            {{"LA_LPT1", "sim:i2c"}});
    EXPECT_TRUE(row_shows(run.image("start.png"), 1, ";I2C decoder"));
    EXPECT_TRUE(region(run.image("closed.png"), VIEWER) == logo);
    EXPECT_TRUE(row_shows(run.image("again.png"), 1, ";I2C decoder"));
    EXPECT_TRUE(region(run.image("closed_again.png"), VIEWER) == logo);
}

TEST(DecodeRun, SaveLogGivesANameWithoutExtensionDotLog) {
    struct Case {
        const char* typed;
        const char* written;
    };
    for (const Case c : {Case{"trace", "trace.log"}, Case{"trace.", "trace.log"},
                         Case{"trace.txt", "trace.txt"}}) {
        SCOPED_TRACE(c.typed);
        Session run;
        run.run(RECORD + run.shot("before.png") + save_log(c.typed) + run.shot("after.png"),
                {{"LA_LPT1", "sim:i2c"}});
        const std::string log = shell_test::read_file(run.dir().file(c.written));
        EXPECT_EQ(log.rfind(";I2C decoder\n START\n", 0), 0u) << log;
        // The log goes to the chosen file only: no viewer, no decode.log.
        EXPECT_FALSE(fs::exists(run.dir().file("decode.log")));
        EXPECT_TRUE(region(run.image("after.png"), VIEWER) ==
                    region(run.image("before.png"), VIEWER));
    }
}

TEST(DecodeRun, ALogThatCannotBeWrittenSaysSoAndNothingElseHappens) {
    Session run;
    fs::create_directory(run.dir().file("decode.log"));  // in the way of the log file
    run.run(run.shot("start.png") + DECODE + run.shot("box.png") + "key Enter\n" +
                run.shot("after.png"),
            {{"LA_LPT1", "sim:i2c"}});
    const IndexedImage box = run.image("box.png");
    const char* text = "Невозможно открыть файл"_cp866;
    bool shown = false;
    for (int x = 323 - 92 - 1; x <= 323 - 92 + 1; ++x) shown |= text_at(box, x, 156, text, BLACK);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(region(run.image("after.png"), Box{0, 0, 639, 479}) ==
                region(run.image("start.png"), Box{0, 0, 639, 479}));
}

}  // namespace
