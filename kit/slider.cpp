/*
 * Draws sliders, turns mouse presses on them into values and reports changes to a handler.
 * add_slider makes the control and hangs draw_slider and slider_press on it as callbacks; a press
 * either steps through follow_arrow or drags the thumb, and both store through slider_set, which
 * clamps, redraws and then runs the handler. geometry turns the value into a thumb position and
 * value_at turns a position back into a value. A handler can close the window, so the control may
 * be gone when slider_set returns.
 */
#include "kit/slider.h"

#include <algorithm>

#include "kit/detail.h"
#include "kit/event.h"
#include "kit/frame.h"
#include "kit/screen_scope.h"

namespace kit {

namespace {

constexpr int T = SLIDER_THICKNESS;

struct Geometry {
    bool horizontal = true;
    int along1 = 0;     // first pixel along the slider
    int track1 = 0;     // first pixel of the track
    int track_len = 0;  // pixels of the track
    int travel = 0;     // pixels the thumb can move
    int thumb1 = 0;     // first pixel of the thumb
};

// The program can change a bound variable directly, so the result may exceed the maximum; callers
// clamp it or compare it with the maximum.
uint16_t value_of(const Control* s) {
    return s->slider.variable ? *s->slider.variable : s->slider.value;
}

// Positions are screen pixels, worked out from the current value. With length 100 the track is 100
// - 32 = 68 pixels and the thumb can travel 68 - 16 = 52; value 100 of 255 puts it 52 * 100 / 255
// = 20 pixels into the track. A slider that is all arrows gets zero track and zero travel.
Geometry geometry(const Control* s) {
    Geometry g;
    g.horizontal = s->slider.orientation == Orientation::horizontal;
    g.along1 = g.horizontal ? s->rect.x1 : s->rect.y1;
    g.track1 = g.along1 + T;
    g.track_len = std::max(0, s->slider.length - 2 * T);
    int thumb = std::min(T, g.track_len);
    g.travel = std::max(0, g.track_len - thumb);
    uint16_t v = std::min(value_of(s), s->slider.maximum);
    g.thumb1 =
        g.track1 + (s->slider.maximum == 0
                        ? 0
                        : static_cast<int>(static_cast<int64_t>(g.travel) * v / s->slider.maximum));
    return g;
}

// A square button with an arrow at a pixel along the slider.
void draw_arrow_box(const Control* s, int along, bool low_end, bool pressed) {
    bool horizontal = s->slider.orientation == Orientation::horizontal;
    int x1 = horizontal ? along : s->rect.x1, y1 = horizontal ? s->rect.y1 : along;
    int x2 = x1 + T - 1, y2 = y1 + T - 1;
    fill_box(x1, y1, x2, y2, 7);
    // Pressed swaps the lit and shaded edges, and the arrow moves one pixel down and right.
    draw_3d_box(x1, y1, x2, y2, pressed ? 8 : 15, pressed ? 15 : 8, 1);
    Picture p = horizontal ? (low_end ? Picture::arrow_left : Picture::arrow_right)
                           : (low_end ? Picture::arrow_up : Picture::arrow_down);
    PictureSize size = picture_size(p);
    int d = pressed ? 1 : 0;
    draw_picture(x1 + (T - size.width) / 2 + d, y1 + (T - size.height) / 2 + d, p, 0);
}

// The inverse of geometry, rounded to the nearest value by adding half the travel: with travel 52
// and maximum 255, offset 20 gives (5100 + 26) / 52 = 98. When the maximum exceeds the travel,
// several values share a pixel, so the 100 that led to offset 20 does not come back exactly.
int value_at(const Control* s, const Geometry& g, int thumb1) {
    if (g.travel <= 0 || s->slider.maximum == 0) return 0;
    int offset = std::clamp(thumb1 - g.track1, 0, g.travel);
    return static_cast<int>((static_cast<int64_t>(offset) * s->slider.maximum + g.travel / 2) /
                            g.travel);
}

// An event that shows the left button up counts too, so a drag ends even if the release itself was
// missed.
bool is_release(const platform::MouseEvent& m) {
    return (m.kind == platform::MouseEventKind::release && m.button == 0) ||
           (m.buttons & platform::MOUSE_LEFT_BIT) == 0;
}

// One press gives one step: the loop after it just swallows mouse events until the left button is
// up.
void follow_arrow(Control* s, int along, bool low_end) {
    uint32_t serial = s->frame->serial;
    Frame* w = s->frame;
    {
        // The scope closes before slider_set, so the handler runs with the caller's viewport,
        // clipping and write mode.
        ScreenScope screen(platform::WriteMode::replace);
        draw_arrow_box(s, along, low_end, true);
    }
    uint16_t v = std::min(value_of(s), s->slider.maximum);
    uint16_t step = s->slider.step ? s->slider.step : 1;
    // The sums are done in int, so nothing wraps at 16 bits: 3 with step 5 goes to 0, and 65530
    // with step 10 becomes 65540 and is cut to the maximum.
    uint16_t to = low_end ? static_cast<uint16_t>(v > step ? v - step : 0)
                          : static_cast<uint16_t>(std::min<int>(v + step, s->slider.maximum));
    // At an end the click changes nothing, and nobody needs telling.
    if (to != v) slider_set(s, to);
    // The handler may have closed the window.
    if (!frame_alive(w, serial) || !s->in_use) return;
    {
        ScreenScope screen(platform::WriteMode::replace);  // the redraw of the new value raised it
        draw_arrow_box(s, along, low_end, true);
    }
    platform::MouseEvent m;
    while (event_state.left_down && next_mouse_event(m)) {
        if (is_release(m)) break;
    }
    if (!frame_alive(w, serial) || !s->in_use) return;
    ScreenScope screen(platform::WriteMode::replace);
    draw_arrow_box(s, along, low_end, false);
}

void draw_slider(Control* s) {
    if (s == nullptr || !s->in_use || !s->visible || !s->frame->shown) return;
    ScreenScope screen(platform::WriteMode::replace);
    Geometry g = geometry(s);
    const Rect& r = s->rect;
    draw_arrow_box(s, g.along1, true, false);
    draw_arrow_box(s, g.along1 + s->slider.length - T, false, false);
    if (g.track_len <= 0) return;
    int thumb = std::min(T, g.track_len);
    if (g.horizontal) {
        fill_box(g.track1, r.y1, g.track1 + g.track_len - 1, r.y2, 8);
        fill_box(g.thumb1, r.y1, g.thumb1 + thumb - 1, r.y2, 7);
        draw_3d_box(g.thumb1, r.y1, g.thumb1 + thumb - 1, r.y2, 15, 0, 1);
    } else {
        fill_box(r.x1, g.track1, r.x2, g.track1 + g.track_len - 1, 8);
        fill_box(r.x1, g.thumb1, r.x2, g.thumb1 + thumb - 1, 7);
        draw_3d_box(r.x1, g.thumb1, r.x2, g.thumb1 + thumb - 1, 15, 0, 1);
    }
}

void slider_press(Control* s, int x, int y) {
    Geometry g = geometry(s);
    int p = g.horizontal ? x : y;
    if (p < g.track1) {
        follow_arrow(s, g.along1, true);
        return;
    }
    if (p >= g.track1 + g.track_len) {
        follow_arrow(s, g.along1 + s->slider.length - T, false);
        return;
    }
    // On the thumb it is dragged from where it was taken; elsewhere on the track
    // it jumps under the pointer first.
    int thumb = std::min(T, g.track_len);
    int grab = p - g.thumb1;
    // A press off the thumb takes it by its middle, 8 pixels in for a full 16-pixel thumb, so it
    // lands centred under the pointer where the track allows.
    if (grab < 0 || grab >= thumb) {
        grab = thumb / 2;
        slider_set(s, static_cast<uint16_t>(value_at(s, g, p - grab)));
    }
    Frame* w = s->frame;
    uint32_t serial = w->serial;
    platform::MouseEvent m;
    // Track start and travel do not depend on the value, so the geometry from the press serves the
    // whole drag. The release event is handled before the loop ends, so its position counts.
    while (event_state.left_down && next_mouse_event(m)) {
        if (!frame_alive(w, serial) || !s->in_use) return;
        int q = g.horizontal ? m.x : m.y;
        int v = value_at(s, g, q - grab);
        if (v != slider_get(s)) slider_set(s, static_cast<uint16_t>(v));
        if (is_release(m)) break;
    }
}

}  // namespace

Control* add_slider(Frame* w, int x, int y, int length, Orientation orientation, uint16_t* variable,
                    uint16_t maximum, uint16_t step, Handler handler) {
    Control* c = control_alloc(w, ControlKind::slider);
    if (c == nullptr) return nullptr;
    c->slider.orientation = orientation;
    c->slider.length = std::max(length, 2 * T);
    c->slider.maximum = maximum;
    c->slider.step = step ? step : 1;
    c->slider.variable = variable;
    // The caller's variable is lowered without a call to the handler. Its address is kept, so it
    // must outlive the slider.
    if (variable != nullptr && *variable > maximum) *variable = maximum;
    c->handler = handler;
    c->draw_self = draw_slider;
    c->press_self = slider_press;
    int sx = w->client.x1 + x, sy = w->client.y1 + y;
    c->rect = orientation == Orientation::horizontal
                  ? Rect{sx, sy, sx + c->slider.length - 1, sy + T - 1}
                  : Rect{sx, sy, sx + T - 1, sy + c->slider.length - 1};
    if (w->shown) draw_slider(c);
    return c;
}

Control* add_edge_scroll_bar(Frame* w, Orientation orientation, int length, uint16_t* variable,
                             uint16_t maximum, uint16_t step, Handler handler) {
    if (w == nullptr) return nullptr;
    Control* c = nullptr;
    if (orientation == Orientation::vertical) {
        c = add_slider(w, rect_width(w->client) - T, 0, length, orientation, variable, maximum,
                       step, handler);
    } else {
        c = add_slider(w, 0, rect_height(w->client) - T, length, orientation, variable, maximum,
                       step, handler);
    }
    // The bar is no longer part of the client area, so clearing the window or
    // writing to its last column leaves the bar alone.
    if (c != nullptr) {
        // Kept in the frame, so a later change of title or font lays it out the same.
        if (orientation == Orientation::vertical && w->edge_right == 0) {
            // With a client area from x 100 to 299 the bar covers 284 to 299; taking off 17 leaves
            // the area ending at 282, with column 283 as the gap. A second bar on the same edge
            // takes nothing more off.
            w->edge_right = T + 1;
            w->client.x2 = std::max(w->client.x1, w->client.x2 - w->edge_right);
        } else if (orientation == Orientation::horizontal && w->edge_bottom == 0) {
            w->edge_bottom = T + 1;
            w->client.y2 = std::max(w->client.y1, w->client.y2 - w->edge_bottom);
        }
    }
    return c;
}

uint16_t slider_get(const Control* s) {
    return s ? std::min(value_of(s), s->slider.maximum) : 0;
}
uint16_t slider_maximum(const Control* s) {
    return s ? s->slider.maximum : 0;
}

void slider_set(Control* s, uint16_t value) {
    if (s == nullptr || !s->in_use || s->kind != ControlKind::slider) return;
    value = std::min(value, s->slider.maximum);
    if (s->slider.variable) {
        *s->slider.variable = value;
    } else {
        s->slider.value = value;
    }
    draw_slider(s);
    // Runs last, when value and screen already agree, and even if the value did not change; a
    // handler that sets its own slider unconditionally would recurse without end.
    if (s->handler) s->handler(s->frame, s);
}

void slider_set_maximum(Control* s, uint16_t maximum) {
    if (s == nullptr || !s->in_use || s->kind != ControlKind::slider) return;
    s->slider.maximum = maximum;
    if (value_of(s) > maximum) {
        slider_set(s, maximum);
    } else {
        draw_slider(s);
    }
}

}  // namespace kit
