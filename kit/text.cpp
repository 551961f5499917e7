/*
 * Draws code page 866 strings in two ways: at pixel positions in the viewport, with justification,
 * and on the character grid of an output window, with a running column and row. Both end in the
 * same cell drawing, which plots pixels through a clip rectangle. Font, colours, justification and
 * grid cursor are one shared state, set before drawing; choosing an output window loads its font
 * and colours and sends the cursor home.
 */
#include "kit/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kit/detail.h"
#include "kit/frame.h"
#include "kit/graphics.h"

namespace kit {

TextState text_state;

void text_reset() {
    text_state = TextState{};
    // Once the output window's frame is gone the pointer is cleared, so later grid writes draw
    // nothing instead of using it.
    frame_listen_gone([](Frame* f) {
        if (text_state.output_window == f) text_state.output_window = nullptr;
    });
}

const platform::BitmapFont& font_of(FontId font) {
    switch (font) {
        case FontId::f9x16:
            return platform::FONT_9X16;
        case FontId::f8x8:
            return platform::FONT_8X8;
        case FontId::f8x14:
            break;
    }
    return platform::FONT_8X14;
}

int text_width(const char* cp866, FontId font) {
    if (cp866 == nullptr) return 0;
    return static_cast<int>(std::strlen(cp866)) * font_of(font).cell_width;
}

int text_height(FontId font) {
    return font_of(font).height;
}

std::vector<std::string> wrap_text(const char* cp866, FontId font, int width_px) {
    std::vector<std::string> lines;
    const std::string text = cp866 != nullptr ? cp866 : "";
    // Every font is one cell wide a character; a line holds at least one.
    const size_t room = static_cast<size_t>(std::max(1, width_px / font_of(font).cell_width));
    // Each piece between newlines is wrapped by itself. An empty or null text gives one empty
    // line, and a newline at the very end adds an empty line.
    for (size_t at = 0;;) {
        const size_t end = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, end - at);
        bool broken = false;
        while (line.size() > room) {
            broken = true;
            // The last blank that leaves a fitting line before it; none: the
            // first word alone is too long and is broken where the line ends.
            size_t cut = line.find_last_of(' ', room);
            // The search took in index `room` itself, since a blank there still leaves a full line
            // before it: "aaa bbb ccc" with room 7 is cut at 7 into "aaa bbb" and "ccc". Stepping
            // back drops a run of blanks before the cut.
            size_t before = cut;
            while (before != std::string::npos && before > 0 && line[before - 1] == ' ') --before;
            // Zero means that nothing but blanks stands before the cut: two blanks and "abcdefgh"
            // with room 5 become two blanks with "abc", then "defgh".
            if (cut == std::string::npos || before == 0) {
                lines.push_back(line.substr(0, room));
                line.erase(0, room);
            } else {
                lines.push_back(line.substr(0, before));
                line.erase(0, cut + 1);
            }
            // Continuations lose their leading blanks; the indent of a piece's first line stays.
            const size_t word = line.find_first_not_of(' ');
            line.erase(0, word == std::string::npos ? line.size() : word);
        }
        // Blanks beyond the end of a broken line make no line of their own.
        if (!broken || !line.empty()) lines.push_back(line);
        if (end == text.size()) break;
        at = end + 1;
    }
    return lines;
}

void text_set_font(FontId font) {
    text_state.font = font;
}
void text_set_justify(HJustify h, VJustify v) {
    text_state.hjustify = h;
    text_state.vjustify = v;
}
void text_set_opaque(bool opaque) {
    text_state.opaque = opaque;
}
void text_set_colour(colour_t colour) {
    text_state.colour = colour;
}
void text_set_background(colour_t colour) {
    text_state.background = colour;
}

namespace {

// One character cell at screen (sx, sy), clipped to `clip`, honouring the write mode.
void draw_cell(int sx, int sy, uint8_t ch, const platform::BitmapFont& f, colour_t fg, bool opaque,
               colour_t bg, const Rect& clip) {
    if (sx > clip.x2 || sy > clip.y2 || sx + f.cell_width <= clip.x1 || sy + f.height <= clip.y1) {
        return;
    }
    const uint8_t* rows = f.rows ? f.glyph(ch) : nullptr;
    bool repeat = f.repeats_last_column(ch);
    for (int r = 0; r < f.height; ++r) {
        uint8_t bits = rows ? rows[r] : 0;
        for (int c = 0; c < f.cell_width; ++c) {
            // A row byte holds eight columns, the leftmost in the top bit. In a nine-pixel cell
            // the ninth column repeats the eighth for characters the font marks so, and stays
            // blank for the others.
            bool on = c < 8 ? (bits & (0x80 >> c)) != 0 : (repeat && (bits & 1));
            int x = sx + c, y = sy + r;
            if (!clip.contains(x, y)) continue;
            if (on) {
                platform::put_pixel(x, y, fg);
            } else if (opaque) {
                platform::put_pixel(x, y, bg);
            }
        }
    }
}

void draw_run(int sx, int sy, const char* text, size_t n, colour_t fg, const Rect& clip) {
    const platform::BitmapFont& f = font_of(text_state.font);
    for (size_t i = 0; i < n; ++i) {
        draw_cell(sx + static_cast<int>(i) * f.cell_width, sy, static_cast<uint8_t>(text[i]), f, fg,
                  text_state.opaque, text_state.background, clip);
    }
    platform::video_touch();
}

void draw_text_coloured(int x, int y, const char* text, colour_t fg) {
    if (text == nullptr) return;
    size_t n = std::strlen(text);
    const platform::BitmapFont& f = font_of(text_state.font);
    int w = static_cast<int>(n) * f.cell_width;
    // Centring 5 characters of the 8x14 font moves x left by 20 and y up by 7; any other setting
    // leaves (x, y) as the top-left corner.
    if (text_state.hjustify == HJustify::centre) x -= w / 2;
    if (text_state.vjustify == VJustify::centre) y -= f.height / 2;
    const Rect& v = graphics_state.viewport;
    draw_run(v.x1 + x, v.y1 + y, text, n, fg, detail::current_clip());
}

}  // namespace

void draw_text(int x, int y, const char* cp866) {
    draw_text_coloured(x, y, cp866, text_state.colour);
}

void draw_embossed_text(int x, int y, const char* cp866, colour_t outline, colour_t shadow,
                        colour_t face) {
    // Shadow and outline are drawn transparent whatever the setting, or they
    // would wipe each other out.
    bool opaque = text_state.opaque;
    text_state.opaque = false;
    // Order matters: in replace mode the shadow overdraws the outline and the face, drawn last,
    // covers both. The passes reach one pixel left of and above the plain text, and two right of
    // and below it.
    draw_text_coloured(x - 1, y, cp866, outline);
    draw_text_coloured(x + 1, y, cp866, outline);
    draw_text_coloured(x, y - 1, cp866, outline);
    draw_text_coloured(x, y + 1, cp866, outline);
    draw_text_coloured(x + 1, y + 1, cp866, shadow);
    draw_text_coloured(x + 2, y + 2, cp866, shadow);
    draw_text_coloured(x, y, cp866, face);
    text_state.opaque = opaque;
}

void set_output_window(Frame* window) {
    text_state.output_window = window;
    // With nullptr the font and colours stay as they are. The cursor goes home either way: columns
    // count from 0 but rows from 1.
    if (window != nullptr) {
        text_state.font = window->font;
        text_state.colour = window->text_colour;
        text_state.background = window->background;
    }
    text_state.column = 0;
    text_state.row = 1;
}

void text_goto(int column, int row) {
    text_state.column = column;
    text_state.row = row;
}

int cell_x(const Frame* window, int column) {
    return window->client.x1 + column * font_of(window->font).cell_width;
}

int cell_y(const Frame* window, int row) {
    return window->client.y1 + (row - 1) * font_of(window->font).height;
}

int window_columns(const Frame* window) {
    return rect_width(window->client) / font_of(window->font).cell_width;
}

int window_rows(const Frame* window) {
    return rect_height(window->client) / font_of(window->font).height;
}

namespace {

// A window's cells are in its font whatever the text font is set to.
void grid_run(const char* text, size_t n) {
    Frame* w = text_state.output_window;
    // The column advances even when nothing can be drawn. Nothing wraps at the right edge: the run
    // is clipped to the client area.
    if (w == nullptr || !w->in_use || n == 0) {
        text_state.column += static_cast<int>(n);
        return;
    }
    FontId saved = text_state.font;
    text_state.font = w->font;
    draw_run(cell_x(w, text_state.column), cell_y(w, text_state.row), text, n, text_state.colour,
             w->client);
    text_state.font = saved;
    text_state.column += static_cast<int>(n);
}

}  // namespace

void text_write(const char* cp866) {
    if (cp866 == nullptr) return;
    int start_column = text_state.column;
    const char* p = cp866;
    bool line_start = true;
    while (*p != '\0') {
        const char* end = std::strchr(p, '\n');
        size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
        // A byte 3 at the start of a line centres it and is not drawn itself: 20 characters in 80
        // columns start at column 30. A line wider than the window starts at 0.
        if (line_start && n > 0 && static_cast<uint8_t>(*p) == 0x03) {
            ++p, --n;
            Frame* w = text_state.output_window;
            int columns = w ? window_columns(w) : 0;
            int c = (columns - static_cast<int>(n)) / 2;
            text_state.column = c < 0 ? 0 : c;
        }
        grid_run(p, n);
        if (end == nullptr) break;
        p = end + 1;
        ++text_state.row;
        // Further lines begin at the column the write started from, which was read before any
        // centring, not at 0.
        text_state.column = start_column;
        line_start = true;
    }
}

// Newline and byte 3 have no special meaning here: they go to the grid as characters.
void text_put_char(uint8_t c) {
    char ch = static_cast<char>(c);
    grid_run(&ch, 1);
}

void text_vprintf(const char* format, va_list args) {
    char buffer[512];
    // Output beyond 511 characters is cut off; the terminator takes the last byte.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    text_write(buffer);
}

void text_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    text_vprintf(format, args);
    va_end(args);
}

}  // namespace kit
