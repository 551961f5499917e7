#pragma once
// Setting the mark by dragging over the traces: a vertical cursor line follows
// the pointer, the mark ("Метка") is the sample under it, and holding the
// pointer against the left or right edge scrolls the view.
#include "kit/types.h"

namespace view {

// The handler of the trace click area; keeps control until the left button
// is released. Returns 0.
uint16_t mark_drag(kit::Frame* frame, kit::Control* control);

// The cursor line at client column c (nothing for 0), drawn in XOR so that
// drawing it again erases it.
void draw_cursor_line(int column);

}  // namespace view
