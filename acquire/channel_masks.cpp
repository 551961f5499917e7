/*
 * Turns the channel flags and the port layout into the bit masks applied to raw register bytes.
 * Order matters: the inversion mask and the formula read what update_channel_masks last stored.
 */
#include "acquire/channel_masks.h"

#include <algorithm>

#include "acquire/acquire_state.h"
#include "core/hardware_config.h"
#include "core/settings.h"

namespace acquire {

uint8_t offered_channel_count() {
    return std::min(core::hardware_config.channel_count, core::MAX_CHANNEL_COUNT);
}

void update_channel_masks() {
    const uint8_t count = offered_channel_count();
    uint8_t mask = 0;
    for (uint8_t i = 0; i < count; ++i) {
        mask = static_cast<uint8_t>(mask | ((acquire_state.channel_flags[i] & 1) << i));
    }
    core::settings.channel_mask = mask;

    const core::HardwareConfig& hw = core::hardware_config;
    // Flags set for channels 0 and 2 give mask 0x05; with port_mask 0x0F and port_shift 3 the
    // register bits read are 0x28.
    acquire_state.read_mask =
        shift_into_register(static_cast<uint8_t>(mask & hw.port_mask), hw.port_shift);
    acquire_state.sync_mask =
        static_cast<uint8_t>(shift_into_register(core::settings.sync_channel_mask, hw.port_shift) &
                             acquire_state.read_mask);
}

void unpack_channel_mask() {
    const uint8_t count = offered_channel_count();
    for (uint8_t i = 0; i < count; ++i) {
        // Entries at and above the count keep their old value; update_channel_masks does not read
        // them either.
        acquire_state.channel_flags[i] =
            static_cast<uint8_t>((core::settings.channel_mask >> i) & 1);
    }
}

uint8_t compute_inversion_mask() {
    if (!core::settings.invert_inputs) return 0;
    return static_cast<uint8_t>(core::settings.channel_mask & core::hardware_config.port_mask);
}

SampleFormula current_sample_formula() {
    return SampleFormula{acquire_state.read_mask, core::hardware_config.port_shift,
                         core::settings.channel_mask, acquire_state.inversion_mask};
}

}  // namespace acquire
