#pragma once
// Sliders bound to a 16-bit variable, horizontal and vertical: arrow buttons
// at both ends (one step per click), a track and a thumb that can be dragged or
// moved by clicking the track. The maximum can change at run time; setting the
// value, from the mouse or from the program, clamps it to the maximum, stores
// it in the variable, moves the thumb and calls the handler.
#include <cstdint>

#include "kit/controls.h"

namespace kit {

constexpr int SLIDER_THICKNESS = 16;  // also the size of the arrow buttons and the thumb

// A slider whose top-left corner is at client (x, y), `length` pixels long
// arrows included, values 0..maximum. The variable keeps its value (clamped).
Control* add_slider(Frame* w, int x, int y, int length, Orientation orientation, uint16_t* variable,
                    uint16_t maximum, uint16_t step, Handler handler);
// The window's edge scroll bar: a vertical slider along the right edge of the
// client area from its top (or a horizontal one along the bottom edge). The
// client area then ends one pixel short of the bar: its text grid, clearing
// and drawing keep off it.
Control* add_edge_scroll_bar(Frame* w, Orientation orientation, int length, uint16_t* variable,
                             uint16_t maximum, uint16_t step, Handler handler);

uint16_t slider_get(const Control* s);
void slider_set(Control* s, uint16_t value);  // clamps, stores, redraws, calls the handler
uint16_t slider_maximum(const Control* s);
// A new maximum; a value above it is brought down to it (with the handler).
void slider_set_maximum(Control* s, uint16_t maximum);

}  // namespace kit
