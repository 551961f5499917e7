#pragma once
// The view lays out its windows in screen pixels (kit::ScreenScope).
#include "kit/screen_scope.h"
#include "kit/text.h"

namespace view {

// A text of the view's windows at screen pixel (x, y): 8x14 font, left and
// top aligned, transparent.
inline void draw_screen_text(int x, int y, const char* cp866, kit::colour_t colour) {
    kit::ScreenScope screen;
    kit::text_set_font(kit::FontId::f8x14);
    kit::text_set_justify(kit::HJustify::left, kit::VJustify::top);
    kit::text_set_opaque(false);
    kit::text_set_colour(colour);
    kit::draw_text(x, y, cp866);
}

}  // namespace view
