/*
 * Prints text by painting 8x8 glyphs straight into the frame buffer, with one shared cursor saying
 * where the next character goes. Characters pass through console_put_char, which wraps through
 * console_new_line when the row is full, and that scrolls the pixels once the last row is reached.
 * No text is stored, so what has scrolled off cannot be redrawn.
 */
#include "ronsel/console.h"

#include <cstring>

#include "platform/font.h"

namespace ronsel {

ConsoleState console;

namespace {

constexpr int SCREEN_HEIGHT_PX = TEXT_ROWS * CELL_PX;

platform::colour_t* pixel_row(int y) {
    return &platform::video.pixels[y * platform::SCREEN_WIDTH];
}

void scroll_up() {
    // Text row r+1 moves to row r; the frame buffer rows are contiguous.
    const size_t row_bytes = static_cast<size_t>(platform::SCREEN_WIDTH) * CELL_PX;
    // The 24 rows kept overlap their destination, shifted by only 8 pixel lines, hence memmove and
    // not memcpy.
    std::memmove(pixel_row(0), pixel_row(CELL_PX), row_bytes * static_cast<size_t>(TEXT_ROWS - 1));
    std::memset(pixel_row(SCREEN_HEIGHT_PX - CELL_PX), PAPER, row_bytes);
    platform::video_touch();
}

void blank_cell(int column, int row) {
    for (int r = 0; r < CELL_PX; ++r)
        std::memset(pixel_row(row * CELL_PX + r) + column * CELL_PX, PAPER, CELL_PX);
    platform::video_touch();
}

}  // namespace

void console_reset() {
    console = ConsoleState{};
}

void console_clear() {
    std::memset(pixel_row(0), PAPER,
                static_cast<size_t>(platform::SCREEN_WIDTH) * SCREEN_HEIGHT_PX);
    platform::video_touch();
    console_reset();
}

void console_draw_glyph(int column, int row, uint8_t c) {
    if (column < 0 || column >= TEXT_COLUMNS || row < 0 || row >= TEXT_ROWS) return;
    static_assert(CELL_PX == 8, "one byte per glyph row");
    const uint8_t* glyph = platform::FONT_8X8.glyph(c);
    for (int r = 0; r < CELL_PX; ++r) {
        const uint8_t bits = glyph[r];
        platform::colour_t* p = pixel_row(row * CELL_PX + r) + column * CELL_PX;
        for (int b = 0; b < CELL_PX; ++b) p[b] = (bits & (0x80 >> b)) ? INK : PAPER;
    }
    platform::video_touch();
}

void console_new_line() {
    console.column = 0;
    if (console.row + 1 < TEXT_ROWS) {
        ++console.row;
    } else {
        // The cursor stays on row 24, which the scroll has just blanked.
        scroll_up();
    }
}

void console_put_char(uint8_t c) {
    // Wrapping waits for the next character, so filling the bottom row's 80th cell does not scroll
    // the screen yet.
    if (console.column >= TEXT_COLUMNS) console_new_line();
    console_draw_glyph(console.column, console.row, c);
    ++console.column;
}

void console_print(std::string_view cp866) {
    for (char c : cp866) console_put_char(static_cast<uint8_t>(c));
}

void console_print_line(std::string_view cp866) {
    console_print(cp866);
    console_new_line();
}

void console_erase_back() {
    if (console.column > 0) {
        // With a wrap pending, column 80 becomes 79, the cell written last.
        --console.column;
    } else if (console.row > 0) {
        --console.row;
        console.column = TEXT_COLUMNS - 1;
    } else {
        return;
    }
    blank_cell(console.column, console.row);
}

}  // namespace ronsel
