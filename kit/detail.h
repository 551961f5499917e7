#pragma once
// Helpers the kit's own files share; not for the programs.
#include "kit/graphics.h"

namespace kit::detail {

// Where the primitives may draw now: the screen, the viewport when clipping is
// on, and the kit's limit rectangle, in screen pixels.
Rect current_clip();

// The kit draws its frames in screen pixels, in replace mode, optionally
// limited to a rectangle; the program's viewport and write mode come back
// afterwards.
class ScreenDrawing {
  public:
    explicit ScreenDrawing(const Rect& limit = Rect{0, 0, 639, 479})
        : saved_viewport_(graphics_state.viewport),
          saved_clip_(graphics_state.clip),
          saved_limit_(graphics_state.limit),
          saved_mode_(graphics_state.write_mode) {
        graphics_state.viewport = Rect{0, 0, 639, 479};
        graphics_state.clip = false;
        graphics_state.limit = limit;
        kit::set_write_mode(platform::WriteMode::replace);
    }
    ~ScreenDrawing() {
        graphics_state.viewport = saved_viewport_;
        graphics_state.clip = saved_clip_;
        graphics_state.limit = saved_limit_;
        kit::set_write_mode(saved_mode_);
    }
    ScreenDrawing(const ScreenDrawing&) = delete;
    ScreenDrawing& operator=(const ScreenDrawing&) = delete;

  private:
    Rect saved_viewport_;
    bool saved_clip_;
    Rect saved_limit_;
    platform::WriteMode saved_mode_;
};

}  // namespace kit::detail
