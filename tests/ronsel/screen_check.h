#pragma once
// Reading Ronsel's screen in tests: the frame buffer or a screenshot as a
// 640x200 array of colour indices, text rows compared cell by cell against
// the 8x8 glyphs, and the dots of a picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/font.h"
#include "platform/text.h"
#include "platform/video.h"
#include "ronsel/console.h"
#include "ronsel/plot.h"

namespace ronsel_test {

struct Screen {
    int width = 640;
    int height = 200;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(640 * 200, 0);
    uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

inline Screen frame_buffer_screen() {
    Screen s;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            s.pixels[static_cast<size_t>(y * s.width + x)] = platform::get_pixel(x, y);
    return s;
}

inline std::string cp866(std::string_view utf8) {
    return platform::utf8_to_cp866(utf8);
}

// True when the cell holds the glyph of `c` exactly: ink 1 where the glyph
// has a bit, paper 0 elsewhere.
inline bool cell_is(const Screen& s, int column, int row, uint8_t c) {
    const uint8_t* glyph = platform::FONT_8X8.glyph(c);
    for (int r = 0; r < 8; ++r)
        for (int b = 0; b < 8; ++b) {
            const uint8_t want = (glyph[r] & (0x80 >> b)) ? 1 : 0;
            if (s.at(column * 8 + b, row * 8 + r) != want) return false;
        }
    return true;
}

inline bool cell_blank(const Screen& s, int column, int row) {
    for (int r = 0; r < 8; ++r)
        for (int b = 0; b < 8; ++b)
            if (s.at(column * 8 + b, row * 8 + r) != 0) return false;
    return true;
}

// Text row `row` shows `utf8` from column 0 (wrapping into the next rows when
// longer than 80) and nothing after it on its last row.
inline testing::AssertionResult row_is(const Screen& s, int row, std::string_view utf8) {
    const std::string text = cp866(utf8);
    int column = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (column == 80) {
            column = 0;
            ++row;
        }
        if (row >= 25) return testing::AssertionFailure() << "text runs off the screen";
        if (!cell_is(s, column, row, static_cast<uint8_t>(text[i])))
            return testing::AssertionFailure()
                   << "row " << row << " column " << column << ": not the glyph of character " << i
                   << " of \"" << utf8 << "\"";
        ++column;
    }
    for (; column < 80; ++column)
        if (!cell_blank(s, column, row))
            return testing::AssertionFailure() << "row " << row << " column " << column
                                               << " should be blank after \"" << utf8 << "\"";
    return testing::AssertionSuccess();
}

inline testing::AssertionResult rows_blank(const Screen& s, int first_row, int last_row) {
    for (int row = first_row; row <= last_row; ++row)
        for (int column = 0; column < 80; ++column)
            if (!cell_blank(s, column, row))
                return testing::AssertionFailure()
                       << "row " << row << " column " << column << " is not blank";
    return testing::AssertionSuccess();
}

// The screen shows exactly the picture of `samples` and nothing else: a dot
// at every even x up to 638 on each channel's high or low row.
inline testing::AssertionResult picture_is(const Screen& s, const std::vector<uint8_t>& samples) {
    std::vector<uint8_t> want(640 * 200, 0);
    for (size_t i = 0; i < samples.size() && i < 640; i += 2)
        for (int ch = 0; ch < 4; ++ch) {
            const bool high = (samples[i] & ronsel::CHANNEL_BITS[static_cast<size_t>(ch)]) != 0;
            const int y = high ? ronsel::CHANNEL_ROWS[static_cast<size_t>(ch)].high_y
                               : ronsel::CHANNEL_ROWS[static_cast<size_t>(ch)].low_y;
            want[static_cast<size_t>(y * 640) + i] = 1;
        }
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 640; ++x)
            if (s.at(x, y) != want[static_cast<size_t>(y * 640 + x)])
                return testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << int(s.at(x, y))
                       << ", the picture has " << int(want[static_cast<size_t>(y * 640 + x)]);
    return testing::AssertionSuccess();
}

inline int lit_pixels(const Screen& s) {
    int n = 0;
    for (uint8_t p : s.pixels) n += p != 0;
    return n;
}

}  // namespace ronsel_test
