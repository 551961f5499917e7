#pragma once
// Drawing in screen pixels. The programs lay out their windows in screen
// pixels, and the kit draws its frames so; for the life of a ScreenScope the
// viewport is the whole screen without clipping (and, where asked, the kit's
// limit rectangle and a write mode are set), and the caller's viewport,
// clipping, limit, write mode and text attributes come back when it ends. The
// one way to draw in screen pixels.
#include "kit/frame.h"
#include "kit/graphics.h"
#include "kit/text.h"

namespace kit {

constexpr Rect SCREEN_RECT{0, 0, 639, 479};

class ScreenScope {
  public:
    // The whole screen in the current write mode.
    ScreenScope() : ScreenScope(graphics_state.write_mode, SCREEN_RECT) {}
    // In `mode`, limited to `limit`: how the kit draws a frame or its title.
    explicit ScreenScope(platform::WriteMode mode, const Rect& limit = SCREEN_RECT)
        : viewport_(graphics_state.viewport),
          clip_(graphics_state.clip),
          limit_(graphics_state.limit),
          mode_(graphics_state.write_mode),
          text_(text_state),
          output_serial_(text_.output_window != nullptr ? text_.output_window->serial : 0) {
        graphics_state.viewport = SCREEN_RECT;
        graphics_state.clip = false;
        graphics_state.limit = limit;
        kit::set_write_mode(mode);
    }
    ~ScreenScope() {
        // A window that went away meanwhile is no output window to go back to.
        if (text_.output_window != nullptr && !frame_alive(text_.output_window, output_serial_))
            text_.output_window = nullptr;
        text_state = text_;
        graphics_state.viewport = viewport_;
        graphics_state.clip = clip_;
        graphics_state.limit = limit_;
        kit::set_write_mode(mode_);
    }
    ScreenScope(const ScreenScope&) = delete;
    ScreenScope& operator=(const ScreenScope&) = delete;

  private:
    Rect viewport_;
    bool clip_;
    Rect limit_;
    platform::WriteMode mode_;
    TextState text_;
    uint32_t output_serial_;
};

}  // namespace kit
