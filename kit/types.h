#pragma once
// The small vocabulary every part of the window kit shares: rectangles,
// colours, font names and the handler convention of the programs.
#include <cstdint>

#include "platform/mouse.h"
#include "platform/video.h"

namespace kit {

using colour_t = platform::colour_t;
// Inclusive screen rectangle (x1, y1)-(x2, y2), the way the programs give them.
using Rect = platform::ScreenRect;

inline int rect_width(const Rect& r) {
    return r.x2 - r.x1 + 1;
}
inline int rect_height(const Rect& r) {
    return r.y2 - r.y1 + 1;
}
inline Rect rect_offset(const Rect& r, int dx, int dy) {
    return Rect{r.x1 + dx, r.y1 + dy, r.x2 + dx, r.y2 + dy};
}
inline bool rects_overlap(const Rect& a, const Rect& b) {
    return a.x1 <= b.x2 && b.x1 <= a.x2 && a.y1 <= b.y2 && b.y1 <= a.y2;
}

// The three bitmap fonts: 8x14 (windows), 9x16 (menus), 8x8 (small print).
enum class FontId : uint8_t { f8x14, f9x16, f8x8 };

struct Frame;
struct Control;

// Every user command is a handler that gets the frame and the control (click
// area, button, slider, menu entry's bar) that fired it. The value returned is
// ignored by the kit; it only keeps the programs' handlers uniform.
using Handler = uint16_t (*)(Frame* frame, Control* control);

}  // namespace kit
