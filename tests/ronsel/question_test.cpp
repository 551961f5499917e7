/*
 * Puts keys into the feed, asks a question, then checks both the number returned and the text left
 * on the screen. The keys have to be queued before ask_number or read_line is called, because
 * these take them through fed_key in the same thread. A refused line stays on the screen with its
 * message below it, and the next try starts on a fresh row.
 */
#include "ronsel/question.h"

#include <gtest/gtest.h>

#include <string>

#include "key_feed.h"
#include "printable.h"
#include "ronsel/console.h"
#include "screen_check.h"

namespace {

using namespace ronsel;
using namespace ronsel_test;

class RonselQuestion : public testing::Test {
  protected:
    void SetUp() override {
        platform::video_set_mode(platform::VideoMode::cga_640x200x2);
        console_clear();
        start_key_feed();
    }
    void TearDown() override { keys_reset(); }
};

TEST_F(RonselQuestion, PrintsTheQuestionAndTheEchoAndEndsTheLine) {
    feed_line("12");
    const Number n = ask_number(cp866("Сколько"));
    EXPECT_TRUE(number_is(n, 12));
    const auto s = frame_buffer_screen();
    EXPECT_TRUE(row_is(s, 0, "Сколько? 12"));
    EXPECT_EQ(console.row, 1);
    EXPECT_EQ(console.column, 0);
}

TEST_F(RonselQuestion, AnEmptyQuestionPrintsOnlyTheMarkAndAnEmptyLineIsZero) {
    feed_enter();
    const Number n = ask_number("");
    EXPECT_TRUE(number_is(n, 0));
    EXPECT_TRUE(row_is(frame_buffer_screen(), 0, "? "));
}

TEST_F(RonselQuestion, BackspaceEditsTheLineAndItsEcho) {
    // The line goes 15, 1, 12, 1, empty, and the last backspace finds nothing to delete.
    feed_text("15");
    feed_backspace();
    feed_text("2");
    feed_backspace();
    feed_backspace();
    feed_backspace();  // nothing left: does nothing, the "? " stays
    feed_line("3");
    const Number n = ask_number("");
    EXPECT_TRUE(number_is(n, 3));
    EXPECT_TRUE(row_is(frame_buffer_screen(), 0, "? 3"));
}

TEST_F(RonselQuestion, EscapeDeletesTheWholeLine) {
    feed_text("999");
    feed_escape();
    feed_line("4");
    EXPECT_TRUE(number_is(ask_number(""), 4));
    EXPECT_TRUE(row_is(frame_buffer_screen(), 0, "? 4"));
}

struct BadLine {
    const char* typed;
};
void PrintTo(const BadLine& c, std::ostream* os) {
    *os << ronsel_test::printable(c.typed);
}

class RonselRedoFromStart : public RonselQuestion, public testing::WithParamInterface<BadLine> {};

TEST_P(RonselRedoFromStart, AsksTheSameQuestionAgain) {
    feed_line(GetParam().typed);
    feed_line("2");
    const Number n = ask_number(cp866("Порт"));
    EXPECT_TRUE(number_is(n, 2));
    const auto s = frame_buffer_screen();
    EXPECT_TRUE(row_is(s, 0, std::string("Порт? ") + GetParam().typed));
    EXPECT_TRUE(row_is(s, 1, "Redo from start"));
    EXPECT_TRUE(row_is(s, 2, "Порт? 2"));
    EXPECT_TRUE(rows_blank(s, 3, 24));
}

// 1e99999 and 1e-50 are well formed but outside the range an answer holds, and they get the same
// reply as text does. 1e-50 is not rounded to zero.
INSTANTIATE_TEST_SUITE_P(NotNumbers, RonselRedoFromStart,
                         testing::Values(BadLine{"abc"}, BadLine{"1 2"}, BadLine{"один"},
                                         BadLine{"1e99999"}, BadLine{"-"}, BadLine{"2x"},
                                         BadLine{"1e-50"}));

TEST_F(RonselQuestion, FractionsAndNegativeNumbersAreNumbers) {
    feed_line("-1.5");
    const Number n = ask_number("");
    EXPECT_EQ(format_number(n), "-1.5 ");
    EXPECT_FALSE(number_is(n, -1));
    EXPECT_FALSE(number_is(n, 1));
}

TEST_F(RonselQuestion, ALineLongerThanTheLimitIsRefusedBeyondIt) {
    // The leading point keeps the value below 1: as a whole number this many sevens would be out
    // of range and the question would be asked again.
    const std::string typed = "." + std::string(INPUT_LINE_MAX + 40, '7');
    feed_text(typed);
    feed_text("x");  // refused too: the line stays a point and sevens
    feed_enter();
    const Number n = ask_number(cp866("Порт"));
    const std::string kept = typed.substr(0, INPUT_LINE_MAX);
    EXPECT_EQ(n, *parse_number(kept));
    const auto s = frame_buffer_screen();
    EXPECT_TRUE(row_is(s, 0, "Порт? " + kept));  // 86 characters: wraps once
    EXPECT_EQ(console.row, 2);
    EXPECT_TRUE(rows_blank(s, 2, 24));
}

TEST_F(RonselQuestion, AHugeLongLineIsRedoFromStartNotAFault) {
    // 80 digits: far beyond what an answer holds.
    feed_line(std::string(INPUT_LINE_MAX, '9'));
    feed_line("1");
    EXPECT_TRUE(number_is(ask_number(""), 1));
    const auto s = frame_buffer_screen();
    EXPECT_TRUE(row_is(s, 0, "? " + std::string(INPUT_LINE_MAX, '9')));
    // The mark, its blank and 80 nines take 82 columns, so the echo fills row 0 and two places of
    // row 1.
    EXPECT_TRUE(row_is(s, 2, "Redo from start"));
}

TEST_F(RonselQuestion, BackspaceAfterTheFullLineFreesRoomAgain) {
    feed_text(std::string(INPUT_LINE_MAX, '1'));
    feed_text("2");  // refused
    feed_backspace();
    feed_text("3");  // fits again
    feed_enter();
    // read_line hands back the text itself; ask_number would refuse 80 digits as out of range. The
    // 2 was never stored, so the backspace removed the last 1 and left 79 ones before the 3.
    InputLine line = read_line();
    EXPECT_EQ(line.view(), std::string(INPUT_LINE_MAX - 1, '1') + "3");
}

TEST_F(RonselQuestion, KeysWithoutACharacterAreIgnored) {
    feed_stroke(platform::scan::F1, 0);
    feed_stroke(platform::scan::LEFT, 0);
    // Tab has a character code, unlike the two keys before it, and is dropped all the same. Kept,
    // it would make the line no number.
    feed_stroke(platform::scan::TAB, 0x09);
    feed_line("5");
    EXPECT_TRUE(number_is(ask_number(""), 5));
    EXPECT_TRUE(row_is(frame_buffer_screen(), 0, "? 5"));
}

TEST_F(RonselQuestion, KeptKeysComeBeforeTheKeyboard) {
    // The feed holds no strokes here, so a call to fed_key would itself record a failure.
    keys_keep({0, '6', 0});
    keys_keep({platform::scan::ENTER, 0x0D, 0});
    EXPECT_TRUE(number_is(ask_number(""), 6));
    EXPECT_EQ(key_feed.next, 0u);
}

}  // namespace
