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
#include "platform/screenshot.h"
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

// A screenshot of Ronsel's screen: 640x200, black paper and white ink.
inline testing::AssertionResult screen_from_png(const std::string& path, Screen& s) {
    platform::IndexedImage image;
    std::string error;
    if (!platform::png_read_indexed(path, image, error))
        return testing::AssertionFailure() << path << ": " << error;
    if (image.width != 640 || image.height != 200)
        return testing::AssertionFailure()
               << path << " is " << image.width << "x" << image.height << ", not 640x200";
    if (image.palette.size() < 2 || image.palette[0].red != 0 || image.palette[0].green != 0 ||
        image.palette[0].blue != 0 || image.palette[1].red != 255 ||
        image.palette[1].green != 255 || image.palette[1].blue != 255)
        return testing::AssertionFailure() << path << ": colour 0 is not black or 1 not white";
    s.pixels = image.pixels;
    return testing::AssertionSuccess();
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

// The dot of channel `ch` for the sample at x, in the order the picture
// draws them: x by x, channel 1 to 4.
inline int dot_y(uint8_t sample, int ch) {
    const bool high = (sample & ronsel::CHANNEL_BITS[static_cast<size_t>(ch)]) != 0;
    return high ? ronsel::CHANNEL_ROWS[static_cast<size_t>(ch)].high_y
                : ronsel::CHANNEL_ROWS[static_cast<size_t>(ch)].low_y;
}

// Reads a complete picture back: for each even x the levels of the four lines
// (bit 0 = channel 1). Fails unless every column has exactly one dot per
// channel, on its high or its low row, and nothing else is lit.
inline testing::AssertionResult read_picture(const Screen& s, std::vector<uint8_t>& lines) {
    lines.clear();
    std::vector<uint8_t> want(640 * 200, 0);
    for (int x = 0; x < 640; x += 2) {
        uint8_t value = 0;
        for (int ch = 0; ch < 4; ++ch) {
            const ronsel::ChannelRows rows = ronsel::CHANNEL_ROWS[static_cast<size_t>(ch)];
            const bool high = s.at(x, rows.high_y) == 1;
            const bool low = s.at(x, rows.low_y) == 1;
            if (high == low)
                return testing::AssertionFailure() << "x " << x << " channel " << ch + 1 << ": "
                                                   << (high ? "two dots" : "no dot");
            if (high) value = static_cast<uint8_t>(value | (1 << ch));
            want[static_cast<size_t>((high ? rows.high_y : rows.low_y) * 640 + x)] = 1;
        }
        lines.push_back(value);
    }
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 640; ++x)
            if (s.at(x, y) != want[static_cast<size_t>(y * 640 + x)])
                return testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is lit outside the dot rows";
    return testing::AssertionSuccess();
}

inline int lit_pixels(const Screen& s) {
    int n = 0;
    for (uint8_t p : s.pixels) n += p != 0;
    return n;
}

}  // namespace ronsel_test
