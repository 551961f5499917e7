#pragma once
// Frames and windows. A frame is a rectangle of the screen owned by the kit,
// stacked in the order it was shown (a click never raises one). A frame may
// save the screen below it when shown and put it back when closed. A window is
// a frame with a 3-D border, a client background, optionally a title bar with
// a centred title and a close button, a font and a text colour; it holds the
// window's controls and keys. A modal window disables every frame below it
// until it closes.
#include <array>
#include <cstdint>

#include "kit/types.h"

namespace kit {

constexpr int MAX_FRAMES = 24;
// "Параметры протокола" has about 80: a radio button for each choice, and
// its labels.
constexpr int MAX_CONTROLS_PER_FRAME = 128;
constexpr int TITLE_CHARS = 63;

enum class FrameKind : uint8_t { window, menu_bar, pull_down };

struct Frame {
    bool in_use = false;
    uint32_t serial = 0;  // changes with every reuse of the slot, for handles held across loops
    FrameKind kind = FrameKind::window;
    Rect outer{};
    Rect client{};
    int border_width = 2;
    int edge_right = 0;  // pixels edge scroll bars take from the client area
    int edge_bottom = 0;
    colour_t edge_light = 7;
    colour_t edge_dark = 8;
    colour_t background = 7;
    colour_t text_colour = 0;
    FontId font = FontId::f8x14;
    bool has_title = false;
    char title[TITLE_CHARS + 1] = {};
    colour_t title_bar = 9;
    colour_t title_text = 15;
    Handler close_action = nullptr;
    Control* close_button = nullptr;
    bool modal = false;
    bool movable = false;
    bool shown = false;
    int disabled = 0;  // nesting count: modal windows above, frame_set_enabled(false)
    bool save_under = false;
    uint8_t* saved = nullptr;  // from the kit heap, width*height bytes of the screen below
    std::array<Control*, MAX_CONTROLS_PER_FRAME> controls{};
    int control_count = 0;
    int focus = -1;  // index into controls of the focused button, -1 none
    bool exec_done = false;
    int exec_result = 0;
    // A frame that draws itself (the menu bar) instead of as a window.
    void (*draw_self)(Frame* frame) = nullptr;
    uintptr_t user = 0;  // free for the program
};

// The defaults every window created afterwards gets (set once at start-up).
struct WindowDefaults {
    int border_width = 2;
    colour_t edge_light = 7;
    colour_t edge_dark = 8;
    colour_t background = 7;
    colour_t text_colour = 0;
    colour_t title_bar = 9;
    colour_t title_text = 15;
    FontId font = FontId::f8x14;
};

struct FrameState {
    std::array<Frame, MAX_FRAMES> frames{};
    std::array<Frame*, MAX_FRAMES> stack{};  // shown frames, bottom first
    int stack_count = 0;
    uint32_t next_serial = 1;
    bool save_under = true;  // frames created from now on save the screen below them
    WindowDefaults defaults{};
};
extern FrameState frame_state;
void frame_reset();  // forgets every frame without drawing (tests, graphics start)

// Save-under of frames created from now on (the permanent screen is built with it off).
void set_save_under(bool on);
void set_window_defaults(const WindowDefaults& defaults);

// Creates a window with the outer border (x1, y1)-(x2, y2) in screen pixels and
// the window defaults. Not yet on screen: set it up, add controls, then show it.
// Returns nullptr when all frames are in use.
Frame* window_create(int x1, int y1, int x2, int y2);
void window_set_title(Frame* w, const char* cp866);  // adds a title bar
void window_set_title_colours(Frame* w, colour_t bar, colour_t text);
void window_set_colours(Frame* w, colour_t edge_light, colour_t edge_dark, colour_t background);
void window_set_text_colour(Frame* w, colour_t colour);
void window_set_border(Frame* w, int width);
void window_set_font(Frame* w, FontId font);
// The close button at the right end of the title bar runs `action`; the
// programs' close actions usually call window_close themselves.
void window_set_close_action(Frame* w, Handler action);
void window_set_modal(Frame* w, bool modal);
void window_set_movable(Frame* w, bool movable);  // by dragging its title bar
// Saves the screen below (when save-under was on at creation), draws the border,
// title bar, client background and controls, and makes it the topmost frame.
// A modal window disables the frames below it.
void window_show(Frame* w);
// Redraws border, title and controls (not what the program drew in the client area).
void window_draw(Frame* w);
// Fills the client area with the background colour.
void window_clear(Frame* w);
// Takes the window off the screen (the saved screen comes back), re-enables
// what its modality disabled, frees it with its controls and keys. The handle
// is invalid afterwards. Closing a window that is not the topmost keeps the
// frames above it intact.
void window_close(Frame* w);
// Moves a window (only the topmost one) to a new outer top-left corner,
// keeping what is drawn in it.
void window_move(Frame* w, int x1, int y1);

// Frames in general.
bool frame_alive(const Frame* f, uint32_t serial);
Frame* frame_top();             // topmost shown frame or nullptr
Frame* frame_at(int x, int y);  // topmost shown frame containing the pixel
bool frame_enabled(const Frame* f);
void frame_set_enabled(Frame* f, bool enabled);  // nests with modality
// Every frame on screen at once, e.g. below a box that waits for an answer.
void frames_set_enabled(bool enabled);
bool modal_active();  // a shown modal window exists
Rect title_bar_rect(const Frame* w);
// Client-area coordinates from screen or outer-corner coordinates.
Rect rect_from_screen(const Frame* w, const Rect& screen);
Rect rect_from_outer(const Frame* w, const Rect& outer_relative);

// Internal (kit): frames other than windows, and their removal.
Frame* frame_create(FrameKind kind, const Rect& outer, bool save_under);
void frame_show(Frame* f);
void frame_destroy(Frame* f);

// A frame going away is announced to the modules that keep frame pointers of
// their own (keys, the text output window, the menu bar), each of which lets
// go of it; frames know none of them. The listeners outlive frame_reset;
// listening twice with one function counts once.
using FrameGoneListener = void (*)(Frame* frame);
constexpr int MAX_FRAME_GONE_LISTENERS = 8;
void frame_listen_gone(FrameGoneListener listener);

}  // namespace kit
