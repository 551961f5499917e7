#include "view/editing.h"

#include <algorithm>

namespace view {

namespace {

constexpr uint8_t NO_CHANNEL = 8;

}  // namespace

void invert_channels(uint8_t* samples, uint8_t channel_mask) {
    for (unsigned i = 0; i < EDIT_SAMPLE_COUNT; ++i)
        samples[i] = static_cast<uint8_t>(samples[i] ^ channel_mask);
}

bool permute_channels(uint8_t* samples, uint8_t channel_mask) {
    if (channel_mask == 0) return false;
    // destination[b]: the previous enabled channel of b; the lowest enabled
    // channel points to the highest.
    uint8_t destination[8];
    uint8_t last = NO_CHANNEL;
    for (uint8_t b = 0; b < 8; ++b) {
        destination[b] = NO_CHANNEL;
        if (channel_mask & (1u << b)) {
            destination[b] = b;
            last = b;
        }
    }
    for (uint8_t b = 0; b < 8; ++b) {
        if (destination[b] == NO_CHANNEL) continue;
        destination[b] = last;
        last = b;
    }
    // One table of all 256 byte values keeps the pass over the buffer to a lookup.
    uint8_t table[256];
    for (unsigned s = 0; s < 256; ++s) {
        unsigned result = s & ~unsigned{channel_mask} & 0xFF;
        for (uint8_t b = 0; b < 8; ++b) {
            if ((channel_mask & (1u << b)) && (s & (1u << b))) result |= 1u << destination[b];
        }
        table[s] = static_cast<uint8_t>(result);
    }
    for (unsigned i = 0; i < EDIT_SAMPLE_COUNT; ++i) samples[i] = table[samples[i]];
    return true;
}

uint16_t compress_samples(uint8_t* samples, uint16_t length) {
    uint16_t w = 1;
    uint8_t j = 0;  // samples since the last dropped one, wrapping at 256
    // A dropped sample repeats the one kept before it, so the first `length`
    // end where the kept ones among them do. The whole buffer stays whole:
    // its tail repeats the last kept sample.
    uint16_t end = length;
    for (unsigned k = 1; k < EDIT_SAMPLE_COUNT; ++k) {
        samples[w] = samples[k];
        if (samples[w - 1] == samples[k] && j > 1) {
            j = 0;  // dropped: the next kept sample overwrites it
        } else {
            ++w;
        }
        ++j;
        if (k + 1 == length && length < EDIT_SAMPLE_COUNT) end = w;
    }
    std::fill(samples + w, samples + EDIT_SAMPLE_COUNT, samples[w - 1]);
    return end;
}

uint16_t last_enabled_change(const uint8_t* samples, uint8_t channel_mask) {
    for (unsigned i = EDIT_SAMPLE_COUNT - 1; i >= 1; --i) {
        if ((samples[i - 1] & channel_mask) != (samples[i] & channel_mask))
            return static_cast<uint16_t>(i);
    }
    return 0;
}

void stretch_samples(uint8_t* samples, uint16_t last_change) {
    const unsigned n = std::min(last_change, STRETCH_LAST_CHANGE_MAX);
    for (unsigned k = n + 1; k-- > 0;) {
        samples[2 * k] = samples[k];
        samples[2 * k + 1] = samples[k];
    }
}

}  // namespace view
