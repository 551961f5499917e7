#include "kit/kit.h"

namespace kit {

void kit_reset() {
    // Frames first: they hand their saved screens back to the heap.
    frame_reset();
    control_reset();
    menu_reset();
    hotkey_reset();
    event_reset();
    text_reset();
    graphics_reset();
    pointer_reset();
    file_selector_reset();
    heap_reset();
    exit_reset();
}

}  // namespace kit
