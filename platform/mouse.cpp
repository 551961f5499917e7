/*
 * Keeps one mouse driver state behind a single mutex, shared by the program's calls and the
 * hardware reports. A report clamps the position, updates the button bits and counts, queues an
 * ordered event and copies the callback data, all in one locked section. Only after unlocking does
 * it wake a blocked program and then run the user callback. The program can see the same input in
 * three ways: the current status, the press and release counts, and the event queue. Taking from
 * one leaves the others as they are.
 */
#include "platform/mouse.h"

#include <algorithm>
#include <mutex>

#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/video.h"

namespace platform {

MouseState mouse_state;

namespace {

std::mutex mouse_mutex;

// The modulo keeps an out-of-range enum value inside the three-entry count arrays: a value of 4
// lands on index 1.
int button_index(MouseButton button) { return static_cast<int>(button) % MOUSE_BUTTON_COUNT; }

uint8_t button_bit(int index) { return static_cast<uint8_t>(1u << index); }

// std::clamp needs low <= high, so the confinement must hold ordered corners; mouse_confine sorts
// them before storing. The caller must hold the mutex.
void clamp_to_confinement(MouseState& m) {
    m.x = std::clamp(m.x, m.confine.x1, m.confine.x2);
    m.y = std::clamp(m.y, m.confine.y1, m.confine.y2);
}

// Queues an ordered event; consecutive moves merge so a burst of motion
// cannot push the clicks out of a full queue.
void queue_event(MouseState& m, MouseEventKind kind, uint8_t button) {
    MouseEvent ev{kind, button, m.x, m.y, m.buttons};
    // Only the newest entry may absorb a move, so a move never passes a click: move, press, move
    // stays three events. The merge comes before the full check, so a full queue that ends in a
    // move still takes the latest position.
    if (kind == MouseEventKind::move && m.event_count > 0) {
        // The newest entry is one before the next free slot, wrapped: with head 30 and count 3 it
        // is (30 + 3 - 1) % 32 = 0, and the next event goes to slot 1.
        MouseEvent& last = m.events[(m.event_head + m.event_count - 1) % MOUSE_EVENT_QUEUE_SIZE];
        if (last.kind == MouseEventKind::move) {
            last = ev;
            return;
        }
    }
    // A full queue keeps its oldest events and drops the new one, which is only counted.
    if (m.event_count == MOUSE_EVENT_QUEUE_SIZE) {
        ++m.events_dropped;
        return;
    }
    m.events[(m.event_head + m.event_count) % MOUSE_EVENT_QUEUE_SIZE] = ev;
    ++m.event_count;
}

ScreenRect full_screen() { return ScreenRect{0, 0, SCREEN_WIDTH - 1, MAX_SCREEN_HEIGHT - 1}; }

// The callback gets only the events its mask asks for, and is not called when none remain. Callers
// must have released the mutex: it is not recursive, so a callback that uses the mouse functions
// would otherwise lock it twice.
void run_callback(uint16_t events, uint16_t mask, MouseCallback callback, MouseStatus status) {
    if (callback && (events & mask)) callback(static_cast<uint16_t>(events & mask), status);
}

}  // namespace

// Besides the pointer settings this empties the event queue and removes the user callback, so a
// program has to install its callback again after a reset.
void mouse_reset() {
    {
        std::lock_guard lock(mouse_mutex);
        MouseState& m = mouse_state;
        uint8_t held = m.buttons;  // a reset does not lift the user's finger
        m = MouseState{};
        m.buttons = held;
        m.confine = full_screen();
        m.x = SCREEN_WIDTH / 2;
        m.y = (video.height > 0 ? video.height : MAX_SCREEN_HEIGHT) / 2;
    }
    machine_input_changed();
}

void mouse_hw_reset() {
    {
        std::lock_guard lock(mouse_mutex);
        mouse_state = MouseState{};
        mouse_state.confine = full_screen();
    }
    machine_input_changed();
}

MouseStatus mouse_status() {
    clock_charge(DRIVER_CALL_COST_NS);
    return mouse_peek();
}

MouseStatus mouse_peek() {
    std::lock_guard lock(mouse_mutex);
    return MouseStatus{mouse_state.x, mouse_state.y, mouse_state.buttons};
}

// Reading and clearing happen under one lock, so a press arriving in between cannot be lost. Only
// the count is cleared; the position of the last press stays and is returned again with a count of
// 0.
ButtonCount mouse_take_presses(MouseButton button) {
    clock_charge(DRIVER_CALL_COST_NS);
    std::lock_guard lock(mouse_mutex);
    ButtonCount& c = mouse_state.presses[button_index(button)];
    ButtonCount result = c;
    c.count = 0;
    return result;
}

ButtonCount mouse_take_releases(MouseButton button) {
    clock_charge(DRIVER_CALL_COST_NS);
    std::lock_guard lock(mouse_mutex);
    ButtonCount& c = mouse_state.releases[button_index(button)];
    ButtonCount result = c;
    c.count = 0;
    return result;
}

// Moving the pointer from the program queues no move event and runs no callback, unlike
// mouse_hw_move.
void mouse_set_position(int x, int y) {
    {
        std::lock_guard lock(mouse_mutex);
        mouse_state.x = x;
        mouse_state.y = y;
        clamp_to_confinement(mouse_state);
    }
    machine_input_changed();
}

void mouse_show() {
    std::lock_guard lock(mouse_mutex);
    // A DOS driver never counts above 0: extra shows are not banked.
    if (mouse_state.level < 0) ++mouse_state.level;
    // Showing cancels the exclusion area, as function 1 of the driver does.
    mouse_state.exclusion_set = false;
}

void mouse_hide() {
    std::lock_guard lock(mouse_mutex);
    // The level stops at the lowest signed 16-bit value. Each hide above that floor needs its own
    // show before the pointer returns.
    if (mouse_state.level > -32768) --mouse_state.level;
}

int mouse_level() {
    std::lock_guard lock(mouse_mutex);
    return mouse_state.level;
}

bool mouse_pointer_visible() {
    std::lock_guard lock(mouse_mutex);
    const MouseState& m = mouse_state;
    if (m.level < 0) return false;
    return !(m.exclusion_set && m.exclusion.contains(m.x, m.y));
}

void mouse_set_shape(PointerShape shape) {
    std::lock_guard lock(mouse_mutex);
    mouse_state.shape = shape;
}

PointerShape mouse_shape() {
    std::lock_guard lock(mouse_mutex);
    return mouse_state.shape;
}

void mouse_set_exclusion(ScreenRect rect) {
    std::lock_guard lock(mouse_mutex);
    if (rect.x1 > rect.x2) std::swap(rect.x1, rect.x2);
    if (rect.y1 > rect.y2) std::swap(rect.y1, rect.y2);
    mouse_state.exclusion = rect;
    mouse_state.exclusion_set = true;
}

void mouse_clear_exclusion() {
    std::lock_guard lock(mouse_mutex);
    mouse_state.exclusion_set = false;
}

void mouse_confine(ScreenRect rect) {
    {
        std::lock_guard lock(mouse_mutex);
        // The corners are sorted first, then both are clamped to the same bounds, which keeps them
        // in order. An x range given as 50 to -20 becomes -20 to 50 and then 0 to 50.
        if (rect.x1 > rect.x2) std::swap(rect.x1, rect.x2);
        if (rect.y1 > rect.y2) std::swap(rect.y1, rect.y2);
        const ScreenRect screen = full_screen();
        rect.x1 = std::clamp(rect.x1, screen.x1, screen.x2);
        rect.x2 = std::clamp(rect.x2, screen.x1, screen.x2);
        rect.y1 = std::clamp(rect.y1, screen.y1, screen.y2);
        rect.y2 = std::clamp(rect.y2, screen.y1, screen.y2);
        mouse_state.confine = rect;
        clamp_to_confinement(mouse_state);
    }
    machine_input_changed();
}

ScreenRect mouse_confinement() {
    std::lock_guard lock(mouse_mutex);
    return mouse_state.confine;
}

void mouse_set_callback(uint16_t event_mask, MouseCallback callback) {
    std::lock_guard lock(mouse_mutex);
    mouse_state.callback_mask = event_mask;
    mouse_state.callback = callback;
}

PointerSnapshot mouse_pointer_snapshot() {
    std::lock_guard lock(mouse_mutex);
    const MouseState& m = mouse_state;
    // The visibility test is repeated here because calling mouse_pointer_visible would lock the
    // mutex again, and a separate call could pair the position with a later state.
    bool visible = m.level >= 0 && !(m.exclusion_set && m.exclusion.contains(m.x, m.y));
    return PointerSnapshot{m.x, m.y, m.shape, visible};
}

bool mouse_event_waiting() {
    std::lock_guard lock(mouse_mutex);
    return mouse_state.event_count > 0;
}

bool mouse_take_event(MouseEvent& event) {
    std::lock_guard lock(mouse_mutex);
    MouseState& m = mouse_state;
    if (m.event_count == 0) return false;
    event = m.events[m.event_head];
    m.event_head = (m.event_head + 1) % MOUSE_EVENT_QUEUE_SIZE;
    --m.event_count;
    return true;
}

void mouse_hw_move(int x, int y) {
    uint16_t events = 0;
    uint16_t mask = 0;
    MouseCallback callback = nullptr;
    MouseStatus status;
    {
        std::lock_guard lock(mouse_mutex);
        MouseState& m = mouse_state;
        int old_x = m.x;
        int old_y = m.y;
        m.x = x;
        m.y = y;
        clamp_to_confinement(m);
        // Compared after clamping, so pushing against the edge of the confinement makes no event,
        // no wake-up and no callback.
        if (m.x == old_x && m.y == old_y) return;
        queue_event(m, MouseEventKind::move, 0);
        events = MOUSE_EVENT_MOVE;
        mask = m.callback_mask;
        callback = m.callback;
        status = MouseStatus{m.x, m.y, m.buttons};
    }
    machine_input_changed();
    run_callback(events, mask, callback, status);
}

void mouse_hw_button(MouseButton button, bool down) {
    uint16_t events = 0;
    uint16_t mask = 0;
    MouseCallback callback = nullptr;
    MouseStatus status;
    {
        std::lock_guard lock(mouse_mutex);
        MouseState& m = mouse_state;
        int i = button_index(button);
        bool was_down = (m.buttons & button_bit(i)) != 0;
        // A press counts only when the button was up, a release only when it was down.
        if (down == was_down) return;
        if (down) {
            m.buttons = static_cast<uint8_t>(m.buttons | button_bit(i));
            ButtonCount& c = m.presses[i];
            // The count stays at 65535 instead of wrapping to 0, while the position below still
            // follows the latest press.
            if (c.count < UINT16_MAX) ++c.count;
            c.x = m.x;
            c.y = m.y;
        } else {
            m.buttons = static_cast<uint8_t>(m.buttons & ~button_bit(i));
            ButtonCount& c = m.releases[i];
            if (c.count < UINT16_MAX) ++c.count;
            c.x = m.x;
            c.y = m.y;
        }
        queue_event(m, down ? MouseEventKind::press : MouseEventKind::release,
                    static_cast<uint8_t>(i));
        // The middle button matches neither line, so events stays 0 and the callback is not run;
        // its counts and its queued event are still recorded.
        if (i == 0) events = down ? MOUSE_EVENT_LEFT_DOWN : MOUSE_EVENT_LEFT_UP;
        if (i == 1) events = down ? MOUSE_EVENT_RIGHT_DOWN : MOUSE_EVENT_RIGHT_UP;
        // Mask, callback and status are copied together while locked, so the call below uses a
        // matching set even if the program replaces the callback meanwhile.
        mask = m.callback_mask;
        callback = m.callback;
        status = MouseStatus{m.x, m.y, m.buttons};
    }
    machine_input_changed();
    run_callback(events, mask, callback, status);
}

uint8_t mouse_buttons_held() {
    std::lock_guard lock(mouse_mutex);
    return mouse_state.buttons;
}

}  // namespace platform
