/*
 * Edits, scrolls and draws a one-line text, and makes it a control of a window. The caret is a
 * byte offset while scrolling counts characters, so the operations first list where the characters
 * start and convert the caret to an index through that list. Whatever changes the text or the
 * caret ends by bringing the caret back into view. The control holds just the line's address, so
 * edits made by keys show at its next redraw.
 */
#include "kit/input_line.h"

#include <algorithm>
#include <vector>

#include "kit/controls.h"
#include "kit/frame.h"
#include "kit/graphics.h"
#include "kit/screen_scope.h"
#include "kit/text.h"
#include "platform/text.h"

namespace kit {

namespace {

constexpr int CELL_PX = 8;
constexpr int HEIGHT_PX = 16;

// Where each character of the text begins, and its end: a character is what
// the code page 866 conversion makes one cell of (an ill-formed piece of
// UTF-8 included), so the cells on the screen and the caret agree.
std::vector<size_t> starts_of(const std::string& text) {
    std::vector<size_t> starts;
    for (size_t at = 0; at < text.size(); at += platform::decode_utf8_at(text, at).length)
        starts.push_back(at);
    // The end counts as a start too, so the list is never empty and one longer than the number of
    // characters. Character i is the bytes from starts[i] up to starts[i + 1].
    starts.push_back(text.size());
    return starts;
}

// An offset inside a character gives the index of the next one, and the end gives the character
// count. The caret must not exceed the text's size, or the result lies past the list.
size_t char_index(const std::vector<size_t>& starts, size_t caret) {
    return static_cast<size_t>(std::lower_bound(starts.begin(), starts.end(), caret) -
                               starts.begin());
}

// The caret in view: scrolled no further than the text needs, and never so
// that the caret leaves the cells shown.
void keep_caret_in_view(InputLine& line) {
    const std::vector<size_t> starts = starts_of(line.text);
    const size_t count = starts.size() - 1, caret = char_index(starts, line.caret);
    const size_t cells = static_cast<size_t>(std::max(1, line.cells));
    // With 20 characters and 12 cells the scroll stops at 8. A caret at 20 then stands just after
    // the last cell, which is allowed: the last test is strictly greater for that reason.
    line.first = std::min(line.first, count > cells ? count - cells : 0);
    if (caret < line.first) line.first = caret;
    if (caret > line.first + cells) line.first = caret - cells;
}

}  // namespace

void input_line_set(InputLine& line, const std::string& text, bool proposed) {
    // A text over the limit is dropped whole, not cut, and an empty field is never marked as
    // proposed.
    line.text = text.size() <= line.max_bytes ? text : std::string();
    line.caret = line.text.size();
    line.first = 0;
    line.proposed = proposed && !line.text.empty();
    keep_caret_in_view(line);
}

bool input_line_key(InputLine& line, const platform::KeyStroke& key) {
    const std::vector<size_t> starts = starts_of(line.text);
    const size_t at = char_index(starts, line.caret);
    if (key.ascii >= 0x20 && key.ascii != 0x7F) {
        const char one[2] = {static_cast<char>(key.ascii), '\0'};
        const std::string typed = platform::cp866_to_utf8(one);
        // The new text is built aside, so a refused character leaves even a proposed text as it
        // was. The limit counts UTF-8 bytes: a Cyrillic letter takes two.
        std::string text = line.proposed ? std::string() : line.text;
        const size_t caret = line.proposed ? 0 : line.caret;
        if (text.size() + typed.size() > line.max_bytes) return true;
        text.insert(caret, typed);
        line.text = std::move(text);
        line.caret = caret + typed.size();
        line.proposed = false;
        keep_caret_in_view(line);
        return true;
    }
    switch (key.scan_code) {
        case platform::scan::BACKSPACE:
            if (at > 0) {
                line.text.erase(starts[at - 1], starts[at] - starts[at - 1]);
                line.caret = starts[at - 1];
            }
            break;
        case platform::scan::DEL:
            if (at + 1 < starts.size()) line.text.erase(starts[at], starts[at + 1] - starts[at]);
            break;
        case platform::scan::LEFT:
            if (at > 0) line.caret = starts[at - 1];
            break;
        case platform::scan::RIGHT:
            if (at + 1 < starts.size()) line.caret = starts[at + 1];
            break;
        case platform::scan::HOME:
            line.caret = 0;
            break;
        case platform::scan::END:
            line.caret = line.text.size();
            break;
        default:
            return false;
    }
    line.proposed = false;
    keep_caret_in_view(line);
    return true;
}

void input_line_click(InputLine& line, int x, int press_x) {
    const std::vector<size_t> starts = starts_of(line.text);
    // Half a cell is added to reach the nearest boundary: with x = 100, a press at 105 gives (3 +
    // 4) / 8 = 0 and one at 106 gives (4 + 4) / 8 = 1.
    const int cell = (press_x - (x + 2) + CELL_PX / 2) / CELL_PX;
    const size_t index = std::min(line.first + static_cast<size_t>(std::clamp(cell, 0, line.cells)),
                                  starts.size() - 1);
    line.caret = starts[index];
    line.proposed = false;
    keep_caret_in_view(line);
}

void input_line_draw(const InputLine& line, int x, int y) {
    const ScreenScope screen(platform::WriteMode::replace);
    const int x2 = x + line.cells * CELL_PX + 3, y2 = y + HEIGHT_PX - 1;
    draw_sunken_well(x, y, x2, y2, 15);
    const std::vector<size_t> starts = starts_of(line.text);
    const size_t count = starts.size() - 1;
    const size_t from = std::min(line.first, count);
    const size_t to = std::min(count, from + static_cast<size_t>(line.cells));
    const std::string shown =
        platform::utf8_to_cp866(line.text.substr(starts[from], starts[to] - starts[from]));
    const TextState saved = text_state;
    text_state.font = FontId::f8x14;
    text_state.hjustify = HJustify::left;
    text_state.vjustify = VJustify::top;
    text_state.colour = 0;
    text_state.opaque = false;
    draw_text(x + 2, y + 1, shown.c_str());
    text_state = saved;
    const int caret_x = x + 2 + static_cast<int>(char_index(starts, line.caret) - from) * CELL_PX;
    // A caret after the last cell falls on x2 - 1, still inside the well.
    if (caret_x <= x2) draw_line(caret_x, y + 2, caret_x, y2 - 2, 0);
}

namespace {

void draw_field(Control* c) {
    const ScreenScope screen;
    input_line_draw(*input_field_line(c), c->rect.x1, c->rect.y1);
}

void press_field(Control* c, int x, int) {
    // The caret is moved and redrawn before the handler runs, so the handler finds the new
    // position.
    input_line_click(*input_field_line(c), c->rect.x1, x);
    draw_control(c);
    if (c->handler != nullptr) c->handler(c->frame, c);
}

}  // namespace

Control* add_input_field(Frame* w, int x, int y, InputLine* line, Handler handler) {
    Control* c = control_alloc(w, ControlKind::click_area);
    if (c == nullptr) return nullptr;
    // The address travels as an integer and input_field_line casts it back, so that function is
    // meant for controls made here.
    c->user = reinterpret_cast<uintptr_t>(line);
    c->handler = handler;
    c->draw_self = draw_field;
    c->press_self = press_field;
    const int sx = w->client.x1 + x, sy = w->client.y1 + y;
    c->rect = Rect{sx, sy, sx + line->cells * CELL_PX + 4 - 1, sy + HEIGHT_PX - 1};
    if (w->shown) draw_field(c);
    return c;
}

InputLine* input_field_line(const Control* c) {
    return reinterpret_cast<InputLine*>(c->user);
}

}  // namespace kit
