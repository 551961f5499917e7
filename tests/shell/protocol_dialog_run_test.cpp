// "Параметры протокола" in the built analyser, headless: a baud rate none of
// the choices offers typed into the input line after them is taken and kept
// in kalvero.opt (and shown there when the box opens again); one outside the
// range is refused with the range, and the box stays as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "menus_panel_screen.h"

namespace {

using namespace menus_test;
using platform::operator""_cp866;

const std::string OPEN_OPTIONS = "click 300 8\nclick 350 219\n";
constexpr int CLIENT_X = 43, CLIENT_Y = 62;
// The baud rate's input line: after its radio button at (416, 40) of the
// client area, the second row of the rates; its text from (483, 102).
constexpr int FIELD_TEXT_X = 483, FIELD_TEXT_Y = 102;
const std::string CLICK_FIELD = "click 500 109\n";
const std::string OK = "click " + std::to_string(CLIENT_X + 190 + 12) + " " +
                       std::to_string(CLIENT_Y + 352 + 7) + "\n";

// A script that left the box early would run on in the main screen: each run
// is ended well before the suite's limit.
constexpr std::chrono::seconds RUN_LIMIT{20};

// Whether the radio button whose mark begins at client (x, y) is chosen: its
// dot is black.
bool chosen(const IndexedImage& image, int x, int y) {
    return pixel(image, CLIENT_X + x + 5, CLIENT_Y + y + 7) == BLACK;
}

TEST(ProtocolDialogRun, ABaudRateTypedInIsTakenAndKept) {
    // Typed after a press on the line, and typed at once: the line has the
    // keys from the start, as the one line of the box.
    for (const std::string& how : {CLICK_FIELD, std::string()}) {
        SCOPED_TRACE(how.empty() ? "at once" : "after a press");
        Session run;
        run.set_time_limit(RUN_LIMIT);
        run.run(OPEN_OPTIONS + how + "type 250000\n" + run.shot("typed.png") + OK + OPEN_OPTIONS +
                run.shot("again.png") + "key Esc\n");
        const std::string opt = shell_test::read_file(run.dir().file("kalvero.opt"));
        EXPECT_NE(opt.find("\nuart.baud=250000\n"), std::string::npos) << opt;
        for (const char* shot : {"typed.png", "again.png"}) {
            SCOPED_TRACE(shot);
            const IndexedImage image = run.image(shot);
            EXPECT_TRUE(text_at(image, FIELD_TEXT_X, FIELD_TEXT_Y, "250000", BLACK));
            EXPECT_TRUE(chosen(image, 416, 40));
            EXPECT_FALSE(chosen(image, 120, 22));  // "авто"
        }
    }
}

// Out of the range: the box says the range, its OK leaves the dialog as it
// was, and nothing is written; a choice made after it is taken.
TEST(ProtocolDialogRun, ABaudRateOutOfTheRangeIsRefusedWithTheRange) {
    Session run;
    run.set_time_limit(RUN_LIMIT);
    run.run(OPEN_OPTIONS + CLICK_FIELD + "type 20000000\n" + OK + run.shot("refused.png") +
            "key Enter\n" + run.shot("back.png") + "key Esc\n");
    EXPECT_TRUE(
        message_line_shows(run.image("refused.png"), 0, 1, "Скорость: от 1 до 10000000"_cp866));
    EXPECT_TRUE(text_at(run.image("back.png"), FIELD_TEXT_X, FIELD_TEXT_Y, "20000000", BLACK));
    EXPECT_FALSE(fs::exists(run.dir().file("kalvero.opt")));

    // Mended by choosing 9600 instead.
    run.run(OPEN_OPTIONS + CLICK_FIELD + "type 0\n" + OK + "key Enter\n" + "click " +
            std::to_string(CLIENT_X + 376 + 6) + " " + std::to_string(CLIENT_Y + 22 + 7) + "\n" +
            OK);
    const std::string opt = shell_test::read_file(run.dir().file("kalvero.opt"));
    EXPECT_NE(opt.find("\nuart.baud=9600\n"), std::string::npos) << opt;
}

}  // namespace
