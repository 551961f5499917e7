#include "acquire/channel_masks.h"

#include <algorithm>

#include "acquire/acquire_state.h"
#include "shell/hardware_config.h"
#include "shell/settings.h"

namespace acquire {

uint8_t offered_channel_count() {
    return std::min(shell::hardware_config.channel_count, shell::MAX_CHANNEL_COUNT);
}

void update_channel_masks() {
    const uint8_t count = offered_channel_count();
    uint8_t mask = 0;
    for (uint8_t i = 0; i < count; ++i) {
        mask = static_cast<uint8_t>(mask | ((acquire_state.channel_flags[i] & 1) << i));
    }
    shell::settings.channel_mask = mask;

    const shell::HardwareConfig& hw = shell::hardware_config;
    acquire_state.read_mask =
        shift_into_register(static_cast<uint8_t>(mask & hw.port_mask), hw.port_shift);
    acquire_state.sync_mask =
        static_cast<uint8_t>(shift_into_register(shell::settings.sync_channel_mask, hw.port_shift) &
                             acquire_state.read_mask);
}

void unpack_channel_mask() {
    const uint8_t count = offered_channel_count();
    for (uint8_t i = 0; i < count; ++i) {
        acquire_state.channel_flags[i] =
            static_cast<uint8_t>((shell::settings.channel_mask >> i) & 1);
    }
}

uint8_t compute_inversion_mask() {
    if (!shell::settings.invert_inputs) return 0;
    return static_cast<uint8_t>(shell::settings.channel_mask & shell::hardware_config.port_mask);
}

SampleFormula current_sample_formula() {
    return SampleFormula{acquire_state.read_mask, shell::hardware_config.port_shift,
                         shell::settings.channel_mask, acquire_state.inversion_mask};
}

}  // namespace acquire
