#pragma once
// Text in the three bitmap fonts (code page 866): left or centred, opaque or
// transparent background, embossed text, and text printed into a window's grid
// of character cells (columns from 0, rows from 1, one cell per character).
#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/types.h"
#include "platform/font.h"

namespace kit {

enum class HJustify : uint8_t { left, centre };
enum class VJustify : uint8_t { top, centre };

// The output window's text cursor and the text attributes.
struct TextState {
    FontId font = FontId::f8x14;
    HJustify hjustify = HJustify::left;
    VJustify vjustify = VJustify::top;
    bool opaque = false;      // paint each cell's background
    colour_t colour = 0;      // glyph colour
    colour_t background = 7;  // cell background when opaque
    Frame* output_window = nullptr;
    int column = 0;  // text position in the output window's grid
    int row = 1;
};
extern TextState text_state;
void text_reset();

const platform::BitmapFont& font_of(FontId font);
int text_width(const char* cp866, FontId font);  // pixels
int text_height(FontId font);                    // pixels

void text_set_font(FontId font);
void text_set_justify(HJustify h, VJustify v);
void text_set_opaque(bool opaque);
void text_set_colour(colour_t colour);
void text_set_background(colour_t colour);

// The lines `cp866` takes in `font` on lines `width_px` wide: a newline ends
// a line; a line that does not fit is broken between words (the blanks at the
// break are dropped), and a word longer than a whole line is broken inside
// itself, and only then. A line that fits stays as it is. No text is left out.
std::vector<std::string> wrap_text(const char* cp866, FontId font, int width_px);

// Draws at viewport-relative (x, y) with the current font, justification,
// colour and background: with HJustify::centre, x is the middle of the text;
// with VJustify::centre, y is its middle, otherwise its top. Honours the write
// mode and the viewport clipping. Stops at NUL.
void draw_text(int x, int y, const char* cp866);
// The embossed look: the text in `outline` one pixel left, right, above and
// below (x, y), in `shadow` at one and two pixels down-right, then in `face` at (x, y).
void draw_embossed_text(int x, int y, const char* cp866, colour_t outline, colour_t shadow,
                        colour_t face);

// --- Text in a window's grid ---------------------------------------------
// Makes `window` the output window: its font, its text colour and its client
// background become the text attributes; the text position goes to column 0, row 1.
void set_output_window(Frame* window);
// Moves the text position (column from 0, row from 1) of the output window.
void text_goto(int column, int row);
// Screen pixel of a cell's top-left corner in a window.
int cell_x(const Frame* window, int column);
int cell_y(const Frame* window, int row);
int window_columns(const Frame* window);  // cells that fit across the client area
int window_rows(const Frame* window);
// Writes at the text position and advances it. A newline continues on the next
// row at the column where the text began; a line whose first byte is 0x03 is
// centred in the window ((columns - length) / 2) and the 0x03 is not shown.
// Cells outside the client area are not drawn.
void text_write(const char* cp866);
void text_put_char(uint8_t c);  // one character at the text position, advancing by one cell
void text_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void text_vprintf(const char* format, va_list args);

}  // namespace kit
