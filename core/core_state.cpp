/*
 * Holds the one shared state object, with its reset and the bounded copy that fills its path
 * buffers.
 */
#include "core/core_state.h"

#include <cstring>

#include "core/capture_window.h"

namespace core {

CoreState core_state;

void core_state_reset() {
    // Saved because assigning a fresh CoreState would null it.
    uint8_t* const buffer = core_state.sample_buffer;
    core_state = CoreState{};
    core_state.sample_buffer = buffer;
    window_close();
}

bool copy_path(char (&buffer)[PATH_BUFFER_BYTES], const char* text) {
    const size_t length = text == nullptr ? 0 : std::strlen(text);
    if (text == nullptr || length >= PATH_BUFFER_BYTES) {
        buffer[0] = '\0';
        return false;
    }
    // The extra byte is the NUL.
    std::memcpy(buffer, text, length + 1);
    return true;
}

}  // namespace core
