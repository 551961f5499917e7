#include "platform/font.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace {

struct FontCase {
    const char* name;
    const platform::BitmapFont* font;
    int height;
    int cell_width;
};

const FontCase FONTS[] = {
    {"8x8", &platform::FONT_8X8, 8, 8},
    {"8x14", &platform::FONT_8X14, 14, 8},
    {"9x16", &platform::FONT_9X16, 16, 9},
};

std::vector<uint8_t> rows_of(const platform::BitmapFont& font, int c) {
    const uint8_t* g = font.glyph(static_cast<uint8_t>(c));
    return {g, g + font.height};
}

bool blank(const platform::BitmapFont& font, int c) {
    for (uint8_t r : rows_of(font, c)) {
        if (r != 0) return false;
    }
    return true;
}

class FontTest : public ::testing::TestWithParam<FontCase> {};

TEST_P(FontTest, HasTheSizeOfItsCells) {
    const FontCase& f = GetParam();
    EXPECT_EQ(f.font->height, f.height);
    EXPECT_EQ(f.font->cell_width, f.cell_width);
    EXPECT_EQ(f.font->glyph_width, 8);
    ASSERT_NE(f.font->rows, nullptr);
    EXPECT_EQ(f.font->glyph(0x41), f.font->rows + 0x41 * f.height);
}

TEST_P(FontTest, DrawsEveryPrintableCharacter) {
    const platform::BitmapFont& font = *GetParam().font;
    for (int c = 0x21; c <= 0xFE; ++c) EXPECT_FALSE(blank(font, c)) << "byte " << std::hex << c;
    EXPECT_TRUE(blank(font, 0x20));
    EXPECT_TRUE(blank(font, 0xFF));  // non-breaking space
    EXPECT_TRUE(blank(font, 0x00));
    // The PC's pictures for control codes, which lists and frames use.
    for (int c : {0x01, 0x03, 0x10, 0x11, 0x18, 0x19, 0x1A, 0x1B, 0x1E, 0x1F})
        EXPECT_FALSE(blank(font, c)) << "byte " << std::hex << c;
}

TEST_P(FontTest, GivesDistinctCharactersDistinctGlyphs) {
    const platform::BitmapFont& font = *GetParam().font;
    // Every Cyrillic letter, every box-drawing and shade character, and a
    // few letters against each other: a table shifted or filled with one
    // stand-in glyph shows up here.
    std::vector<int> groups[] = {{}, {}, {0x80, 0xEF, 0xB0, 0xCE, 'Z', '7'}};
    for (int c = 0x80; c <= 0xAF; ++c) groups[0].push_back(c);
    for (int c = 0xE0; c <= 0xF1; ++c) groups[0].push_back(c);
    for (int c = 0xB0; c <= 0xDF; ++c) groups[1].push_back(c);
    for (const std::vector<int>& group : groups) {
        std::set<std::vector<uint8_t>> seen;
        for (int c : group)
            EXPECT_TRUE(seen.insert(rows_of(font, c)).second) << "byte " << std::hex << c;
    }
}

TEST_P(FontTest, PutsTheRightShapesAtTheirBytes) {
    const platform::BitmapFont& font = *GetParam().font;
    const int h = font.height;
    auto row_full = [&](int c) {
        for (uint8_t r : rows_of(font, c)) {
            if (r == 0xFF) return true;
        }
        return false;
    };
    auto column_through = [&](int c) {
        uint8_t all = 0xFF;
        for (uint8_t r : rows_of(font, c)) all &= r;
        return all != 0;
    };
    EXPECT_TRUE(row_full(0xC4)) << "─ spans the cell";
    EXPECT_FALSE(column_through(0xC4));
    EXPECT_TRUE(column_through(0xB3)) << "│ runs from top to bottom";
    EXPECT_FALSE(row_full(0xB3));
    EXPECT_TRUE(row_full(0xC5) && column_through(0xC5)) << "┼";
    EXPECT_TRUE(row_full(0xCD) && !column_through(0xCD)) << "═";
    for (uint8_t r : rows_of(font, 0xDB)) EXPECT_EQ(r, 0xFF) << "█ fills the cell";
    // ▀ is set at the top and clear at the bottom, ▄ the other way round.
    EXPECT_EQ(font.glyph(0xDF)[0], 0xFF);
    EXPECT_EQ(font.glyph(0xDF)[h - 1], 0x00);
    EXPECT_EQ(font.glyph(0xDC)[0], 0x00);
    EXPECT_EQ(font.glyph(0xDC)[h - 1], 0xFF);
    // ▌ is the left half, ▐ the right half.
    EXPECT_EQ(font.glyph(0xDD)[h / 2], 0xF0);
    EXPECT_EQ(font.glyph(0xDE)[h / 2], 0x0F);
    // ░ is lighter than ▒, which is lighter than ▓.
    auto ink = [&](int c) {
        int n = 0;
        for (uint8_t r : rows_of(font, c)) n += __builtin_popcount(r);
        return n;
    };
    EXPECT_LT(ink(0xB0), ink(0xB1));
    EXPECT_LT(ink(0xB1), ink(0xB2));
    // The Cyrillic letters that look like Latin ones are drawn as such; the
    // 8x8 font takes all its Cyrillic from one Cyrillic font, whose letters
    // differ from the Latin ones by a pixel here and there.
    if (font.height == 8) return;
    EXPECT_EQ(rows_of(font, 0x80), rows_of(font, 'A'));  // А
    EXPECT_EQ(rows_of(font, 0x91), rows_of(font, 'C'));  // С
    EXPECT_EQ(rows_of(font, 0xAE), rows_of(font, 'o'));  // о
    EXPECT_EQ(rows_of(font, 0xE0), rows_of(font, 'p'));  // р
}

// One of the console fonts lists some Cyrillic capitals on frame pieces
// (П drawn as a T-junction): a letter must never share a frame glyph.
TEST_P(FontTest, LettersAreNotFramePieces) {
    const platform::BitmapFont& font = *GetParam().font;
    for (int letter = 0x80; letter <= 0xAF; ++letter) {
        for (int frame = 0xB3; frame <= 0xDA; ++frame) {
            EXPECT_NE(rows_of(font, letter), rows_of(font, frame))
                << std::hex << "letter " << letter << " looks like frame piece " << frame;
        }
    }
    // П has its full bar on top, with no stroke crossing below it.
    const uint8_t* pe = font.glyph(0x8F);
    int top = 0;
    while (top < font.height && pe[top] == 0) ++top;
    ASSERT_LT(top, font.height);
    EXPECT_GE(__builtin_popcount(pe[top]), 5);
}

INSTANTIATE_TEST_SUITE_P(AllFonts, FontTest, ::testing::ValuesIn(FONTS),
                         [](const auto& info) { return std::string("font_") + info.param.name; });

TEST(NineDotCells, RepeatTheEighthColumnOnlyForLineDrawing) {
    const platform::BitmapFont& font = platform::FONT_9X16;
    for (int c = 0; c < 256; ++c) {
        const uint8_t byte = static_cast<uint8_t>(c);
        const bool line_drawing = c >= 0xC0 && c <= 0xDF;
        EXPECT_EQ(font.repeats_last_column(byte), line_drawing) << "byte " << std::hex << c;
        for (int y = 0; y < font.height; ++y) {
            const bool eighth = (font.glyph(byte)[y] & 0x01) != 0;
            EXPECT_EQ(font.cell_pixel(byte, 7, y), eighth);
            EXPECT_EQ(font.cell_pixel(byte, 8, y), line_drawing && eighth)
                << "byte " << std::hex << c << " row " << std::dec << y;
        }
    }
    // ─ joins its neighbour through the 9th column; A keeps a gap.
    bool joined = false;
    for (int y = 0; y < font.height; ++y) joined = joined || font.cell_pixel(0xC4, 8, y);
    EXPECT_TRUE(joined);
    EXPECT_FALSE(platform::FONT_8X14.repeats_last_column(0xC4));
    EXPECT_FALSE(platform::FONT_8X8.repeats_last_column(0xC4));
    // Outside the cell nothing is set.
    EXPECT_FALSE(font.cell_pixel(0xDB, 9, 0));
    EXPECT_FALSE(font.cell_pixel(0xDB, 0, 16));
    EXPECT_FALSE(font.cell_pixel(0xDB, -1, 0));
    EXPECT_TRUE(font.cell_pixel(0xDB, 8, 15));
}

}  // namespace
