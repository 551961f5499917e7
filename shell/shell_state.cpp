#include "shell/shell_state.h"

#include <cstring>

namespace shell {

ShellState shell_state;

void shell_state_reset() {
    uint8_t* const buffer = shell_state.sample_buffer;
    shell_state = ShellState{};
    shell_state.sample_buffer = buffer;
}

bool copy_path(char (&buffer)[PATH_BUFFER_BYTES], const char* text) {
    const size_t length = text == nullptr ? 0 : std::strlen(text);
    if (text == nullptr || length >= PATH_BUFFER_BYTES) {
        buffer[0] = '\0';
        return false;
    }
    std::memcpy(buffer, text, length + 1);
    return true;
}

void compute_strip_geometry(uint8_t channel_count) {
    // A count outside 1..4 cannot come from the configuration reader; guard the
    // division anyway.
    const unsigned count = channel_count == 0 ? 1 : channel_count;
    shell_state.strip_height = static_cast<uint16_t>(160 / count);
    shell_state.strip_gap = static_cast<uint16_t>(8 / count + 6);
}

}  // namespace shell
