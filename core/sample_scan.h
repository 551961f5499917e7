#pragma once
// Runs of equal samples skipped fast: the decoders and kvtool's info do
// their work only where a sample differs from the one before it, so a
// capture that is mostly idle costs little more than reading it, and a busy
// one costs a step for each change, with no search between them.
#include <cstddef>
#include <cstdint>

namespace core {

constexpr size_t CHANGE_BLOCK = 64;  // the samples of one mask word

// The changes of `blocks` blocks of 64 samples from `samples`: bit k of
// masks[b] is set when sample 64 b + k differs under `mask` from the sample
// before it (samples[-1], which must be there, for the first). SIMD on
// x86-64 (AVX2 where the processor has it, else SSE2); elsewhere, and as the
// check of both, change_masks_plain.
void change_masks(const uint8_t* samples, size_t blocks, uint8_t mask, uint64_t* masks);
void change_masks_plain(const uint8_t* samples, size_t blocks, uint8_t mask, uint64_t* masks);

// The channels of one block of `count` (at most 64) samples as bit planes,
// for a follower of several lines that works a block at a time (the I2C
// decoder, info): for each channel c of the mask `channels`, in order, a word
// whose bit k is bit c of sample k; its bits from `count` on clear.
// changed_blocks makes those of whole blocks with SIMD.
void bit_planes_part(const uint8_t* samples, size_t count, uint8_t channels, uint64_t* planes);

// One pass over `blocks` blocks of 64 samples from `samples` (`before` the
// sample before the first, so the chunks of a stream need no sample ahead of
// them) for a follower that works a block at a time and passes over quiet
// stretches: the numbers of the blocks with a change under `mask`, in order,
// into `changed`, and for each of them the planes of `channels` as
// bit_planes_part gives them, those of changed[i] from planes[i * (the
// channels in `channels`)]; the OR under `mask` of each sample's difference from the
// one before into `differ`. Returns how many blocks changed. A quiet block
// costs a compare: no plane of it is made. SIMD on x86-64 as change_masks.
size_t changed_blocks(const uint8_t* samples, uint8_t before, size_t blocks, uint8_t mask,
                      uint8_t channels, uint32_t* changed, uint64_t* planes, uint8_t& differ);
size_t changed_blocks_plain(const uint8_t* samples, uint8_t before, size_t blocks, uint8_t mask,
                            uint8_t channels, uint32_t* changed, uint64_t* planes, uint8_t& differ);

// The bits of `value` where `mask` is set, packed from bit 0 in their order,
// and the bits set in a word: PEXT and POPCNT where the processor has them
// fast (asked once, before main), inline in the loops that follow the lines
// a block at a time.
extern const bool FAST_BIT_OPS;
uint64_t extract_bits_plain(uint64_t value, uint64_t mask);

inline uint64_t extract_bits(uint64_t value, uint64_t mask) {
#if defined(__x86_64__)
    if (FAST_BIT_OPS) {
        uint64_t bits;
        asm("pextq %2, %1, %0" : "=r"(bits) : "r"(value), "r"(mask));
        return bits;
    }
#endif
    return extract_bits_plain(value, mask);
}

// The place of the set bit of `mask` that has `n` set bits below it (n less
// than those it has).
inline unsigned nth_bit(uint64_t mask, unsigned n) {
#if defined(__x86_64__)
    if (FAST_BIT_OPS) {
        uint64_t bit;
        asm("pdepq %2, %1, %0" : "=r"(bit) : "r"(uint64_t{1} << n), "r"(mask));
        return static_cast<unsigned>(__builtin_ctzll(bit));
    }
#endif
    for (; n != 0; --n) mask &= mask - 1;
    return static_cast<unsigned>(__builtin_ctzll(mask));
}

inline unsigned count_bits(uint64_t value) {
#if defined(__x86_64__) && !defined(__POPCNT__)
    if (FAST_BIT_OPS) {
        uint64_t n;
        asm("popcntq %1, %0" : "=r"(n) : "r"(value));
        return static_cast<unsigned>(n);
    }
    // In line, not the runtime's call: a call in a loop that follows a line
    // makes it keep its state in memory.
    value -= (value >> 1) & 0x5555555555555555u;
    value = (value & 0x3333333333333333u) + ((value >> 2) & 0x3333333333333333u);
    value = (value + (value >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<unsigned>((value * 0x0101010101010101u) >> 56);
#else
    return static_cast<unsigned>(__builtin_popcountll(value));
#endif
}

// Calls on_change(index) for each sample of samples[from, count) that
// differs under `mask` from the sample before it (`from` >= 1), in order.
template <class OnChange>
void for_each_change(const uint8_t* samples, size_t from, size_t count, uint8_t mask,
                     OnChange&& on_change) {
    constexpr size_t BATCH = 64;  // blocks a call of change_masks
    uint64_t masks[BATCH];
    while (from + CHANGE_BLOCK <= count) {
        size_t blocks = (count - from) / CHANGE_BLOCK;
        if (blocks > BATCH) blocks = BATCH;
        change_masks(samples + from, blocks, mask, masks);
        for (size_t b = 0; b < blocks; ++b) {
            const size_t base = from + b * CHANGE_BLOCK;
            for (uint64_t m = masks[b]; m != 0; m &= m - 1)
                on_change(base + static_cast<size_t>(__builtin_ctzll(m)));
        }
        from += blocks * CHANGE_BLOCK;
    }
    for (; from < count; ++from)
        if (((samples[from] ^ samples[from - 1]) & mask) != 0) on_change(from);
}

}  // namespace core
