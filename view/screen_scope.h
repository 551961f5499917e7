#pragma once
// The view lays out its windows in screen pixels. A ScreenScope lets a piece
// of drawing use them directly: for its lifetime the viewport is the whole
// screen without clipping, and the caller's viewport and text attributes come
// back when it ends.
#include "kit/graphics.h"
#include "kit/text.h"

namespace view {

class ScreenScope {
  public:
    ScreenScope()
        : viewport_(kit::viewport()), clip_(kit::graphics_state.clip), text_(kit::text_state) {
        kit::set_viewport(0, 0, 639, 479, false);
    }
    ~ScreenScope() {
        kit::text_state = text_;
        kit::set_viewport(viewport_.x1, viewport_.y1, viewport_.x2, viewport_.y2, clip_);
    }
    ScreenScope(const ScreenScope&) = delete;
    ScreenScope& operator=(const ScreenScope&) = delete;

  private:
    kit::Rect viewport_;
    bool clip_;
    kit::TextState text_;
};

// A text of the view's windows at screen pixel (x, y): 8x14 font, left and
// top aligned, transparent.
inline void draw_screen_text(int x, int y, const char* cp866, kit::colour_t colour) {
    ScreenScope screen;
    kit::text_set_font(kit::FontId::f8x14);
    kit::text_set_justify(kit::HJustify::left, kit::VJustify::top);
    kit::text_set_opaque(false);
    kit::text_set_colour(colour);
    kit::draw_text(x, y, cp866);
}

}  // namespace view
