#include "shell/shell_state.h"

namespace shell {

ShellState shell_state;

void shell_state_reset() {
    shell_state = ShellState{};
    core::core_state_reset();
}

void compute_strip_geometry(uint8_t channel_count) {
    // A count outside 1..4 cannot come from the configuration reader; guard the
    // division anyway.
    const unsigned count = channel_count == 0 ? 1 : channel_count;
    shell_state.strip_height = static_cast<uint16_t>(160 / count);
    shell_state.strip_gap = static_cast<uint16_t>(8 / count + 6);
}

}  // namespace shell
