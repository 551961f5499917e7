#pragma once
// Runs of equal samples skipped fast: the decoders and kvtool's info do
// their work only where a sample differs from the one before it, so a
// capture that is mostly idle costs little more than reading it.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace core {

// Past the first machine word of a run: SIMD (AVX2 where the processor has
// it, else SSE2) on x86-64, a word at a time elsewhere.
size_t next_change_far(const uint8_t* samples, size_t from, size_t count, uint8_t level,
                       uint8_t mask);
// The same a machine word at a time: the portable path, and what the SIMD
// paths are checked against.
size_t next_change_words(const uint8_t* samples, size_t from, size_t count, uint8_t level,
                         uint8_t mask);

// The first index from `from` whose sample under `mask` is not `level`, or
// `count` when there is none. The first eight samples are looked at inline
// (busy traffic changes within them); a longer run goes to next_change_far.
inline size_t next_change(const uint8_t* samples, size_t from, size_t count, uint8_t level,
                          uint8_t mask) {
    constexpr uint64_t LANES = 0x0101010101010101ull;
    if constexpr (std::endian::native == std::endian::little) {
        if (from + 8 <= count) {
            uint64_t word;
            std::memcpy(&word, samples + from, sizeof word);
            const uint64_t differ = (word & (LANES * mask)) ^ (LANES * level);
            if (differ != 0) return from + static_cast<size_t>(std::countr_zero(differ) / 8);
            return next_change_far(samples, from + 8, count, level, mask);
        }
    }
    while (from < count && (samples[from] & mask) == level) ++from;
    return from;
}

}  // namespace core
