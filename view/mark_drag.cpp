#include "view/mark_drag.h"

#include <algorithm>
#include <optional>

#include "core/settings.h"
#include "kit/event.h"
#include "kit/exit.h"
#include "kit/graphics.h"
#include "kit/hotkey.h"
#include "kit/pointer.h"
#include "kit/text.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "view/channel_drawing.h"
#include "view/navigation.h"
#include "view/position.h"
#include "view/screen_text.h"
#include "view/view_state.h"

namespace view {

namespace {

constexpr int CLIENT_X = 105;  // the waveform window's client area
constexpr int CURSOR_COLOUR = 4;
constexpr int LEFT_EDGE_X = 111;
constexpr int RIGHT_EDGE_X = 623;
constexpr int TOP_Y = 29;

// One look at the pointer during the drag.
struct DragSample {
    bool released = false;
    int x = 0;
};

// The drag follows the mouse driver itself, as a busy program polls it: the
// pointer's x and the count of left-button releases. It waits for input only
// when the last look changed nothing and the pointer still stands where it was
// (`may_block`), so an idle machine lets a script go on. Queued events are
// taken so that they neither pile up nor reach the event loop afterwards.
DragSample poll_driver(bool may_block, int last_x) {
    for (;;) {
        platform::MouseEvent m;
        while (platform::mouse_take_event(m)) {
        }
        while (std::optional<platform::KeyStroke> k = platform::key_take()) {
            if (kit::is_exit_key(k->scan_code, k->shift_bits)) {
                kit::exit_text_add(kit::hotkey_state.exit_text);
                kit::kit_exit(kit::hotkey_state.exit_code);
            }
        }
        DragSample d;
        // A click quicker than the program may be released before the drag
        // begins: a button that is up ends it as a counted release does.
        d.released = platform::mouse_take_releases(platform::MouseButton::left).count != 0 ||
                     (platform::mouse_buttons_held() & platform::MOUSE_LEFT_BIT) == 0;
        d.x = platform::mouse_status().x;
        if (d.released || !may_block || d.x != last_x) return d;
        platform::input_wait();
    }
}

// With an injected event queue (the tests) time passes only with events: each
// mouse event is one look, and a look at the edge is one scroll step.
DragSample poll_injected(bool first) {
    DragSample d;
    if (first) {  // the pointer where it was pressed
        d.released = !kit::event_state.left_down;
        d.x = std::clamp(kit::event_state.mouse_x, LEFT_EDGE_X, RIGHT_EDGE_X);
        return d;
    }
    platform::MouseEvent m;
    if (!kit::next_mouse_event(m)) {
        d.released = true;
        return d;
    }
    d.released = (m.kind == platform::MouseEventKind::release && m.button == 0) ||
                 (m.buttons & platform::MOUSE_LEFT_BIT) == 0;
    d.x = std::clamp(m.x, LEFT_EDGE_X, RIGHT_EDGE_X);
    return d;
}

void erase_cursor() {
    draw_cursor_line(view_state.cursor_column);
    view_state.cursor_column = 0;
}

}  // namespace

void draw_cursor_line(int column) {
    if (column == 0) return;
    const StripGeometry g = strip_geometry();
    const platform::WriteMode mode = kit::write_mode();
    kit::ScreenScope screen;
    kit::pointer_hide();
    kit::set_write_mode(platform::WriteMode::xor_);
    const int x = CLIENT_X + column;
    for (int i = 0; i < g.channels; ++i) {
        kit::draw_line(x, 30 + i * g.pitch, x, 28 + g.height + i * g.pitch, CURSOR_COLOUR);
    }
    kit::set_write_mode(mode);
    kit::pointer_show();
}

uint16_t mark_drag(kit::Frame*, kit::Control*) {
    const StripGeometry g = strip_geometry();
    kit::Frame* before = kit::text_state.output_window;
    if (view_state.waveform_window) kit::set_output_window(view_state.waveform_window);
    const bool machine = kit::event_state.source == nullptr;
    if (machine) {
        platform::mouse_take_releases(platform::MouseButton::left);
        platform::mouse_take_presses(platform::MouseButton::right);
        platform::mouse_take_releases(platform::MouseButton::right);
    }
    const int confine_y2 = g.channels * g.pitch + 22;
    kit::confine_pointer(kit::Rect{LEFT_EDGE_X, TOP_Y, RIGHT_EDGE_X, confine_y2});
    const int cell = core::settings.zoom_x2 ? 4 : 2;

    bool moved = true;  // the last look changed something on screen
    int last_x = -1;
    for (;;) {
        const bool first = last_x < 0;
        const DragSample d = machine ? poll_driver(!moved, last_x) : poll_injected(first);
        // A click ends at once, but it still sets the mark where it was made.
        if (d.released && !first) break;
        last_x = d.x;
        const uint16_t start_before = view_state.view_start;
        if (d.x < TRACE_X) {
            erase_cursor();
            scroll_left();
            moved = view_state.view_start != start_before;
        } else if (d.x > RIGHT_EDGE_X - 1) {
            erase_cursor();
            scroll_right();
            moved = view_state.view_start != start_before;
        } else {
            const int c = d.x - (CLIENT_X - 1);
            moved = false;
            if (c != view_state.cursor_column) {
                draw_cursor_line(view_state.cursor_column);
                draw_cursor_line(c);
                view_state.view_mark =
                    static_cast<uint16_t>(view_state.view_start + (d.x - TRACE_X) / cell);
                print_status_number(MARK_COLUMN, view_state.view_mark);
                view_state.cursor_column = c;
            }
        }
        if (d.released) break;
    }

    erase_cursor();
    kit::confine_pointer(kit::Rect{0, 0, 626, 478});
    kit::flush_mouse_events();
    kit::event_state.left_down = false;
    if (machine) {  // the loop took the driver's events itself
        const platform::MouseStatus at = platform::mouse_status();
        kit::event_state.mouse_x = at.x;
        kit::event_state.mouse_y = at.y;
    }
    restore_output_window(before);
    return 0;
}

}  // namespace view
