#include "kit/session.h"

#include <algorithm>
#include <cstring>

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
#include "kit/text.h"

namespace kit {

namespace {

// The modules whose state lives as long as one screen: frames first, since
// they hand their saved screens back to the heap, which is reset by the
// caller afterwards.
void reset_screen_modules() {
    frame_reset();
    control_reset();
    menu_reset();
    hotkey_reset();
    event_reset();
    text_reset();
    graphics_reset();
}

}  // namespace

StartResult graphics_start(const char* mode_name, uint32_t heap_first_block_bytes) {
    if (mode_name == nullptr || std::strcmp(mode_name, "VGA640x480x16") != 0) {
        return StartResult::unknown_mode;
    }
    platform::video_set_mode(platform::VideoMode::vga_640x480x16);
    reset_screen_modules();
    // The first block is part of the budget; the kit grows into the rest on demand.
    heap_reset(std::max(heap_first_block_bytes, HEAP_BUDGET_BYTES));
    platform::mouse_reset();
    start_right_press_count();
    graphics_state.started = true;
    return StartResult::ok;
}

void kit_reset() {
    reset_screen_modules();
    pointer_reset();
    file_selector_reset();
    heap_reset();
    exit_reset();
}

}  // namespace kit
