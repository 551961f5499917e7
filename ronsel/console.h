#pragma once
// Ronsel's text console on the 640x200 two-colour screen: 80 columns by 25
// rows of 8x8 cells, printed and scrolled the way the video BIOS teletype
// does it in graphics mode. Text is code page 866.
#include <cstdint>
#include <string_view>

#include "platform/video.h"

namespace ronsel {

constexpr int TEXT_COLUMNS = 80;
constexpr int TEXT_ROWS = 25;
constexpr int CELL_PX = 8;
constexpr platform::colour_t INK = 1;    // white in the two-colour mode
constexpr platform::colour_t PAPER = 0;  // black

struct ConsoleState {
    int row = 0;
    // 0..79; TEXT_COLUMNS means the last cell of the row was just written and
    // the wrap is pending: the next character goes to a new line, while a new
    // line right after a full row adds no empty one.
    int column = 0;
};
extern ConsoleState console;

void console_reset();  // cursor home, screen untouched (tests)

// Blanks every pixel and puts the cursor at the top-left cell.
void console_clear();
// Prints the bytes at the cursor, wrapping at the right edge; every byte is a
// glyph (there are no control characters in Ronsel's texts).
void console_print(std::string_view cp866);
void console_put_char(uint8_t c);
// Cursor to the start of the next row; past the last row the screen scrolls
// up by one text row and the bottom row is blank.
void console_new_line();
void console_print_line(std::string_view cp866);
// Moves the cursor back over the previous cell (to the end of the row above
// at the left edge) and blanks it: the echo of a backspace.
void console_erase_back();
// Draws one glyph opaquely (ink on paper) into a cell.
void console_draw_glyph(int column, int row, uint8_t c);

}  // namespace ronsel
