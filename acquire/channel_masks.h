#pragma once
// How a raw register byte becomes a sample (bit i = channel i) and the masks
// behind it, derived from the hardware configuration and the settings record.
//
//   sample = ((((raw AND read_mask) >> port_shift) AND channel_mask) XOR inversion mask)
//
// A disabled channel reads 0 in every sample: it lies outside the inversion
// mask as well.
#include <cstdint>

namespace acquire {

// Rebuilds settings.channel_mask from channel_flags (bits at and above
// channel_count are 0), then read_mask and the sync mask. Run at the start of
// every acquisition and whenever a channel is switched on or off.
void update_channel_masks();

// channel_flags[i] = bit i of settings.channel_mask for the offered channels;
// run after a settings record was read.
void unpack_channel_mask();

// (channel_mask AND port_mask) when "Инверсия входов" is on, else 0.
uint8_t compute_inversion_mask();

// The number of channels actually offered: channel_count brought into 0..4,
// so that no sample can carry bits 4-7.
uint8_t offered_channel_count();

// The pieces of the sample formula of one acquisition, fixed at its start.
struct SampleFormula {
    uint8_t read_mask = 0;
    uint8_t port_shift = 0;
    uint8_t channel_mask = 0;
    uint8_t inversion_mask = 0;

    uint8_t apply(uint8_t raw) const {
        // A shift of 8 or more moves every bit out of a byte (and would be
        // undefined on the promoted int for 32 or more).
        const unsigned aligned = port_shift < 8 ? (raw & read_mask) >> port_shift : 0u;
        return static_cast<uint8_t>((aligned & channel_mask) ^ inversion_mask);
    }
};

// The formula as the settings and the masks stand now (update_channel_masks
// and compute_inversion_mask must have run).
SampleFormula current_sample_formula();

// (value << shift) truncated to 8 bits, 0 for shifts of 8 or more.
inline uint8_t shift_into_register(uint8_t value, uint8_t shift) {
    return shift < 8 ? static_cast<uint8_t>(value << shift) : uint8_t{0};
}

}  // namespace acquire
