#include "shell/logo.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "kit/frame.h"
#include "kit/graphics.h"
#include "kit/screen_scope.h"

namespace shell {

namespace {

// Capitals on a 5x7 grid, one row a byte, bit 4 the leftmost column.
struct Glyph {
    char letter = ' ';
    std::array<uint8_t, 7> rows{};
};

constexpr std::array<Glyph, 7> GLYPHS = {{
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
}};

constexpr int GLYPH_COLUMNS = 5;
constexpr int GLYPH_ROWS = 7;

// The large shadow letters: each grid cell a block of 5x7 pixels, letters 5
// pixels apart. The smaller face letters: cells of 3x4, placed inside the
// large ones a little up and to the left of centre so both read at once.
constexpr int SHADOW_CELL_W = 5;
constexpr int SHADOW_CELL_H = 7;
constexpr int LETTER_GAP = 5;
constexpr int FACE_CELL_W = 3;
constexpr int FACE_CELL_H = 4;
constexpr int FACE_OFFSET_X = 3;
constexpr int FACE_OFFSET_Y = 7;

constexpr int LETTER_WIDTH = GLYPH_COLUMNS * SHADOW_CELL_W;
constexpr int LETTER_HEIGHT = GLYPH_ROWS * SHADOW_CELL_H;
constexpr int LETTER_PITCH = LETTER_WIDTH + LETTER_GAP;

std::string_view letters_of(LogoPicture picture) {
    switch (picture) {
        case LogoPicture::first:
            return "KAL";
        case LogoPicture::second:
            return "VERO";
        case LogoPicture::initial:
            break;
    }
    return "K";
}

const Glyph& glyph_of(char letter) {
    for (const Glyph& glyph : GLYPHS) {
        if (glyph.letter == letter) return glyph;
    }
    return GLYPHS[0];
}

void draw_glyph(const Glyph& glyph, int x, int y, int cell_w, int cell_h, kit::colour_t colour) {
    for (int row = 0; row < GLYPH_ROWS; ++row) {
        for (int column = 0; column < GLYPH_COLUMNS; ++column) {
            if ((glyph.rows[row] >> (GLYPH_COLUMNS - 1 - column) & 1) == 0) continue;
            const int x1 = x + column * cell_w;
            const int y1 = y + row * cell_h;
            kit::fill_box(x1, y1, x1 + cell_w - 1, y1 + cell_h - 1, colour);
        }
    }
}

}  // namespace

LogoSize logo_picture_size(LogoPicture picture) {
    const int count = static_cast<int>(letters_of(picture).size());
    return LogoSize{count * LETTER_PITCH - LETTER_GAP, LETTER_HEIGHT};
}

void draw_logo_picture(LogoPicture picture, int x, int y) {
    const std::string_view letters = letters_of(picture);
    for (size_t i = 0; i < letters.size(); ++i) {
        const int letter_x = x + static_cast<int>(i) * LETTER_PITCH;
        draw_glyph(glyph_of(letters[i]), letter_x, y, SHADOW_CELL_W, SHADOW_CELL_H,
                   LOGO_SHADOW_COLOUR);
    }
    for (size_t i = 0; i < letters.size(); ++i) {
        const int letter_x = x + static_cast<int>(i) * LETTER_PITCH;
        draw_glyph(glyph_of(letters[i]), letter_x + FACE_OFFSET_X, y + FACE_OFFSET_Y, FACE_CELL_W,
                   FACE_CELL_H, LOGO_FACE_COLOUR);
    }
}

kit::Frame* open_logo_window() {
    const kit::Rect& r = LOGO_WINDOW_RECT;
    kit::Frame* window = kit::window_create(r.x1, r.y1, r.x2, r.y2);
    if (window == nullptr) return nullptr;
    window_set_colours(window, 15, 8, window->background);
    kit::window_show(window);
    // The pictures are placed in screen pixels, whatever viewport is current.
    const kit::ScreenScope screen;
    draw_logo_picture(LogoPicture::first, LOGO_PICTURE_1_X, LOGO_PICTURE_1_Y);
    draw_logo_picture(LogoPicture::second, LOGO_PICTURE_2_X, LOGO_PICTURE_2_Y);
    return window;
}

}  // namespace shell
