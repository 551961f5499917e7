/*
 * Turns input from the machine or an injected source into calls on windows, menus and controls.
 * Loops take their events through next_event, which records the time and the mouse state in
 * event_state and ends the program on the exit key, so the main loop, nested exec loops and
 * tracking loops share those effects. dispatch then routes what a loop passes on. The right-button
 * count stands apart, because a mouse callback updates it outside the loops.
 */
#include "kit/event.h"

#include "kit/controls.h"
#include "kit/exit.h"
#include "kit/frame.h"
#include "kit/hotkey.h"
#include "kit/menu.h"
#include "kit/pointer.h"
#include "platform/clock.h"
#include "platform/mouse.h"

namespace kit {

EventState event_state;
// Atomic because the callback may add to it while other code reads or clears it; being 16 bits
// wide, it wraps from 65535 to 0.
std::atomic<uint16_t> right_press_count{0};

void event_reset() {
    event_state = EventState{};
}

uint16_t right_presses() {
    // Relaxed order is enough: the number stands alone and no other data is published with it.
    return right_press_count.load(std::memory_order_relaxed);
}
void clear_right_presses() {
    right_press_count.store(0, std::memory_order_relaxed);
}

namespace {

// The mouse driver calls this at interrupt time on every right-button press:
// the only way to reach a running acquisition loop.
void count_right_presses(uint16_t events, platform::MouseStatus) {
    if (events & platform::MOUSE_EVENT_RIGHT_DOWN) {
        right_press_count.fetch_add(1, std::memory_order_relaxed);
    }
}

}  // namespace

void start_right_press_count() {
    // Zeroed before the callback goes in, so a press that arrives at once is not wiped out.
    right_press_count.store(0);
    platform::mouse_set_callback(platform::MOUSE_EVENT_RIGHT_DOWN, count_right_presses);
}

void set_event_source(EventSource source) {
    event_state.source = source;
    // With the flag still set, next_event would return false without asking the new source.
    event_state.input_ended = false;
}

namespace {

// The exit key ends the program from whatever loop took it, so every loop
// of the kit that reads input honours it without doing anything itself.
void check_exit_key(const Event& e) {
    if (e.kind != EventKind::key) return;
    if (!is_exit_key(e.key.scan_code, e.key.shift_bits)) return;
    exit_text_add(hotkey_state.exit_text);
    kit_exit(hotkey_state.exit_code);
}

bool take_machine_event(Event& e) {
    for (;;) {
        // A key that is no longer held cannot be repeating.
        if (event_state.last_scan != 0 && !platform::keyboard_key_held(event_state.last_scan)) {
            event_state.last_scan = 0;
        }
        // While strokes are waiting, no mouse event is taken.
        if (std::optional<platform::KeyStroke> k = platform::key_take()) {
            e = Event{};
            e.kind = EventKind::key;
            e.key = *k;
            // The first stroke of a held key finds another code in last_scan and is no repeat; the
            // next finds its own code and is one. Scan code 0 never counts as a repeat.
            e.key_repeat = k->scan_code != 0 && k->scan_code == event_state.last_scan;
            event_state.last_scan = k->scan_code;
            e.time_ns = platform::machine_time_ns();
            return true;
        }
        platform::MouseEvent m;
        if (platform::mouse_take_event(m)) {
            e = Event{};
            e.kind = EventKind::mouse;
            e.mouse = m;
            e.time_ns = platform::machine_time_ns();
            return true;
        }
        platform::input_wait();
    }
}

bool is_left_release(const platform::MouseEvent& m) {
    return m.kind == platform::MouseEventKind::release && m.button == 0;
}

void note_mouse(const platform::MouseEvent& m) {
    event_state.mouse_x = m.x;
    event_state.mouse_y = m.y;
    event_state.left_down = (m.buttons & platform::MOUSE_LEFT_BIT) != 0;
    // The event's own button overrides the `buttons` mask, so left_down follows the press or
    // release itself even if the mask disagrees.
    if (m.kind == platform::MouseEventKind::press && m.button == 0) event_state.left_down = true;
    if (is_left_release(m)) event_state.left_down = false;
}

// Is any frame on screen disabled (a modal window, or a box that switched off
// the frames below it)? Global keys then rest, as the frames do.
bool any_frame_disabled() {
    for (int i = 0; i < frame_state.stack_count; ++i) {
        if (frame_state.stack[i]->disabled > 0) return true;
    }
    return false;
}

bool focus_keys(Frame* w, const platform::KeyStroke& key, bool repeat) {
    bool shift = (key.shift_bits & (platform::SHIFT_LEFT | platform::SHIFT_RIGHT)) != 0;
    bool other = (key.shift_bits & (platform::SHIFT_CTRL | platform::SHIFT_ALT)) != 0;
    if (other) return false;
    if (key.scan_code == platform::scan::TAB) {
        focus_move(w, shift ? -1 : +1);
        return true;
    }
    if (key.scan_code == platform::scan::ENTER && !shift) {
        Control* c = focused_control(w);
        if (c == nullptr) return false;
        // A held Enter activates the control once. Its repeats still count as used, so they do not
        // fall through to lower windows or the global keys.
        if (!repeat) control_activate(w, c);
        return true;
    }
    return false;
}

// Drags a movable window by its title bar until the button is released; the
// outline of the window follows the pointer and the window moves on release.
void drag_window(Frame* w, int x, int y) {
    uint32_t serial = w->serial;
    int start_x = w->outer.x1, start_y = w->outer.y1;
    platform::MouseEvent m;
    while (event_state.left_down && next_mouse_event(m)) {
        if (!frame_alive(w, serial)) return;
        // The offset is taken from the press point, not from the previous event, so rounding or
        // skipped events cannot add up. Corner 90,45 pressed at 100,50 with the pointer now at
        // 110,60 gives 100,55.
        window_move(w, start_x + m.x - x, start_y + m.y - y);
        if (is_left_release(m)) break;
    }
}

void press(int x, int y) {
    Frame* f = frame_at(x, y);
    if (f == nullptr || !frame_enabled(f)) return;
    if (f->kind == FrameKind::menu_bar) {
        if (menu_bar_press(x, y)) return;
        controls_press(f, x, y);
        return;
    }
    if (f->kind != FrameKind::window) return;
    // Tested before the title bar: where the two overlap, a press on the button would otherwise
    // start a drag.
    if (f->close_button != nullptr && f->close_button->rect.contains(x, y)) {
        controls_press(f, x, y);
        return;
    }
    if (f->has_title && f->movable && title_bar_rect(f).contains(x, y)) {
        drag_window(f, x, y);
        return;
    }
    controls_press(f, x, y);
}

}  // namespace

bool next_event(Event& event) {
    // The end of input is remembered, so nested loops all unwind one after another without calling
    // the source again.
    if (event_state.input_ended) return false;
    if (event_state.source != nullptr) {
        if (!event_state.source(event)) {
            event_state.input_ended = true;
            return false;
        }
    } else {
        take_machine_event(event);
    }
    event_state.time_ns = event.time_ns;
    if (event.kind == EventKind::mouse) note_mouse(event.mouse);
    check_exit_key(event);
    return true;
}

bool next_mouse_event(platform::MouseEvent& mouse) {
    Event e;
    while (next_event(e)) {
        if (e.kind == EventKind::mouse) {
            mouse = e.mouse;
            return true;
        }
    }
    return false;
}

void dispatch_key(const platform::KeyStroke& key, bool repeat) {
    // next_event has already checked events it took; this covers keys handed straight to
    // dispatch_key.
    if (is_exit_key(key.scan_code, key.shift_bits)) {
        exit_text_add(hotkey_state.exit_text);
        kit_exit(hotkey_state.exit_code);
    }
    // The topmost enabled window first, with its focus keys, then the windows
    // below it that are still enabled, then the program's global keys.
    bool topmost = true;
    for (int i = frame_state.stack_count - 1; i >= 0; --i) {
        Frame* f = frame_state.stack[i];
        if (f->kind != FrameKind::window || !frame_enabled(f)) continue;
        if (hotkey_dispatch(f, key.scan_code, key.shift_bits, repeat)) return;
        // Only the first enabled window from the top gets Tab and Enter as focus keys; lower ones
        // are offered just their hotkeys.
        if (topmost) {
            topmost = false;
            if (focus_keys(f, key, repeat)) return;
        }
    }
    if (any_frame_disabled()) return;
    hotkey_dispatch(nullptr, key.scan_code, key.shift_bits, repeat);
}

void dispatch_mouse(const platform::MouseEvent& mouse, uint64_t /*time_ns*/) {
    note_mouse(mouse);
    if (mouse.kind == platform::MouseEventKind::press && mouse.button == 0) {
        press(mouse.x, mouse.y);
    }
}

void dispatch(const Event& event) {
    switch (event.kind) {
        case EventKind::key:
            dispatch_key(event.key, event.key_repeat);
            break;
        case EventKind::mouse:
            dispatch_mouse(event.mouse, event.time_ns);
            break;
        case EventKind::none:
            break;
    }
}

bool handle_event() {
    Event e;
    if (!next_event(e)) return false;
    dispatch(e);
    return true;
}

void event_loop_run() {
    pointer_show();
    while (handle_event()) {
    }
}

int exec(Frame* w, EventFilter filter) {
    if (w == nullptr || !w->in_use) return -1;
    uint32_t serial = w->serial;
    w->exec_done = false;
    // Drops a result left from an earlier done() on this window, which would end the loop at once.
    // One pending for another window is left alone.
    if (event_state.done_serial == serial) event_state.done_serial = 0;
    ++event_state.depth;
    Event e;
    while (frame_alive(w, serial) && !w->exec_done && event_state.done_serial != serial) {
        if (!next_event(e)) break;
        if (filter == nullptr || !filter(e)) dispatch(e);
    }
    --event_state.depth;
    // The result is read from event_state and not from the frame, because the window may be closed
    // by now. A close without done(), or the end of input, falls through to -1.
    if (event_state.done_serial == serial) {
        event_state.done_serial = 0;
        return event_state.done_result;
    }
    return -1;
}

void done(Frame* w, int result) {
    if (w == nullptr || !w->in_use) return;
    // Only marks the loop as finished and does not close the window; exec notices at its next
    // check, after the current handler has returned.
    w->exec_done = true;
    w->exec_result = result;
    event_state.done_serial = w->serial;
    event_state.done_result = result;
}

void flush_mouse_events() {
    // An injected source keeps its queued events: nothing here touches them.
    if (event_state.source == nullptr) {
        platform::MouseEvent m;
        while (platform::mouse_take_event(m)) {
        }
        for (platform::MouseButton b : {platform::MouseButton::left, platform::MouseButton::right,
                                        platform::MouseButton::middle}) {
            platform::mouse_take_presses(b);
            platform::mouse_take_releases(b);
        }
        event_state.left_down = (platform::mouse_buttons_held() & platform::MOUSE_LEFT_BIT) != 0;
    }
}

void wait_released() {
    if (event_state.source != nullptr) {
        // An injected queue has no "held" state beyond what it has sent.
        platform::MouseEvent m;
        // Takes events until the left release has been seen; keys met on the way are dropped.
        while (event_state.left_down && next_mouse_event(m)) {
        }
        return;
    }
    platform::wait_input_released();
    flush_mouse_events();
    event_state.left_down = false;
}

}  // namespace kit
