#pragma once
// The mouse driver as a DOS program sees it (INT 33h style): position in
// screen pixels, buttons, per-button press/release counts that the program
// reads and clears, pointer shape, hide/show nesting, an exclusion rectangle
// and confinement. The hardware thread feeds it; the presenter draws the
// pointer as an overlay from the same state.
#include <cstdint>

namespace platform {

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

}  // namespace platform
