#pragma once
// The event loop: input events one at a time, each handled to completion.
// Keys go to the exit key first, then to the keys of the topmost window and its
// focus keys (Tab, Shift+Tab, Enter), then to the keys of lower enabled
// windows, then (while no modal window is open) to the global keys. A left
// press goes to the topmost frame under the pointer, when it is enabled.
//
// Nested loops: exec(window) handles events until done(window, result) is
// called or the window is closed; handle_event() handles one, for loops that
// wait on their own condition. Tracking loops (a held button, a dragged thumb
// or title bar, an open menu) take events themselves and also honour the
// exit key.
#include <atomic>
#include <cstdint>

#include "kit/types.h"
#include "platform/keyboard.h"
#include "platform/machine.h"

namespace kit {

enum class EventKind : uint8_t { none, key, mouse };

struct Event {
    EventKind kind = EventKind::none;
    platform::KeyStroke key{};
    bool key_repeat = false;  // a typematic repeat of a held key
    platform::MouseEvent mouse{};
    uint64_t time_ns = 0;  // machine time when it was taken
};

// Where events come from: blocks until one is there; false when the input has
// ended for good (only an injected source does that, e.g. a test's queue).
using EventSource = bool (*)(Event& event);

struct EventState {
    EventSource source = nullptr;  // nullptr: the machine's keyboard and mouse
    bool left_down = false;        // the left button as the loop last saw it
    int mouse_x = 0;               // the pointer as the loop last saw it
    int mouse_y = 0;
    uint8_t last_scan = 0;  // for telling repeats of a held key
    bool input_ended = false;
    int depth = 0;             // nesting of exec loops
    uint64_t time_ns = 0;      // machine time of the event taken last
    uint32_t done_serial = 0;  // the window done() was last called for
    int done_result = -1;      // and its result, kept if the window closes at once
};
extern EventState event_state;
void event_reset();

// Right-button presses counted by the mouse driver's callback (kept up to
// date while the program is busy); the acquisition loops read and clear it.
extern std::atomic<uint16_t> right_press_count;
uint16_t right_presses();
void clear_right_presses();
// Installs the mouse callback that keeps the count (graphics_start does).
void start_right_press_count();

void set_event_source(EventSource source);  // nullptr: back to the machine
// Takes the next event (blocking); false when the input has ended.
bool next_event(Event& event);
// Handles one event; false when the input has ended.
bool handle_event();
void dispatch(const Event& event);
void dispatch_key(const platform::KeyStroke& key, bool repeat);
void dispatch_mouse(const platform::MouseEvent& mouse, uint64_t time_ns);

// The main loop: shows the pointer and handles events for ever (returns only
// when an injected input ends).
void event_loop_run();
// Nested loop of a modal window: until done() or the window closes or the
// input ends; returns the result given to done(), or -1.
// `filter`, when given, sees every event first and takes it (true) or leaves
// it to the kit's dispatch (false): a loop that handles keys or the mouse its
// own way, such as a pull-down menu or the file selector's input line.
using EventFilter = bool (*)(const Event& event);
int exec(Frame* w, EventFilter filter = nullptr);
void done(Frame* w, int result);

// Waits until no mouse button and no key is held down, and forgets the
// button events still queued, so the click that opened a box does not also
// act on it.
void wait_released();

// Forgets the mouse events and the driver's button counts still waiting (the
// right-button count of the acquisition loops stays), e.g. after a loop that
// polled the mouse itself, so its clicks do not reach the event loop.
void flush_mouse_events();

// Internal (kit): events inside tracking loops. Keys other than the exit key
// are dropped while a button is held. Returns false when the input ended.
bool next_mouse_event(platform::MouseEvent& mouse);

}  // namespace kit
