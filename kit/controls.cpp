/*
 * Keeps one fixed pool of controls shared by the frames, draws them, and turns presses and key
 * activation into handler calls. Each add function takes a slot through control_alloc, which also
 * appends it to the frame's list, then works out its screen coordinates. That list is the focus
 * order and, walked backwards, the hit-test order. Mouse presses come in through controls_press,
 * activation without a press through control_activate, and radio buttons meet in select_radio on
 * both ways. Nothing here touches the frame or the control once its handler has returned.
 */
#include "kit/controls.h"

#include <cstring>

#include "kit/detail.h"
#include "kit/event.h"
#include "kit/frame.h"
#include "kit/screen_scope.h"
#include "kit/text.h"

namespace kit {

// The add functions hand out pointers into this fixed array, so a control keeps its address until
// its frame's controls are freed.
ControlState control_state;

void control_reset() {
    // Clears the pool only; the lists inside the frames are not touched and would still point at
    // the emptied slots.
    control_state = ControlState{};
}

namespace {

constexpr colour_t FACE = 7;
constexpr colour_t LIGHT = 15;
constexpr colour_t DARK = 8;

void copy_text(Control* c, const char* cp866) {
    std::strncpy(c->text, cp866 ? cp866 : "", CONTROL_TEXT_CHARS);
    // strncpy writes no terminator when the text has 47 characters or more. The add functions
    // measure this cut copy, so the rectangle fits what is drawn.
    c->text[CONTROL_TEXT_CHARS] = '\0';
}

void draw_label(const Control* c, int dx, int dy) {
    // The text state is shared by the whole kit, so it is put back after the label is drawn.
    TextState saved = text_state;
    text_state.font = c->frame->font;
    text_state.opaque = false;
    text_state.colour = c->colour;
    text_state.hjustify = HJustify::left;
    text_state.vjustify = VJustify::top;
    draw_text(c->label_x + dx, c->label_y + dy, c->text);
    text_state = saved;
}

bool is_focused(const Control* c) {
    const Frame* w = c->frame;
    return w->focus >= 0 && w->focus < w->control_count && w->controls[w->focus] == c;
}

void draw_focus_mark(const Control* c) {
    // Losing the focus draws the same dotted box in the colour behind it, which erases the mark
    // without repainting the label.
    colour_t colour =
        is_focused(c) ? 0 : (c->kind == ControlKind::radio_button ? c->frame->background : FACE);
    int w = text_width(c->text, c->frame->font), h = text_height(c->frame->font);
    if (c->kind == ControlKind::push_button) {
        draw_dotted_box(c->label_x - 3, c->label_y - 2, c->label_x + w + 2, c->label_y + h + 1,
                        colour);
    } else if (c->kind == ControlKind::radio_button) {
        draw_dotted_box(c->label_x - 2, c->label_y - 1, c->label_x + w + 1, c->label_y + h, colour);
    } else if (c->kind == ControlKind::picture_button) {
        draw_dotted_box(c->rect.x1 + 2, c->rect.y1 + 2, c->rect.x2 - 2, c->rect.y2 - 2, colour);
    }
}

// The radio mark: a sunken round well 11 pixels across, white inside, with a
// black dot when selected.
void draw_radio_mark(const Control* c) {
    int cx = c->rect.x1 + 5, cy = c->label_y + text_height(c->frame->font) / 2;
    bool selected = c->variable != nullptr && *c->variable == c->value;
    for (int dy = -5; dy <= 5; ++dy) {
        for (int dx = -5; dx <= 5; ++dx) {
            // Squared distance from the centre picks the ring: above 30 is outside, 17 to 30 is
            // the rim, up to 16 the white well, up to 5 the dot. For example (5, 2) gives 29 and
            // belongs to the rim, (5, 3) gives 34 and is skipped.
            int d2 = dx * dx + dy * dy;
            if (d2 > 30) continue;
            colour_t colour = 15;
            if (d2 > 16) colour = dx + dy < 0 ? DARK : LIGHT;
            // The outermost pixels of the upper left rim turn black, leaving DARK for 17 to 20
            // there; the lower right rim stays LIGHT.
            if (d2 > 16 && dx + dy < 0 && d2 > 20) colour = 0;
            if (selected && d2 <= 5) colour = 0;
            draw_pixel(cx + dx, cy + dy, colour);
        }
    }
}

// Returns true only when the variable changed, which is what lets the callers run the handler;
// choosing the selected button again does nothing.
bool select_radio(Frame* w, Control* c) {
    if (c->variable == nullptr || *c->variable == c->value) return false;
    *c->variable = c->value;
    // The value is stored first, because each button compares itself with the variable while
    // drawing; the whole group is redrawn so that the old choice loses its dot.
    radio_refresh(w, c->variable);
    return true;
}

}  // namespace

// Returns null for a missing or unused frame, a full frame list or an exhausted pool. The add
// functions call this before they read anything from the frame, so a null frame ends there.
Control* control_alloc(Frame* w, ControlKind kind) {
    if (w == nullptr || !w->in_use || w->control_count >= MAX_CONTROLS_PER_FRAME) return nullptr;
    for (Control& c : control_state.controls) {
        if (c.in_use) continue;
        // A reused slot starts from the defaults, so no handler, draw hook or variable survives
        // from its former owner.
        c = Control{};
        c.in_use = true;
        c.kind = kind;
        c.frame = w;
        w->controls[w->control_count++] = &c;
        return &c;
    }
    return nullptr;
}

void control_free_all(Frame* w) {
    // Blanking the slot also clears in_use, which the drawing, tracking and activation functions
    // test before using a control.
    for (int i = 0; i < w->control_count; ++i) *w->controls[i] = Control{};
    w->controls.fill(nullptr);
    w->control_count = 0;
    w->focus = -1;
    w->close_button = nullptr;
}

void controls_move(Frame* w, int dx, int dy) {
    for (int i = 0; i < w->control_count; ++i) {
        Control* c = w->controls[i];
        c->rect = rect_offset(c->rect, dx, dy);
        // Labels are drawn from their own coordinates, not from the rectangle, so both must move
        // together. Nothing is redrawn here.
        c->label_x += dx;
        c->label_y += dy;
    }
}

Control* add_static_text(Frame* w, int x, int y, const char* cp866, colour_t colour) {
    Control* c = control_alloc(w, ControlKind::static_text);
    if (c == nullptr) return nullptr;
    copy_text(c, cp866);
    c->colour = colour;
    c->label_x = w->client.x1 + x;
    c->label_y = w->client.y1 + y;
    // Right and bottom edges are inclusive, hence the minus one: a text 40 pixels wide at x 100
    // covers 100 to 139.
    c->rect = Rect{c->label_x, c->label_y, c->label_x + text_width(c->text, w->font) - 1,
                   c->label_y + text_height(w->font) - 1};
    if (w->shown) draw_control(c);
    return c;
}

Control* add_button(Frame* w, int x, int y, const char* cp866, Handler handler) {
    Control* c = control_alloc(w, ControlKind::push_button);
    if (c == nullptr) return nullptr;
    copy_text(c, cp866);
    c->handler = handler;
    c->focusable = true;
    c->label_x = w->client.x1 + x;
    c->label_y = w->client.y1 + y;
    int tw = text_width(c->text, w->font), th = text_height(w->font);
    // With inclusive edges, a 40 pixel label at x 100 gives a box from 92 to 147, which leaves 8
    // pixels free on either side.
    c->rect = Rect{c->label_x - 8, c->label_y - 5, c->label_x + tw + 7, c->label_y + th + 4};
    if (w->shown) draw_control(c);
    return c;
}

Control* add_picture_button(Frame* w, const Rect& r, const PictureItem* items, int item_count,
                            Handler handler) {
    Control* c = control_alloc(w, ControlKind::picture_button);
    if (c == nullptr) return nullptr;
    c->rect = rect_offset(r, w->client.x1, w->client.y1);
    c->label_x = c->rect.x1;
    c->label_y = c->rect.y1;
    c->handler = handler;
    c->focusable = false;  // the programs' picture buttons are worked by mouse and keys
    c->picture_count = 0;
    // Items beyond MAX_PICTURE_ITEMS are dropped silently.
    for (int i = 0; i < item_count && i < MAX_PICTURE_ITEMS; ++i) {
        c->pictures[c->picture_count++] = items[i];
    }
    if (w->shown) draw_control(c);
    return c;
}

Control* add_radio_button(Frame* w, int x, int y, const char* cp866, uint16_t* variable,
                          uint16_t value, Handler handler) {
    Control* c = control_alloc(w, ControlKind::radio_button);
    if (c == nullptr) return nullptr;
    copy_text(c, cp866);
    c->variable = variable;
    c->value = value;
    c->handler = handler;
    c->focusable = true;
    int sx = w->client.x1 + x, sy = w->client.y1 + y;
    // The mark takes the first 11 pixels from sx, so the label begins 5 pixels after it.
    c->label_x = sx + 16;
    c->label_y = sy;
    c->rect =
        Rect{sx, sy, c->label_x + text_width(c->text, w->font) + 1, sy + text_height(w->font) - 1};
    if (w->shown) draw_control(c);
    return c;
}

// Has no look of its own and keeps the default of not being focusable, so the focus passes over
// it.
Control* add_click_area(Frame* w, const Rect& r, Handler handler) {
    Control* c = control_alloc(w, ControlKind::click_area);
    if (c == nullptr) return nullptr;
    c->rect = rect_offset(r, w->client.x1, w->client.y1);
    c->handler = handler;
    return c;
}

void draw_button_face(Control* c, bool pressed) {
    if (c == nullptr || !c->in_use || !c->frame->shown) return;
    ScreenScope screen(platform::WriteMode::replace);
    const Rect& r = c->rect;
    int bevel = c->kind == ControlKind::push_button ? 2 : 1;
    // The pressed look swaps the bevel colours and shifts the contents one pixel right and down;
    // the focus mark stays in place.
    int d = pressed ? 1 : 0;
    fill_box(r.x1, r.y1, r.x2, r.y2, FACE);
    draw_3d_box(r.x1, r.y1, r.x2, r.y2, pressed ? DARK : LIGHT, pressed ? LIGHT : DARK, bevel);
    if (c->kind == ControlKind::push_button) {
        draw_label(c, d, d);
        draw_focus_mark(c);
    } else {
        for (int i = 0; i < c->picture_count; ++i) {
            const PictureItem& p = c->pictures[i];
            draw_picture(r.x1 + p.dx + d, r.y1 + p.dy + d, p.picture, p.colour);
        }
        if (c->focusable) draw_focus_mark(c);
    }
    c->pressed = pressed;
}

void draw_control(Control* c) {
    if (c == nullptr || !c->in_use || !c->visible || !c->frame->shown) return;
    // A control's own drawing hook takes precedence over its kind; a slider without one draws
    // nothing.
    if (c->draw_self != nullptr) {
        c->draw_self(c);
        return;
    }
    switch (c->kind) {
        case ControlKind::static_text: {
            ScreenScope screen(platform::WriteMode::replace);
            draw_label(c, 0, 0);
            break;
        }
        case ControlKind::push_button:
        case ControlKind::picture_button:
        case ControlKind::close_button:
            draw_button_face(c, false);
            break;
        case ControlKind::radio_button: {
            ScreenScope screen(platform::WriteMode::replace);
            // One pixel more above, below and to the right than the rectangle, since the focus box
            // reaches one row beyond the label at top and bottom.
            fill_box(c->rect.x1, c->rect.y1 - 1, c->rect.x2 + 1, c->rect.y2 + 1,
                     c->frame->background);
            draw_radio_mark(c);
            draw_label(c, 0, 0);
            draw_focus_mark(c);
            break;
        }
        case ControlKind::slider:
        case ControlKind::click_area:
            break;
    }
}

bool button_track(Frame* w, Control* button) {
    if (w == nullptr || button == nullptr || !button->in_use) return false;
    // With the left button up there is no release to wait for, so waiting in the loop below would
    // be wrong.
    if (!event_state.left_down) {
        draw_button_face(button, true);
        draw_button_face(button, false);
        return true;
    }
    bool inside = true;
    draw_button_face(button, true);
    platform::MouseEvent m;
    for (;;) {
        if (!next_mouse_event(m)) {
            // When no further event can be had, the press counts as abandoned and the caller does
            // not run the handler.
            inside = false;
            break;
        }
        bool now_inside = button->rect.contains(m.x, m.y);
        // The button bits are checked as well, so the loop also ends on an event that merely shows
        // the left button no longer held.
        bool released = (m.kind == platform::MouseEventKind::release && m.button == 0) ||
                        (m.buttons & platform::MOUSE_LEFT_BIT) == 0;
        if (released) {
            inside = now_inside;
            break;
        }
        // Redraws only when the pointer crosses the edge, not on every movement.
        if (now_inside != inside) {
            inside = now_inside;
            draw_button_face(button, inside);
        }
    }
    draw_button_face(button, false);
    return inside;
}

Control* focused_control(Frame* w) {
    if (w == nullptr || w->focus < 0 || w->focus >= w->control_count) return nullptr;
    return w->controls[w->focus];
}

void focus_set(Frame* w, Control* c) {
    if (w == nullptr) return;
    Control* old = focused_control(w);
    int index = -1;
    for (int i = 0; i < w->control_count; ++i) {
        if (w->controls[i] == c && c->focusable) index = i;
    }
    // A control that is null, not focusable or not in this frame leaves the focus unchanged.
    if (index < 0) return;
    // Must precede the drawing, because the focus mark is chosen by comparing with this index: the
    // old control then erases its mark and the new one shows it.
    w->focus = index;
    if (old != nullptr && old != c) draw_control(old);
    draw_control(c);
}

void focus_move(Frame* w, int direction) {
    if (w == nullptr || w->control_count == 0) return;
    int n = w->control_count;
    int start = w->focus;
    // With no focus yet, start one place before the wanted end: of 4 controls, +1 starts at 3 and
    // reaches 0, while -1 starts at 0 and reaches 3.
    if (start < 0) start = direction > 0 ? n - 1 : 0;
    // Going up to n steps comes back to the start itself, so a sole focusable control keeps the
    // focus.
    for (int step = 1; step <= n; ++step) {
        // The second addition of n is needed as the remainder can be negative: (0 - 1) % 4 is -1,
        // which becomes 3.
        int i = ((start + direction * step) % n + n) % n;
        Control* c = w->controls[i];
        if (c->focusable && c->visible) {
            if (w->shown) {
                focus_set(w, c);
            } else {
                // Nothing is on screen yet, so only the index is set; the mark appears when the
                // control is drawn.
                w->focus = i;
            }
            return;
        }
    }
}

void control_activate(Frame* w, Control* c) {
    if (w == nullptr || c == nullptr || !c->in_use) return;
    switch (c->kind) {
        case ControlKind::push_button:
        case ControlKind::close_button:
            draw_button_face(c, true);
            draw_button_face(c, false);
            if (c->handler) c->handler(w, c);
            break;
        case ControlKind::picture_button:
        case ControlKind::click_area:
            if (c->handler) c->handler(w, c);
            break;
        case ControlKind::radio_button:
            if (select_radio(w, c) && c->handler) c->handler(w, c);
            break;
        case ControlKind::static_text:
        case ControlKind::slider:
            break;
    }
}

void radio_refresh(Frame* w, uint16_t* variable) {
    if (w == nullptr) return;
    for (int i = 0; i < w->control_count; ++i) {
        Control* c = w->controls[i];
        // Groups are matched by the variable's address, not its value, and only within this frame.
        if (c->kind == ControlKind::radio_button && c->variable == variable) draw_control(c);
    }
}

bool controls_press(Frame* w, int x, int y) {
    // Where controls overlap, the one added last gets the press.
    for (int i = w->control_count - 1; i >= 0; --i) {
        Control* c = w->controls[i];
        if (!c->visible || !c->rect.contains(x, y)) continue;
        if (c->press_self != nullptr) {
            c->press_self(c, x, y);
            return true;
        }
        switch (c->kind) {
            case ControlKind::static_text:
                // Continues the outer loop, so a text lets the press through to a control beneath
                // it.
                continue;
            case ControlKind::push_button:
            case ControlKind::close_button:
                if (button_track(w, c) && c->handler) c->handler(w, c);
                return true;
            case ControlKind::picture_button:
                if (c->handler) {
                    c->handler(w, c);
                } else {
                    // Without a handler to follow the press, the button is still tracked for its
                    // look and the result is dropped.
                    button_track(w, c);
                }
                return true;
            case ControlKind::radio_button:
                if (select_radio(w, c) && c->handler) c->handler(w, c);
                return true;
            case ControlKind::slider:
                return true;
            case ControlKind::click_area:
                if (c->handler) c->handler(w, c);
                return true;
        }
    }
    return false;
}

}  // namespace kit
