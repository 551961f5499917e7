/*
 * Drives the text console on the 640x200 two-colour screen and compares both the pixels it drew
 * and the cursor it keeps. The cursor lives in the shared console object, so the fixture sets the
 * mode and clears the console before each test. A screen is read from the frame buffer after the
 * printing it should show, and read again after further output.
 */
#include "ronsel/console.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/video.h"
#include "screen_check.h"

namespace {

using namespace ronsel;
using ronsel_test::frame_buffer_screen;
using ronsel_test::row_is;
using ronsel_test::rows_blank;

class RonselConsole : public testing::Test {
  protected:
    void SetUp() override {
        platform::video_set_mode(platform::VideoMode::cga_640x200x2);
        console_clear();
    }
    // Console text is in code page 866, so Russian literals need this conversion; plain ASCII has
    // the same bytes in both encodings and is printed directly elsewhere.
    static void print_line(std::string_view utf8) { console_print_line(ronsel_test::cp866(utf8)); }
};

TEST_F(RonselConsole, PrintsGlyphsOfCodePage866AtTheCursorInWhiteOnBlack) {
    console_print(ronsel_test::cp866("Запуск от канала"));
    console_print(" 1 ");
    const auto s = frame_buffer_screen();
    EXPECT_TRUE(row_is(s, 0, "Запуск от канала 1 "));
    EXPECT_TRUE(rows_blank(s, 1, 24));
    EXPECT_EQ(console.row, 0);
    // The phrase has 16 characters and " 1 " adds 3, its trailing blank included.
    EXPECT_EQ(console.column, 19);
    // The two-colour screen uses index 1 for ink and nothing else.
    for (uint8_t p : s.pixels) EXPECT_LE(p, 1);
}

TEST_F(RonselConsole, NewLineGoesToTheStartOfTheNextRow) {
    print_line("ab");
    print_line("");
    print_line("cd");
    const auto s = frame_buffer_screen();
    EXPECT_TRUE(row_is(s, 0, "ab"));
    EXPECT_TRUE(row_is(s, 1, ""));
    EXPECT_TRUE(row_is(s, 2, "cd"));
    EXPECT_EQ(console.row, 3);
    EXPECT_EQ(console.column, 0);
}

TEST_F(RonselConsole, AFullRowWrapsOnlyWhenTheNextCharacterComes) {
    const std::string eighty(80, 'x');
    console_print(eighty);
    EXPECT_EQ(console.row, 0);
    console_new_line();  // no empty row after a full one
    console_print("y");
    auto s = frame_buffer_screen();
    EXPECT_TRUE(row_is(s, 0, eighty));
    EXPECT_TRUE(row_is(s, 1, "y"));

    console_clear();
    // These 82 characters fill row 0 and put the two z on row 1, which leaves the cursor at column
    // 2.
    console_print(eighty + "zz");
    s = frame_buffer_screen();
    EXPECT_TRUE(row_is(s, 0, eighty + "zz"));
    EXPECT_EQ(console.row, 1);
    EXPECT_EQ(console.column, 2);
}

TEST_F(RonselConsole, PastTheLastRowTheScreenScrollsUpByOneTextRow) {
    for (int i = 0; i < 25; ++i) print_line("line " + std::to_string(i));
    // The 25th new line scrolled once: "line 0" is gone, the bottom row is blank.
    auto s = frame_buffer_screen();
    for (int row = 0; row < 24; ++row)
        EXPECT_TRUE(row_is(s, row, "line " + std::to_string(row + 1)));
    EXPECT_TRUE(rows_blank(s, 24, 24));
    EXPECT_EQ(console.row, 24);
    console_print("last");
    for (int i = 0; i < 3; ++i) console_new_line();
    s = frame_buffer_screen();
    EXPECT_TRUE(row_is(s, 21, "last"));
    EXPECT_TRUE(row_is(s, 20, "line 24"));
    EXPECT_TRUE(rows_blank(s, 22, 24));
}

TEST_F(RonselConsole, WrapOnTheLastRowScrolls) {
    for (int i = 0; i < 24; ++i) console_new_line();
    // The cursor is already on row 24. The 80 letters fill that row without scrolling; only the b
    // wraps, which lifts them to row 23 and puts b on the new bottom row.
    console_print(std::string(80, 'a') + "b");
    const auto s = frame_buffer_screen();
    EXPECT_TRUE(row_is(s, 23, std::string(80, 'a') + "b"));
    EXPECT_EQ(console.row, 24);
}

TEST_F(RonselConsole, ClearBlanksEveryPixelAndHomesTheCursor) {
    print_line("something");
    console_print("more");
    console_clear();
    EXPECT_EQ(ronsel_test::lit_pixels(frame_buffer_screen()), 0);
    EXPECT_EQ(console.row, 0);
    EXPECT_EQ(console.column, 0);
}

TEST_F(RonselConsole, EraseBackBlanksThePreviousCellAcrossARowBoundary) {
    console_print(std::string(79, '-') + "AB");  // B wrapped to row 1
    console_erase_back();
    auto s = frame_buffer_screen();
    EXPECT_TRUE(row_is(s, 0, std::string(79, '-') + "A"));
    EXPECT_TRUE(rows_blank(s, 1, 1));
    EXPECT_EQ(console.row, 1);
    EXPECT_EQ(console.column, 0);
    // The cursor is at column 0 of row 1, so this step goes back to column 79 of row 0 and must
    // blank the A there.
    console_erase_back();
    s = frame_buffer_screen();
    EXPECT_TRUE(row_is(s, 0, std::string(79, '-')));
    EXPECT_EQ(console.row, 0);
    EXPECT_EQ(console.column, 79);
    // The freed last cell must take the next character, with no wrap left over from the full row.
    console_print("C");
    EXPECT_TRUE(row_is(frame_buffer_screen(), 0, std::string(79, '-') + "C"));
}

TEST_F(RonselConsole, EraseBackStopsAtTheTopLeftCell) {
    console_erase_back();
    EXPECT_EQ(console.row, 0);
    EXPECT_EQ(console.column, 0);
    EXPECT_EQ(ronsel_test::lit_pixels(frame_buffer_screen()), 0);
}

TEST_F(RonselConsole, GlyphsLeaveTheRestOfTheScreenAlone) {
    // One lit pixel serves as a marker. A final count of 1 shows that the glyphs outside columns
    // 0-79 and rows 0-24 drew nothing, and a count of 0 would mean that the marker was erased.
    platform::put_pixel(100, 100, INK);
    console_draw_glyph(80, 0, 'X');  // off the screen: nothing
    console_draw_glyph(0, 25, 'X');
    console_draw_glyph(-1, 0, 'X');
    EXPECT_EQ(ronsel_test::lit_pixels(frame_buffer_screen()), 1);
}

}  // namespace
