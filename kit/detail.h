#pragma once
// Helpers the kit's own files share; not for the programs.
#include "kit/graphics.h"

namespace kit::detail {

// Where the primitives may draw now: the screen, the viewport when clipping is
// on, and the kit's limit rectangle, in screen pixels.
Rect current_clip();

}  // namespace kit::detail
