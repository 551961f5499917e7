/*
 * Keeps a fixed pool of frames and, separately, the bottom-to-top stack of those on screen, both
 * in the shared frame_state. frame_create takes a free slot, copies the window defaults into it
 * and has layout derive the client area; the setters then adjust it. Showing saves the pixels
 * below, disables lower frames if the new one is modal, pushes it on the stack and, for windows,
 * draws it. frame_destroy undoes this while the frame is still on the stack, tells the listeners
 * and then clears the slot. Stack order decides hit testing, modality and which saved screen
 * receives uncovered pixels.
 */
#include "kit/frame.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "kit/controls.h"
#include "kit/detail.h"
#include "kit/graphics.h"
#include "kit/heap.h"
#include "kit/screen_scope.h"
#include "kit/text.h"

namespace kit {

FrameState frame_state;

namespace {

// Not part of frame_state: the modules listen once, and a reset of the
// frames does not change who wants to hear of them.
FrameGoneListener gone_listeners[MAX_FRAME_GONE_LISTENERS] = {};

}  // namespace

// Slots fill from the front and nothing here empties one, so the first null slot ends the search
// for a duplicate. With all slots held by other functions, nothing is stored.
void frame_listen_gone(FrameGoneListener listener) {
    for (FrameGoneListener& slot : gone_listeners) {
        if (slot == listener) return;
        if (slot == nullptr) {
            slot = listener;
            return;
        }
    }
}

// Listeners are not called and nothing is redrawn. The save-under switch, the window defaults and
// the serial counter also return to their initial values.
void frame_reset() {
    // The saved screens are heap blocks; give them back so the accounting stays true.
    for (Frame& f : frame_state.frames) {
        if (f.in_use && f.saved) heap_free(f.saved);
    }
    frame_state = FrameState{};
}

void set_save_under(bool on) {
    frame_state.save_under = on;
}
void set_window_defaults(const WindowDefaults& defaults) {
    frame_state.defaults = defaults;
}

namespace {

// The font height plus 4 pixels of padding; window_draw starts the text 2 pixels below the top of
// the bar.
int title_height(const Frame* f) {
    return text_height(f->font) + 4;
}

// Recomputes the client area from the outer rectangle, so it has to run after a change of border,
// title or font. With outer (0,0)-(242,212), border 2 and a 14-pixel font, the inset is 3 and the
// title 18 high: the bar covers rows 3 to 20, row 21 stays background and the client starts at row
// 22.
void layout(Frame* f) {
    if (f->kind != FrameKind::window) {
        f->client = f->outer;
        return;
    }
    // One pixel of background lies between the border and the client area.
    int inset = f->border_width + 1;
    f->client =
        Rect{f->outer.x1 + inset, f->outer.y1 + inset, f->outer.x2 - inset, f->outer.y2 - inset};
    if (f->has_title) f->client.y1 += title_height(f) + 1;
    // Edge scroll bars wider than the client area would turn it inside out; the limit leaves at
    // least one column, and the next line one row.
    f->client.x2 = std::max(f->client.x1, f->client.x2 - f->edge_right);
    f->client.y2 = std::max(f->client.y1, f->client.y2 - f->edge_bottom);
    if (f->close_button != nullptr) {
        // The bar's rectangle depends on the outer rectangle, border and font, not on the client
        // area, so it can be used here.
        Rect t = title_bar_rect(f);
        f->close_button->rect = Rect{t.x2 - 17, t.y1 + 2, t.x2 - 2, t.y2 - 2};
    }
}

// Returns -1 for a frame that is not on screen, which frame_destroy takes as nothing to restore.
int stack_index(const Frame* f) {
    for (int i = 0; i < frame_state.stack_count; ++i) {
        if (frame_state.stack[i] == f) return i;
    }
    return -1;
}

void draw_close_button(Frame* f) {
    Control* c = f->close_button;
    if (c == nullptr) return;
    draw_control(c);
}

// Puts back the screen below a frame that leaves. Pixels covered by frames
// above it stay as they are on screen; what was below the leaving frame goes
// into the saved screen of the lowest frame above that covers the pixel, so
// that frame's own closing later restores the right picture.
void restore_below(Frame* f, int index) {
    // A frame without save-under has no picture to give back, so its pixels stay on screen.
    if (f->saved == nullptr) return;
    const Rect& r = f->outer;
    int w = rect_width(r);
    if (index == frame_state.stack_count - 1) {
        restore_screen(r, f->saved);
        return;
    }
    for (int y = std::max(r.y1, 0); y <= std::min(r.y2, platform::video.height - 1); ++y) {
        for (int x = std::max(r.x1, 0); x <= std::min(r.x2, platform::video.width - 1); ++x) {
            // The saved block covers the whole outer rectangle, even its part off the screen, so
            // the index counts from the unclipped corner. With x1 = -5, screen column 0 is byte 5
            // of its row.
            uint8_t v = f->saved[(y - r.y1) * w + (x - r.x1)];
            Frame* cover = nullptr;
            // Searching upwards finds the lowest covering frame, whose saved screen holds what lay
            // directly beneath it. With A below B below C, closing A puts a pixel covered by both
            // into B's block; C's block holds B's picture there and must not change.
            for (int j = index + 1; j < frame_state.stack_count; ++j) {
                if (frame_state.stack[j]->outer.contains(x, y)) {
                    cover = frame_state.stack[j];
                    break;
                }
            }
            if (cover == nullptr) {
                platform::video.pixels[y * platform::SCREEN_WIDTH + x] = v;
            } else if (cover->saved != nullptr) {
                cover->saved[(y - cover->outer.y1) * rect_width(cover->outer) +
                             (x - cover->outer.x1)] = v;
            }
        }
    }
    platform::video_touch();
}

}  // namespace

// Takes the first free slot, so a frame's address may be one that an earlier frame had; the new
// serial tells them apart. The corners may come in any order and are sorted, since the size and
// layout calculations expect x1 <= x2 and y1 <= y2.
Frame* frame_create(FrameKind kind, const Rect& outer, bool save_under) {
    for (Frame& f : frame_state.frames) {
        if (f.in_use) continue;
        f = Frame{};
        f.in_use = true;
        f.serial = frame_state.next_serial++;
        f.kind = kind;
        f.outer = Rect{std::min(outer.x1, outer.x2), std::min(outer.y1, outer.y2),
                       std::max(outer.x1, outer.x2), std::max(outer.y1, outer.y2)};
        const WindowDefaults& d = frame_state.defaults;
        f.border_width = d.border_width;
        f.edge_light = d.edge_light;
        f.edge_dark = d.edge_dark;
        f.background = d.background;
        f.text_colour = d.text_colour;
        f.title_bar = d.title_bar;
        f.title_text = d.title_text;
        f.font = d.font;
        f.save_under = save_under;
        layout(&f);
        return &f;
    }
    return nullptr;
}

Frame* window_create(int x1, int y1, int x2, int y2) {
    return frame_create(FrameKind::window, Rect{x1, y1, x2, y2}, frame_state.save_under);
}

// A null text counts as empty, and a long one is cut to TITLE_CHARS bytes. Only the first title
// changes the layout; later calls replace the text and redraw the window if it is shown.
void window_set_title(Frame* w, const char* cp866) {
    if (w == nullptr) return;
    std::strncpy(w->title, cp866 ? cp866 : "", TITLE_CHARS);
    w->title[TITLE_CHARS] = '\0';
    bool had = w->has_title;
    w->has_title = true;
    if (!had) {
        int dy = title_height(w) + 1;
        layout(w);
        // Controls added before the title keep their place in the client area.
        for (int i = 0; i < w->control_count; ++i) {
            Control* c = w->controls[i];
            // layout has just placed the close button in the title bar; shifting it as well would
            // push it out.
            if (c == w->close_button) continue;
            c->rect = rect_offset(c->rect, 0, dy);
            c->label_y += dy;
        }
    }
    if (w->shown) window_draw(w);
}

void window_set_title_colours(Frame* w, colour_t bar, colour_t text) {
    if (w == nullptr) return;
    w->title_bar = bar;
    w->title_text = text;
}

void window_set_colours(Frame* w, colour_t edge_light, colour_t edge_dark, colour_t background) {
    if (w == nullptr) return;
    w->edge_light = edge_light;
    w->edge_dark = edge_dark;
    w->background = background;
}

void window_set_text_colour(Frame* w, colour_t colour) {
    if (w != nullptr) w->text_colour = colour;
}

void window_set_border(Frame* w, int width) {
    if (w == nullptr || w->control_count > 0) return;  // before controls, or they would shift
    w->border_width = std::clamp(width, 0, 8);
    layout(w);
}

void window_set_font(Frame* w, FontId font) {
    if (w == nullptr) return;
    w->font = font;
    layout(w);
}

// The first call creates the button, and an empty title bar if there is none, as the button is
// placed relative to the bar. Later calls only replace the action.
void window_set_close_action(Frame* w, Handler action) {
    if (w == nullptr) return;
    w->close_action = action;
    if (w->close_button == nullptr) {
        if (!w->has_title) window_set_title(w, "");
        Control* c = control_alloc(w, ControlKind::close_button);
        if (c == nullptr) return;
        c->pictures[0] = PictureItem{Picture::close_cross, 4, 3, 0};
        c->picture_count = 1;
        // Set before layout, which positions the button only through this pointer.
        w->close_button = c;
        layout(w);
    }
    w->close_button->handler = action;
}

// Refused once shown: frame_show and frame_destroy raise and lower the disabled counts by this
// flag, so a change in between would unbalance them.
void window_set_modal(Frame* w, bool modal) {
    if (w != nullptr && !w->shown) w->modal = modal;
}

void window_set_movable(Frame* w, bool movable) {
    if (w != nullptr) w->movable = movable;
}

Rect title_bar_rect(const Frame* w) {
    int inner = w->border_width;
    return Rect{w->outer.x1 + inner + 1, w->outer.y1 + inner + 1, w->outer.x2 - inner - 1,
                w->outer.y1 + inner + title_height(w)};
}

// Puts a frame on the stack without drawing it. The pixels below have to be saved now, before
// anything is painted over them.
void frame_show(Frame* f) {
    if (f == nullptr || !f->in_use || f->shown) return;
    if (frame_state.stack_count >= MAX_FRAMES) return;
    if (f->save_under && f->saved == nullptr) {
        f->saved = static_cast<uint8_t*>(
            heap_alloc(static_cast<size_t>(rect_width(f->outer)) * rect_height(f->outer)));
        save_screen(f->outer, f->saved);
    }
    if (f->modal) {
        // Runs before the push, so the modal frame does not disable itself. The counts nest: a
        // frame under two modal ones holds 2 and is enabled again when both have gone.
        for (int i = 0; i < frame_state.stack_count; ++i) ++frame_state.stack[i]->disabled;
    }
    frame_state.stack[frame_state.stack_count++] = f;
    f->shown = true;
}

void window_show(Frame* w) {
    if (w == nullptr || !w->in_use || w->shown) return;
    frame_show(w);
    if (!w->shown) return;
    // Focus is settled before the drawing, and a focus chosen earlier is kept.
    if (w->focus < 0) focus_move(w, +1);
    window_draw(w);
}

void window_draw(Frame* w) {
    if (w == nullptr || !w->in_use) return;
    if (w->draw_self != nullptr) {
        w->draw_self(w);
        return;
    }
    ScreenScope screen(platform::WriteMode::replace);
    const Rect& o = w->outer;
    int bw = w->border_width;
    fill_box(o.x1 + bw, o.y1 + bw, o.x2 - bw, o.y2 - bw, w->background);
    if (bw > 0) draw_3d_box(o.x1, o.y1, o.x2, o.y2, w->edge_light, w->edge_dark, bw);
    if (w->has_title) {
        Rect t = title_bar_rect(w);
        fill_box(t.x1, t.y1, t.x2, t.y2, w->title_bar);
        // The text settings are shared by the whole kit, so they are copied here and put back once
        // the title is drawn.
        TextState saved = text_state;
        text_state.font = w->font;
        text_state.opaque = false;
        text_state.colour = w->title_text;
        text_state.hjustify = HJustify::centre;
        text_state.vjustify = VJustify::top;
        {
            // Limits drawing to the bar, so a title wider than the window does not run over the
            // border.
            ScreenScope title_only(platform::WriteMode::replace, t);
            draw_text((t.x1 + t.x2 + 1) / 2, t.y1 + 2, w->title);
        }
        text_state = saved;
        draw_close_button(w);
    }
    for (int i = 0; i < w->control_count; ++i) {
        // The close button was drawn along with the title bar; skipping it avoids drawing it
        // twice.
        if (w->controls[i] != w->close_button) draw_control(w->controls[i]);
    }
}

void window_clear(Frame* w) {
    if (w == nullptr || !w->in_use) return;
    ScreenScope screen(platform::WriteMode::replace);
    fill_box(w->client.x1, w->client.y1, w->client.x2, w->client.y2, w->background);
}

// Also accepts a frame that was never shown: it has no stack index, so the screen and the other
// frames stay untouched. The order matters, because restore_below needs the saved block and the
// frame's place in the stack.
void frame_destroy(Frame* f) {
    if (f == nullptr || !f->in_use) return;
    int index = stack_index(f);
    if (index >= 0) {
        restore_below(f, index);
        if (f->modal) {
            for (int i = 0; i < index; ++i) {
                Frame* below = frame_state.stack[i];
                if (below->disabled > 0) --below->disabled;
            }
        }
        // Closes the gap by moving the higher frames down one place, which keeps their order.
        for (int i = index; i + 1 < frame_state.stack_count; ++i) {
            frame_state.stack[i] = frame_state.stack[i + 1];
        }
        frame_state.stack[--frame_state.stack_count] = nullptr;
    }
    control_free_all(f);
    // Listeners run while the slot is still in use and has its serial, but its controls are
    // already freed and it is off the stack.
    for (FrameGoneListener listener : gone_listeners) {
        if (listener != nullptr) listener(f);
    }
    if (f->saved != nullptr) heap_free(f->saved);
    uint32_t serial = f->serial;
    *f = Frame{};
    f->serial = serial + 1;  // a stale handle no longer matches
}

void window_close(Frame* w) {
    frame_destroy(w);
}

// Needs a saved screen, since the old place could not be repaired without one. The target is
// limited to the screen: a window 243 wide on a 640-pixel screen gets x1 from 0 to 397.
void window_move(Frame* w, int x1, int y1) {
    if (w == nullptr || !w->in_use || !w->shown || w->saved == nullptr) return;
    if (frame_top() != w) return;  // frames above would lose their saved screens
    int width = rect_width(w->outer), height = rect_height(w->outer);
    x1 = std::clamp(x1, 0, std::max(0, platform::video.width - width));
    y1 = std::clamp(y1, 0, std::max(0, platform::video.height - height));
    int dx = x1 - w->outer.x1, dy = y1 - w->outer.y1;
    if (dx == 0 && dy == 0) return;
    std::vector<uint8_t> picture(static_cast<size_t>(width) * height);
    // The order of these copies matters. The window's picture is taken first, then the old
    // background returns, and only then is the new place saved; otherwise, where the two places
    // overlap, the window would be saved as part of its own background.
    save_screen(w->outer, picture.data());
    restore_screen(w->outer, w->saved);
    w->outer = rect_offset(w->outer, dx, dy);
    w->client = rect_offset(w->client, dx, dy);
    save_screen(w->outer, w->saved);
    restore_screen(w->outer, picture.data());
    controls_move(w, dx, dy);
}

bool frame_alive(const Frame* f, uint32_t serial) {
    return f != nullptr && f->in_use && f->serial == serial;
}

Frame* frame_top() {
    return frame_state.stack_count > 0 ? frame_state.stack[frame_state.stack_count - 1] : nullptr;
}

// Searches from the top down and ignores the disabled count, so a disabled frame still hides those
// below it; callers test frame_enabled themselves.
Frame* frame_at(int x, int y) {
    for (int i = frame_state.stack_count - 1; i >= 0; --i) {
        if (frame_state.stack[i]->outer.contains(x, y)) return frame_state.stack[i];
    }
    return nullptr;
}

bool frame_enabled(const Frame* f) {
    return f != nullptr && f->in_use && f->disabled == 0;
}

// Counts instead of switching: two disabling calls need two enabling ones, and surplus enabling
// calls stop at 0.
void frame_set_enabled(Frame* f, bool enabled) {
    if (f == nullptr || !f->in_use) return;
    if (enabled) {
        if (f->disabled > 0) --f->disabled;
    } else {
        ++f->disabled;
    }
}

void frames_set_enabled(bool enabled) {
    for (int i = 0; i < frame_state.stack_count; ++i)
        frame_set_enabled(frame_state.stack[i], enabled);
}

bool modal_active() {
    for (int i = 0; i < frame_state.stack_count; ++i) {
        if (frame_state.stack[i]->modal) return true;
    }
    return false;
}

Rect rect_from_screen(const Frame* w, const Rect& screen) {
    return rect_offset(screen, -w->client.x1, -w->client.y1);
}

// With the outer corner at x 100 and the client area at x 103, an outer-relative 10 becomes 7.
Rect rect_from_outer(const Frame* w, const Rect& outer_relative) {
    return rect_offset(outer_relative, w->outer.x1 - w->client.x1, w->outer.y1 - w->client.y1);
}

}  // namespace kit
