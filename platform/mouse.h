#pragma once
// The mouse driver as a DOS program sees it (INT 33h style): position in
// screen pixels, buttons, per-button press/release counts that the program
// reads and clears, pointer shape, hide/show nesting, an exclusion rectangle
// and confinement. The hardware thread feeds it; the presenter draws the
// pointer as an overlay from the same state.
#include <cstdint>

namespace platform {

constexpr int SCREEN_CENTRE_X = 320;
constexpr int SCREEN_CENTRE_Y = 240;

enum class MouseButton : uint8_t { left = 0, right = 1, middle = 2 };
constexpr uint8_t MOUSE_LEFT_BIT = 1;
constexpr uint8_t MOUSE_RIGHT_BIT = 2;
constexpr uint8_t MOUSE_MIDDLE_BIT = 4;

enum class PointerShape : uint8_t { arrow, hourglass };

// Inclusive screen rectangle.
struct ScreenRect {
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
    bool contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

struct MouseStatus {
    int x = 0;
    int y = 0;
    uint8_t buttons = 0;  // MOUSE_*_BIT
};

// Presses (or releases) of one button since the last call, and where the
// pointer was at the last of them. Reading clears the count.
struct ButtonCount {
    uint16_t count = 0;
    int x = 0;
    int y = 0;
};

// Event mask bits of the driver's user callback (as INT 33h function 0Ch).
constexpr uint16_t MOUSE_EVENT_MOVE = 0x01;
constexpr uint16_t MOUSE_EVENT_LEFT_DOWN = 0x02;
constexpr uint16_t MOUSE_EVENT_LEFT_UP = 0x04;
constexpr uint16_t MOUSE_EVENT_RIGHT_DOWN = 0x08;
constexpr uint16_t MOUSE_EVENT_RIGHT_UP = 0x10;
// Runs on the hardware thread, asynchronously to the program, like the
// driver's interrupt-time callback: touch only atomics in it.
using MouseCallback = void (*)(uint16_t events, MouseStatus status);

// Mouse events in order (moves, presses, releases), for an event loop that
// must not miss a click between two looks at the button state (see
// mouse_take_event in machine.h).
enum class MouseEventKind : uint8_t { move, press, release };
struct MouseEvent {
    MouseEventKind kind = MouseEventKind::move;
    uint8_t button = 0;  // 0 left, 1 right, 2 middle (press/release)
    int x = 0;
    int y = 0;
    uint8_t buttons = 0;  // MOUSE_*_BIT after the event
};

constexpr int MOUSE_BUTTON_COUNT = 3;
constexpr int MOUSE_EVENT_QUEUE_SIZE = 32;
// What one driver call costs the program in virtual machine time, so that a
// loop polling the driver lets time go on as it did on the real machine.
constexpr uint64_t DRIVER_CALL_COST_NS = 1000;

// The driver's state. Guarded by a mutex inside mouse.cpp: the hardware
// thread writes it, the program thread reads it; use the functions below.
struct MouseState {
    int x = SCREEN_CENTRE_X;
    int y = SCREEN_CENTRE_Y;
    uint8_t buttons = 0;
    ButtonCount presses[MOUSE_BUTTON_COUNT] = {};
    ButtonCount releases[MOUSE_BUTTON_COUNT] = {};
    PointerShape shape = PointerShape::arrow;
    int level = -1;  // shown at 0; hide lowers it, show raises it up to 0
    bool exclusion_set = false;
    ScreenRect exclusion{};
    ScreenRect confine{0, 0, 639, 479};
    uint16_t callback_mask = 0;
    MouseCallback callback = nullptr;
    MouseEvent events[MOUSE_EVENT_QUEUE_SIZE] = {};
    int event_head = 0;
    int event_count = 0;
    uint32_t events_dropped = 0;
};
extern MouseState mouse_state;

void mouse_reset();  // driver reset: pointer hidden (level -1), centred, counts cleared, full-screen confinement
MouseStatus mouse_status();
ButtonCount mouse_take_presses(MouseButton button);
ButtonCount mouse_take_releases(MouseButton button);
void mouse_set_position(int x, int y);  // clamped to the confinement rectangle
void mouse_show();  // level +1 (shown at level 0 and above)
void mouse_hide();  // level -1
bool mouse_pointer_visible();  // level >= 0 and the pointer outside the exclusion rectangle
void mouse_set_shape(PointerShape shape);
PointerShape mouse_shape();
void mouse_set_exclusion(ScreenRect rect);  // pointer hidden while over it, until cleared or shown again
void mouse_clear_exclusion();
void mouse_confine(ScreenRect rect);
void mouse_set_callback(uint16_t event_mask, MouseCallback callback);
int mouse_level();  // the hide/show level: -1 after a reset, 0 = shown
ScreenRect mouse_confinement();
bool mouse_event_waiting();  // an ordered event is waiting for mouse_take_event

// The hardware side: the machine's input thread (the SDL window or the input
// script) reports what the mouse did. Coordinates are screen pixels, clamped
// to the confinement rectangle. The user callback runs inside these calls.
void mouse_hw_move(int x, int y);
void mouse_hw_button(MouseButton button, bool down);
void mouse_hw_reset();  // everything back to power-on, buttons up (tests, machine start)
uint8_t mouse_buttons_held();
// State of the position without charging machine time (for the presenter).
MouseStatus mouse_peek();
// What the presenter needs to draw the pointer, read in one go.
struct PointerSnapshot {
    int x = 0;
    int y = 0;
    PointerShape shape = PointerShape::arrow;
    bool visible = false;
};
PointerSnapshot mouse_pointer_snapshot();

}  // namespace platform
