#pragma once
// The presenters of the frame buffer: an SDL2 window (screen scaled by an
// integer factor, the mouse pointer drawn as an overlay) or nothing at all
// (headless). The window runs on the hardware thread, which also turns SDL's
// events into the mouse driver's and the keyboard's input.
#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace platform {

// Headless: the retrace is a 60 Hz grid of machine time.
constexpr machine_ns_t RETRACE_PERIOD_NS = 1000000000ull / 60;
// The part of each frame the beam spends in vertical retrace.
constexpr machine_ns_t RETRACE_LENGTH_NS = 1430000;

// What a desktop puts around a window's picture that must fit on the display
// with it: the title bar and the frame's bottom edge (the tallest title bars
// of the usual desktops are some 37 pixels). The side edges are not counted:
// the few pixels of frame that a window as wide as the display hangs over its
// edges hide nothing of the picture.
constexpr int WINDOW_FRAME_ALLOWANCE_HEIGHT = 40;
// The largest scale, as LA_SCALE takes it.
constexpr int WINDOW_SCALE_MAX = 8;

// The largest whole scale, 1 to WINDOW_SCALE_MAX, at which the 640x480
// screen and the frame allowance fit a display area of that size (the part
// of the display that panels and docks leave free); 1 when even that does not
// fit.
int fitting_window_scale(int usable_width, int usable_height);

struct WindowOptions {
    // The screen's pixels per screen pixel; 0 for the largest that fits the
    // display the window opens on.
    int scale = 0;
    std::string title;
    // False while an input script drives the machine: the pointer, keys and
    // focus of the window itself would race with the script's input.
    bool takes_input = true;
};

// Opens the window; false with a reason (no display, no SDL).
bool window_open(const WindowOptions& options, std::string& error);
// Closes the window but keeps the connection to the display: a message window
// that follows opens on it. Connecting again at once may fail, for instance
// while an X server whose last client has just left resets itself.
void window_close();
// Closes the window, if still open, and the connection to the display.
void window_close_all();

// A small message window of its own, waiting until the user closes it (a
// key, a click, its close button); without a desktop display (DISPLAY or
// WAYLAND_DISPLAY, an X11 or Wayland driver) it shows nothing and returns.
void show_message_window(const std::string& title, const std::string& text);
// One round of the hardware loop: SDL events into input, the typematic of
// held keys, a presented frame (waits for the display's refresh). Returns
// false when the user closed the window.
bool window_frame();
// Frames presented so far (the retrace count of the window).
uint64_t window_frames();

// Converts the frame buffer through the DAC into 0xAARRGGBB pixels and draws
// the pointer over it: exposed so that the conversion can be tested without a
// window. `out` has video.width * video.height entries.
void render_frame(uint32_t* out);

// The SDL scan code as a PC set-1 scan code, 0 for keys the PC lacks.
uint8_t pc_scan_code_from_sdl(int sdl_scancode);

}  // namespace platform
