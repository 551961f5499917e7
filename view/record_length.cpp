/*
 * Finds where the recording in the sample buffer ends, stores that as the record length and tells
 * the save-block hook, if one is set, whether there is anything to save.
 */
#include "view/record_length.h"

#include "view/view_state.h"

namespace view {

uint16_t find_last_change() {
    const uint8_t* s = sample_buffer();
    if (s == nullptr) return 0;
    // Stopping at 1 keeps s[i - 1] inside the buffer. If samples 1199 and 1200 are the last pair
    // to differ, the result is 1200.
    for (uint16_t i = SAMPLE_COUNT - 1; i >= 1; --i) {
        if (s[i] != s[i - 1]) return i;
    }
    return 0;
}

uint16_t update_record_length() {
    if (view_state.editor_mode) {
        view_state.record_length = SAMPLE_COUNT;
        view_state.save_block_active = true;
    } else {
        view_state.record_length = find_last_change();
        view_state.save_block_active = view_state.record_length != 0;
    }
    if (view_state.save_block_hook) view_state.save_block_hook(view_state.save_block_active);
    return view_state.record_length;
}

}  // namespace view
