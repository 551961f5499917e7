/*
 * Draws text through the kit and checks the result pixel by pixel on the 640x480 screen. Most
 * tests set the text state, draw, and hand the expected position, font and colours to one helper
 * that compares each cell with the font's own bitmap; others count pixels of a colour or compare
 * returned strings. Text state is shared by the whole kit, so a test relies on the fixture's reset
 * before it and sets just what differs from the defaults. The later tests work in window cells
 * instead of screen pixels, and the last one checks line breaking without drawing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kit_fixture.h"

namespace kit_test {
namespace {

using KitText = KitTest;

// Does the screen at (x, y) show `text` in `font`: glyph pixels in `fg`, the
// rest of each cell in `bg` (or anything when bg < 0)?
::testing::AssertionResult shows_text(int x, int y, const char* text, kit::FontId font, int fg,
                                      int bg) {
    // One byte is one cell, so text beyond ASCII has to come in as code page 866, not UTF-8. Empty
    // text passes without looking at the screen.
    const platform::BitmapFont& f = kit::font_of(font);
    for (size_t i = 0; i < std::strlen(text); ++i) {
        // The cast keeps bytes from 0x80 up positive where char is signed.
        uint8_t ch = static_cast<uint8_t>(text[i]);
        for (int r = 0; r < f.height; ++r) {
            for (int c = 0; c < f.cell_width; ++c) {
                int sx = x + static_cast<int>(i) * f.cell_width + c, sy = y + r;
                bool on = f.cell_pixel(ch, c, r);
                int got = px(sx, sy);
                if (on && got != fg) {
                    return ::testing::AssertionFailure()
                           << "glyph pixel (" << sx << "," << sy << ") is " << got;
                }
                if (!on && bg >= 0 && got != bg) {
                    return ::testing::AssertionFailure()
                           << "background pixel (" << sx << "," << sy << ") is " << got;
                }
            }
        }
    }
    return ::testing::AssertionSuccess();
}

TEST_F(KitText, FontsHaveTheirCellSizes) {
    EXPECT_EQ(kit::text_height(kit::FontId::f8x14), 14);
    EXPECT_EQ(kit::text_height(kit::FontId::f9x16), 16);
    EXPECT_EQ(kit::text_height(kit::FontId::f8x8), 8);
    EXPECT_EQ(kit::text_width("Запись"_cp866, kit::FontId::f9x16), 54);
    // Six letters: 6 * 9 = 54 and 6 * 8 = 48.
    EXPECT_EQ(kit::text_width("Запись"_cp866, kit::FontId::f8x14), 48);
}

TEST_F(KitText, TransparentAndOpaqueText) {
    kit::fill_box(0, 0, 200, 50, 4);
    kit::text_set_colour(15);
    kit::draw_text(10, 10, "Да"_cp866);
    // Background 4 is the box filled earlier, which shows that the cells were not painted.
    EXPECT_TRUE(shows_text(10, 10, "Да"_cp866, kit::FontId::f8x14, 15, 4));
    kit::text_set_opaque(true);
    kit::text_set_background(1);
    kit::text_set_font(kit::FontId::f9x16);
    kit::draw_text(50, 20, "Hz");
    EXPECT_TRUE(shows_text(50, 20, "Hz", kit::FontId::f9x16, 15, 1));
}

TEST_F(KitText, CentredTextAndNineColumnBoxCharacters) {
    kit::text_set_colour(14);
    kit::text_set_font(kit::FontId::f9x16);
    kit::text_set_justify(kit::HJustify::centre, kit::VJustify::centre);
    kit::draw_text(320, 100, "\xC4\xC4");  // two horizontal box lines join across the 9th column
    // Two 9x16 cells make 18x16 pixels, so centring on (320, 100) puts the top left corner at
    // (311, 92).
    EXPECT_TRUE(shows_text(320 - 9, 100 - 8, "\xC4\xC4", kit::FontId::f9x16, 14, 0));
    int row = -1;
    for (int y = 92; y < 108; ++y) {
        if (px(311, y) == 14) row = y;
    }
    ASSERT_GE(row, 0);
    // These 18 pixels include both ninth columns, x 319 and 328; a gap there would break a box
    // line.
    for (int x = 311; x < 329; ++x) EXPECT_EQ(px(x, row), 14) << x;
}

TEST_F(KitText, XorTextDrawnTwiceErases) {
    // Box corners are inclusive, hence 101 * 31 pixels. Drawing 4 over 7 by XOR gives 3, and
    // drawing it again gives 3 ^ 4 = 7.
    kit::fill_box(0, 0, 100, 30, 7);
    kit::set_write_mode(platform::WriteMode::xor_);
    kit::text_set_colour(4);
    kit::draw_text(5, 5, "Метка"_cp866);
    EXPECT_LT(count_colour({0, 0, 100, 30}, 7), 101 * 31);
    kit::draw_text(5, 5, "Метка"_cp866);
    EXPECT_EQ(count_colour({0, 0, 100, 30}, 7), 101 * 31);
}

TEST_F(KitText, EmbossedTextLayersOutlineShadowFace) {
    kit::fill_box(0, 0, 639, 479, 7);
    kit::text_set_justify(kit::HJustify::centre, kit::VJustify::top);
    kit::draw_embossed_text(320, 140, "K A L V E R O", 9, 6, 1);
    // The face is on top of everything at the position itself.
    int x0 = 320 - 13 * 8 / 2;
    // Background -1 leaves the other pixels unchecked, as outline and shadow show there. The 13
    // characters are 104 pixels wide, so x0 is 320 - 52 = 268.
    EXPECT_TRUE(shows_text(x0, 140, "K A L V E R O", kit::FontId::f8x14, 1, -1));
    const platform::BitmapFont& f = kit::font_of(kit::FontId::f8x14);
    // Left of the K's leftmost column the outline shows, down-right of the
    // face the shadow does.
    bool outline = false, shadow = false;
    for (int r = 0; r < 14; ++r) {
        if (f.cell_pixel('K', 0, r) && px(x0 - 1, 140 + r) == 9) outline = true;
    }
    for (int r = 0; r < 14; ++r) {
        for (int c = 0; c < 8; ++c) {
            // The shadow is looked for two pixels right of and below a face pixel. Points that the
            // face covers, or that have a face pixel one step up and left, are passed over; one
            // match is enough.
            if (f.cell_pixel('K', c, r) && !f.cell_pixel('K', c + 1, r + 1) &&
                !f.cell_pixel('K', c + 2, r + 2) && px(x0 + c + 2, 140 + r + 2) == 6) {
                shadow = true;
            }
        }
    }
    EXPECT_TRUE(outline);
    EXPECT_TRUE(shadow);
    EXPECT_EQ(count_colour({0, 0, 639, 479}, 6) > 0, true);
}

TEST_F(KitText, CellGridOfTheCommandPanel) {
    kit::Frame* panel = kit::window_create(0, 322, 389, 478);
    kit::window_set_colours(panel, 15, 8, 7);
    kit::window_show(panel);
    // Columns count from 0 and rows from 1, both from the client corner (3, 325).
    EXPECT_EQ(kit::cell_x(panel, 0), 3);
    EXPECT_EQ(kit::cell_y(panel, 1), 325);
    EXPECT_EQ(kit::cell_x(panel, 31), 3 + 31 * 8);
    EXPECT_EQ(kit::cell_y(panel, 2), 325 + 14);
    kit::set_output_window(panel);
    kit::text_set_opaque(true);
    kit::text_goto(31, 2);
    kit::text_printf("Время/дел:%04u"_cp866, 5u);
    // Column 31, row 2 is pixel (3 + 248, 325 + 14) = (251, 339).
    EXPECT_TRUE(shows_text(251, 339, "Время/дел:0005"_cp866, kit::FontId::f8x14, 0, 7));
    EXPECT_EQ(kit::text_state.column, 31 + 14);
}

TEST_F(KitText, CentredLinesAndNewlinesInAWindow) {
    kit::Frame* box = kit::window_create(155, 150, 485, 255);
    kit::window_set_title(box, "Выход из программы"_cp866);
    kit::window_show(box);
    int columns = kit::window_columns(box);
    // The client is 325 pixels wide, which holds 40 whole columns.
    EXPECT_EQ(columns, (485 - 3 - (155 + 3) + 1) / 8);
    kit::set_output_window(box);
    kit::text_goto(4, 2);
    // A leading 0x03 centres its own line only. The literal is split after it because "a" and "b"
    // are hex digits and would be read as part of the escape.
    kit::text_write(
        "\x03"
        "ab\n\x03"
        "abcd\nxy");
    // With 40 columns, "ab" starts in column 19 and "abcd" in column 18.
    int c1 = (columns - 2) / 2, c2 = (columns - 4) / 2;
    EXPECT_TRUE(
        shows_text(kit::cell_x(box, c1), kit::cell_y(box, 2), "ab", kit::FontId::f8x14, 0, 7));
    EXPECT_TRUE(
        shows_text(kit::cell_x(box, c2), kit::cell_y(box, 3), "abcd", kit::FontId::f8x14, 0, 7));
    // A line without the mark starts at the column the text began in.
    EXPECT_TRUE(
        shows_text(kit::cell_x(box, 4), kit::cell_y(box, 4), "xy", kit::FontId::f8x14, 0, 7));
    // The 0x03 itself is never drawn.
    EXPECT_TRUE(
        shows_text(kit::cell_x(box, c1 - 1), kit::cell_y(box, 2), " ", kit::FontId::f8x14, 0, 7));
}

TEST_F(KitText, GridTextStaysInsideTheClientArea) {
    kit::Frame* w = kit::window_create(100, 100, 199, 149);
    kit::window_set_colours(w, 15, 8, 7);
    kit::window_show(w);
    std::vector<uint8_t> outside(640 * 480);
    // The copy is taken once the window is shown and before any text, so its border is part of
    // what must stay unchanged.
    std::memcpy(outside.data(), platform::video.pixels.data(), outside.size());
    kit::set_output_window(w);
    // Three whole cells are left in this row, and it is the last whole row, so the text runs over
    // both the right and the bottom edge.
    kit::text_goto(8, 3);
    kit::text_write("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW\nWWWWWWWWWWWWWWWWWW\nWWWWWWWWWWWWWW");
    // This start lies left of the first column and above the first row, to try the other two
    // edges.
    kit::text_goto(-5, 0);
    kit::text_write("WWWWWWWWWWWWWWWWWWW");
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            if (w->client.contains(x, y)) continue;
            ASSERT_EQ(px(x, y), outside[y * 640 + x]) << x << "," << y;
        }
    }
}

// Lines of 10 cells (80 pixels of the 8x14 font): broken between words, a word
// longer than a line inside itself and only then; a line that fits, blanks
// and all, stays as it is.
TEST_F(KitText, WrapBreaksBetweenWordsAndInsideAWordOnlyWhenItIsLongerThanALine) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    // Blanks at a break belong to neither line, and trailing ones that overflow add no empty line.
    // Empty text still gives one empty line. "exactly 10" fills its 10 cells to the last.
    const Case cases[] = {
        {"", {""}},
        {"fits  here", {"fits  here"}},
        {"one two three four", {"one two", "three four"}},
        {"one two   three", {"one two", "three"}},
        {"first\nsecond line too", {"first", "second", "line too"}},
        {"abcdefghijklmnopqrstuvwxy", {"abcdefghij", "klmnopqrst", "uvwxy"}},
        {"go abcdefghijklmno", {"go", "abcdefghij", "klmno"}},
        {"exactly 10 and more", {"exactly 10", "and more"}},
        {"trailing      ", {"trailing"}},
        {"tail word         ", {"tail word"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kit::wrap_text(c.text, kit::FontId::f8x14, 80), c.lines);
    }
    // The 9x16 font's cells are 9 pixels: 80 pixels hold 8 of them.
    EXPECT_EQ(kit::wrap_text("abcdefghij", kit::FontId::f9x16, 80),
              (std::vector<std::string>{"abcdefgh", "ij"}));
}

}  // namespace
}  // namespace kit_test
