#pragma once
// Bitmap fonts indexed by code page 866 byte, compiled into the programs from
// the VGA console fonts (see fonts/).
#include <cstdint>

namespace platform {

struct BitmapFont {
    int glyph_width = 8;            // pixels of the glyph bitmap (one byte per row, MSB = leftmost)
    int height = 16;                // rows per glyph
    int cell_width = 8;             // pixels one character advances (9 for the 9x16 font)
    const uint8_t* rows = nullptr;  // 256 * height bytes, glyph c at rows + c * height

    const uint8_t* glyph(uint8_t c) const { return rows + c * height; }
    // In 9-pixel cells the line-drawing characters C0h-DFh repeat their 8th
    // column in the 9th so that frames join, as VGA text mode shows them.
    bool repeats_last_column(uint8_t c) const { return cell_width == 9 && c >= 0xC0 && c <= 0xDF; }
    // Whether pixel (x, y) of character c's cell is set, x in 0..cell_width-1,
    // y in 0..height-1; the 9th column is blank or a copy of the 8th as above.
    bool cell_pixel(uint8_t c, int x, int y) const {
        if (x < 0 || y < 0 || x >= cell_width || y >= height) return false;
        if (x >= glyph_width) {
            if (!repeats_last_column(c)) return false;
            x = glyph_width - 1;
        }
        return (glyph(c)[y] & (0x80 >> x)) != 0;
    }
};

extern const BitmapFont FONT_8X8;   // Ronsel's 8x8 cells
extern const BitmapFont FONT_8X14;  // the kit's 8x14 font
extern const BitmapFont FONT_9X16;  // the kit's 9x16 font: 8x16 glyphs in 9-pixel cells

}  // namespace platform
