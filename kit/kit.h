#pragma once
// The window kit in one include: what the programs build their screens from.
#include "kit/controls.h"
#include "kit/event.h"
#include "kit/exit.h"
#include "kit/file_selector.h"
#include "kit/frame.h"
#include "kit/graphics.h"
#include "kit/heap.h"
#include "kit/hotkey.h"
#include "kit/menu.h"
#include "kit/pointer.h"
#include "kit/slider.h"
#include "kit/text.h"
#include "kit/types.h"

namespace kit {

// Forgets every window, menu, key, heap block and setting of the kit without
// touching the screen; for tests that start from a clean kit.
void kit_reset();

}  // namespace kit
