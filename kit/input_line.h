#pragma once
// A one-line input field: a text with a caret that Left, Right, Home and End
// move, Backspace and Del take the character before or at, and a typed
// character goes in at. A field that shows a proposed text (the name a box
// offers) is replaced by the first character typed, as every toolkit's input
// line does; moving the caret or deleting keeps it for editing. A field holds
// at most `max_bytes` bytes: a character that would not fit is refused.
//
// The text is kept in UTF-8, as the file system has its names, and shown in
// code page 866, `cells` characters of the 8x14 font wide, scrolled so that
// the caret stays in view (a text that fits is never scrolled).
#include <cstddef>
#include <string>

#include "kit/types.h"
#include "platform/keyboard.h"

namespace kit {

struct InputLine {
    std::string text;
    size_t caret = 0;  // byte offset in `text`, where a character begins
    size_t first = 0;  // the first character shown
    bool proposed = false;
    size_t max_bytes = 0;
    int cells = 12;
};

// The field's text, the caret after it. A proposed text goes at the first
// character typed.
void input_line_set(InputLine& line, const std::string& text, bool proposed);

// A key for the field (a character, Backspace, Del, Left, Right, Home, End):
// true when it was the field's, whether or not it changed anything.
bool input_line_key(InputLine& line, const platform::KeyStroke& key);

// The caret to the character boundary nearest the screen x of a press on the
// field drawn at x (the well's left edge); the text is then kept for editing.
void input_line_click(InputLine& line, int x, int press_x);

// The field's sunken well with its top-left corner at screen (x, y),
// cells * 8 + 4 pixels wide and 16 high: the visible part of the text in
// black from (x + 2, y + 1), and the caret, a line down the cell's left edge.
void input_line_draw(const InputLine& line, int x, int y);

// The field as a control of a window, its well's top-left corner at client
// (x, y): drawn with the window, a press on it puts the caret there and runs
// `handler`. It takes no keys itself: the window's loop hands them to
// input_line_key (its own filter decides which field has them) and then
// redraws it with draw_control. `line` must outlive the control.
Control* add_input_field(Frame* w, int x, int y, InputLine* line, Handler handler);
InputLine* input_field_line(const Control* c);

}  // namespace kit
