#pragma once
// The controls of a window: static texts, push buttons, picture buttons,
// radio buttons bound to a 16-bit variable, sliders (slider.h) and mouse click
// areas. Positions are relative to the window's client area (helpers in
// frame.h convert from screen or outer-corner coordinates); the kit keeps
// them in screen pixels and moves them with the window.
//
// Keyboard focus: Tab and Shift+Tab move a dotted focus mark through the push,
// picture and radio buttons of the topmost window in the order they were
// added; Enter presses the focused one as a click would. The focus starts on
// the first of them.
#include <array>
#include <cstdint>

#include "kit/graphics.h"
#include "kit/types.h"

namespace kit {

constexpr int CONTROL_TEXT_CHARS = 47;
constexpr int MAX_CONTROLS = 400;
constexpr int MAX_PICTURE_ITEMS = 3;

enum class ControlKind : uint8_t {
    static_text,
    push_button,
    picture_button,
    radio_button,
    slider,
    click_area,
    close_button,
};

enum class Orientation : uint8_t { horizontal, vertical };

struct PictureItem {
    Picture picture = Picture::close_cross;
    int dx = 0;  // from the button's top-left corner
    int dy = 0;
    colour_t colour = 0;
};

struct SliderData {
    Orientation orientation = Orientation::horizontal;
    int length = 0;        // pixels along the slider, arrows included
    uint16_t maximum = 0;  // values 0..maximum
    uint16_t step = 1;     // per arrow click
    uint16_t* variable = nullptr;
    uint16_t value = 0;  // used when no variable is bound
};

struct Control {
    bool in_use = false;
    ControlKind kind = ControlKind::static_text;
    Frame* frame = nullptr;
    Rect rect{};      // screen pixels the control occupies (its hit area)
    int label_x = 0;  // screen pixel of a label's or text's top-left corner
    int label_y = 0;
    char text[CONTROL_TEXT_CHARS + 1] = {};
    colour_t colour = 0;  // text colour of static texts and labels
    Handler handler = nullptr;
    uint16_t* variable = nullptr;  // radio buttons
    uint16_t value = 0;            // radio buttons: the value they store
    std::array<PictureItem, MAX_PICTURE_ITEMS> pictures{};
    int picture_count = 0;
    bool pressed = false;
    bool focusable = false;
    bool visible = true;
    SliderData slider{};
    // A control that draws itself and follows a press itself (a slider):
    // set by the module that builds it, so this one needs to know none of them.
    void (*draw_self)(Control* c) = nullptr;
    void (*press_self)(Control* c, int x, int y) = nullptr;
    uintptr_t user = 0;  // free for the program
};

struct ControlState {
    std::array<Control, MAX_CONTROLS> controls{};
};
extern ControlState control_state;
void control_reset();

// A text drawn in `colour` (transparent) at client (x, y).
Control* add_static_text(Frame* w, int x, int y, const char* cp866, colour_t colour = 0);
// A push button whose label's top-left corner is at client (x, y): a raised
// 3-D box 8 pixels wider than the label on each side and 5 pixels higher above
// and below, drawn pressed while held; `handler` runs when the button is
// released over it.
Control* add_button(Frame* w, int x, int y, const char* cp866, Handler handler);
// A picture button occupying the client rectangle `r` (raised 3-D box) with
// one to three pictures. Its handler runs on the press, as the programs want
// to follow the press themselves (button_track) or act at once.
Control* add_picture_button(Frame* w, const Rect& r, const PictureItem* items, int item_count,
                            Handler handler);
// A radio button at client (x, y) with its text to the right of the mark.
// Buttons of one window bound to the same variable form a group; the one
// whose value equals the variable shows the mark. Choosing an unselected one
// stores its value, redraws the group and runs the handler.
Control* add_radio_button(Frame* w, int x, int y, const char* cp866, uint16_t* variable,
                          uint16_t value, Handler handler);
// A mouse click area on the client rectangle `r`: the handler runs on a
// left-button press inside it (it may follow the drag itself; the press's
// screen position is in event_state.mouse_x and mouse_y).
Control* add_click_area(Frame* w, const Rect& r, Handler handler);

// Press feedback of a button: draws it pressed, follows the mouse until the
// left button is released (pressed while the pointer is over it, raised when
// not), draws it raised; returns true when released over it. Called outside a
// press (from a key) it shows the pressed look once and returns true.
bool button_track(Frame* w, Control* button);
void draw_control(Control* c);
void draw_button_face(Control* c, bool pressed);
// The focus: moves to the next (+1) or previous (-1) focusable control.
void focus_move(Frame* w, int direction);
void focus_set(Frame* w, Control* c);
Control* focused_control(Frame* w);
// Enter on the focused control, or a program's "click" of a control.
void control_activate(Frame* w, Control* c);
// Radio groups show the variable again after the program changed it.
void radio_refresh(Frame* w, uint16_t* variable);

// Internal (kit).
Control* control_alloc(Frame* w, ControlKind kind);
void control_free_all(Frame* w);
void controls_move(Frame* w, int dx, int dy);
// Left press at a screen pixel of the window: runs what the control there
// does; false when no control is there.
bool controls_press(Frame* w, int x, int y);

}  // namespace kit
