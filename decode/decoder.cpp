#include "decode/decoder.h"

#include <bit>
#include <cstring>

namespace decode {

namespace {

constexpr uint64_t LANES = 0x0101010101010101ull;
constexpr uint64_t MASK_LANES = LANES * SAMPLE_MASK;

// The first index from `i` whose masked sample is not `level`, or `count`.
// Eight samples are compared at once: a run of equal samples costs a load,
// an AND and a compare per machine word.
size_t next_change(const uint8_t* samples, size_t i, size_t count, uint8_t level) {
    const uint64_t pattern = LANES * level;
    while (i + 8 <= count) {
        uint64_t word;
        std::memcpy(&word, samples + i, sizeof word);
        const uint64_t differ = (word & MASK_LANES) ^ pattern;
        if (differ != 0) {
            static_assert(std::endian::native == std::endian::little);
            return i + static_cast<size_t>(std::countr_zero(differ) / 8);
        }
        i += 8;
    }
    while (i < count && (samples[i] & SAMPLE_MASK) == level) ++i;
    return i;
}

}  // namespace

void Decoder::feed(const uint8_t* samples, size_t count) {
    if (count == 0) return;
    size_t i = 0;
    if (!started_) {
        started_ = true;
        begin();
        previous_ = samples[0] & SAMPLE_MASK;
        first_sample(previous_);
        i = 1;
    }
    uint8_t previous = previous_;
    for (;;) {
        i = next_change(samples, i, count, previous);
        if (i >= count) break;
        const uint8_t current = samples[i] & SAMPLE_MASK;
        on_change(previous, current, next_index_ + i);
        previous = current;
        ++i;
    }
    previous_ = previous;
    next_index_ += count;
}

void Decoder::finish() {
    if (!started_) {
        started_ = true;
        begin();
    }
    on_finish();
}

}  // namespace decode
