/*
 * Compares samples with their predecessors 64 at a time and turns the result into words that a
 * follower can walk bit by bit: change masks from change_masks, or block numbers with bit planes
 * from changed_blocks. Both choose AVX2 or SSE2 by HAS_AVX2 on x86-64 and use plain loops
 * elsewhere, so the variants have to agree bit for bit. changed_blocks reaches its kernel through
 * changed_blocks_with, which supplies the sample in front of the first block. FAST_BIT_OPS steers
 * the inline bit functions of the header, with extract_bits_plain as the fallback of one of them.
 */
#include "core/sample_scan.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace core {

namespace {

#if defined(__x86_64__)

// 32 samples against the 32 before each: a bit for each that differs.
__attribute__((target("avx2"))) inline uint32_t differ_avx2(const uint8_t* at, __m256i mask) {
    const __m256i now = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    // Loading one byte earlier puts each sample's predecessor in the same lane, so at[-1] must be
    // readable. The two loads cannot both be aligned, hence the unaligned form.
    const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at - 1));
    const __m256i same = _mm256_cmpeq_epi8(_mm256_and_si256(_mm256_xor_si256(now, before), mask),
                                           _mm256_setzero_si256());
    // The compare marks equal bytes, so the mask is inverted to mark changes: if only sample 5
    // differs, movemask gives 0xFFFFFFDF and the result is 0x20.
    return ~static_cast<uint32_t>(_mm256_movemask_epi8(same));
}

__attribute__((target("avx2"))) void change_masks_avx2(const uint8_t* samples, size_t blocks,
                                                       uint8_t mask, uint64_t* masks) {
    const __m256i m = _mm256_set1_epi8(static_cast<char>(mask));
    for (size_t b = 0; b < blocks; ++b) {
        const uint8_t* at = samples + b * CHANGE_BLOCK;
        // The second half finds its first predecessor at at + 31, so a change across the middle of
        // the block shows up as bit 32.
        masks[b] = uint64_t{differ_avx2(at, m)} | uint64_t{differ_avx2(at + 32, m)} << 32;
    }
}

// SSE2, which every x86-64 has: 16 samples a compare.
void change_masks_sse2(const uint8_t* samples, size_t blocks, uint8_t mask, uint64_t* masks) {
    const __m128i m = _mm_set1_epi8(static_cast<char>(mask));
    for (size_t b = 0; b < blocks; ++b) {
        uint64_t bits = 0;
        for (int q = 0; q < 4; ++q) {
            const uint8_t* at = samples + b * CHANGE_BLOCK + 16 * q;
            const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at - 1));
            const __m128i same =
                _mm_cmpeq_epi8(_mm_and_si128(_mm_xor_si128(now, before), m), _mm_setzero_si128());
            // movemask fills 16 bits and the inversion also sets the 16 above them; without the
            // 0xFFFF those would spill into the next quarter of the word.
            bits |= uint64_t{~static_cast<uint32_t>(_mm_movemask_epi8(same)) & 0xFFFFu} << (16 * q);
        }
        masks[b] = bits;
    }
}

// The kernels of changed_blocks: samples[-1] is there, the blocks are
// numbered from `first`, and `differ` gathers the OR of the differences.

__attribute__((target("avx2"))) size_t changed_blocks_avx2(const uint8_t* samples, size_t blocks,
                                                           uint8_t mask, unsigned channels,
                                                           uint32_t first, uint32_t* changed,
                                                           uint64_t* planes, unsigned& differ) {
    const __m256i m = _mm256_set1_epi8(static_cast<char>(mask));
    // The shift that brings each channel's bit to the top of its byte.
    __m128i shifts[8];
    unsigned count = 0;
    // Clearing the lowest set bit visits the channels upwards, which fixes the order of the
    // planes. Channels 0b0101 give the shifts 7 and 5. The mask comes from a uint8_t, so eight
    // entries are enough.
    for (unsigned c = channels; c != 0; c &= c - 1)
        shifts[count++] = _mm_cvtsi32_si128(7 - __builtin_ctz(c));
    __m256i any = _mm256_setzero_si256();
    size_t n = 0;
    for (size_t b = 0; b < blocks; ++b) {
        const uint8_t* at = samples + b * CHANGE_BLOCK;
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
        const __m256i low_before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at - 1));
        const __m256i high_before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 31));
        // The two halves can be merged because what counts here is which lines changed, not where
        // in the block.
        const __m256i d = _mm256_and_si256(
            _mm256_or_si256(_mm256_xor_si256(low, low_before), _mm256_xor_si256(high, high_before)),
            m);
        // A quiet block writes neither a number nor planes, so the output stays packed and the
        // planes of changed[i] start at i * count.
        if (_mm256_testz_si256(d, d)) continue;
        any = _mm256_or_si256(any, d);
        changed[n++] = first + static_cast<uint32_t>(b);
        for (unsigned i = 0; i < count; ++i) {
            // AVX2 has no shift for bytes, so 16-bit lanes are shifted. Bits pushed from the low
            // byte into the high one stay below its top bit, as the shift is at most 7, and
            // movemask reads top bits only. Channel 2 is shifted by 5, from bit 2 to bit 7.
            const uint32_t l =
                static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_sll_epi16(low, shifts[i])));
            const uint32_t h =
                static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_sll_epi16(high, shifts[i])));
            *planes++ = uint64_t{l} | uint64_t{h} << 32;
        }
    }
    // Folds the 32 bytes into one by ORing halves together: 32 to 16, then 8, 4, 2 and 1.
    __m128i x = _mm_or_si128(_mm256_castsi256_si128(any), _mm256_extracti128_si256(any, 1));
    x = _mm_or_si128(x, _mm_srli_si128(x, 8));
    x = _mm_or_si128(x, _mm_srli_si128(x, 4));
    x = _mm_or_si128(x, _mm_srli_si128(x, 2));
    x = _mm_or_si128(x, _mm_srli_si128(x, 1));
    // The bytes above the lowest hold partial ORs and are cut off. ORing into `differ` keeps what
    // the earlier call of the same pass found.
    differ |= static_cast<unsigned>(_mm_cvtsi128_si32(x)) & 0xFFu;
    return n;
}

// Must give the same numbers, planes and `differ` as the AVX2 kernel; it takes a block as four
// quarters of 16 samples, kept in q so that the planes need no second load.
size_t changed_blocks_sse2(const uint8_t* samples, size_t blocks, uint8_t mask, unsigned channels,
                           uint32_t first, uint32_t* changed, uint64_t* planes, unsigned& differ) {
    const __m128i m = _mm_set1_epi8(static_cast<char>(mask));
    __m128i shifts[8];
    unsigned count = 0;
    for (unsigned c = channels; c != 0; c &= c - 1)
        shifts[count++] = _mm_cvtsi32_si128(7 - __builtin_ctz(c));
    __m128i any = _mm_setzero_si128();
    size_t n = 0;
    for (size_t b = 0; b < blocks; ++b) {
        const uint8_t* at = samples + b * CHANGE_BLOCK;
        __m128i q[4];
        __m128i d = _mm_setzero_si128();
        for (int i = 0; i < 4; ++i) {
            q[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * i));
            const __m128i before =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * i - 1));
            d = _mm_or_si128(d, _mm_xor_si128(q[i], before));
        }
        d = _mm_and_si128(d, m);
        // SSE2 has no test of a whole register for zero, so the bytes are compared with zero:
        // 0xFFFF means all 16 are zero and the block is quiet.
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(d, _mm_setzero_si128())) == 0xFFFF) continue;
        any = _mm_or_si128(any, d);
        changed[n++] = first + static_cast<uint32_t>(b);
        for (unsigned c = 0; c < count; ++c) {
            uint64_t bits = 0;
            for (int i = 0; i < 4; ++i)
                bits |= uint64_t{static_cast<uint16_t>(
                            _mm_movemask_epi8(_mm_sll_epi16(q[i], shifts[c])))}
                        << (16 * i);
            *planes++ = bits;
        }
    }
    any = _mm_or_si128(any, _mm_srli_si128(any, 8));
    any = _mm_or_si128(any, _mm_srli_si128(any, 4));
    any = _mm_or_si128(any, _mm_srli_si128(any, 2));
    any = _mm_or_si128(any, _mm_srli_si128(any, 1));
    differ |= static_cast<unsigned>(_mm_cvtsi128_si32(any)) & 0xFFu;
    return n;
}

// Asked once, before main: the processor's features are read first, as a
// constructor may run before the runtime's own.
const bool HAS_AVX2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

}  // namespace

// AMD's processors before Zen 3 have PEXT in microcode, far slower than the
// plain loop: there it is taken only with AVX-512's company.
const bool FAST_BIT_OPS = [] {
#if defined(__x86_64__)
    __builtin_cpu_init();
    // One flag guards PEXT, PDEP and POPCNT in the header, so BMI2 and POPCNT must both be
    // present.
    return __builtin_cpu_supports("bmi2") != 0 && __builtin_cpu_supports("popcnt") != 0 &&
           (!__builtin_cpu_is("amd") || __builtin_cpu_supports("avx512f") != 0);
#else
    return false;
#endif
}();

void change_masks_plain(const uint8_t* samples, size_t blocks, uint8_t mask, uint64_t* masks) {
    for (size_t b = 0; b < blocks; ++b) {
        const uint8_t* at = samples + b * CHANGE_BLOCK;
        uint64_t bits = 0;
        // The signed cast makes k = 0 read at[-1]. With 1 as the sample before, samples 1, 3, 3
        // and mask 2, only k = 1 differs, which sets the value 2 in the word.
        for (size_t k = 0; k < CHANGE_BLOCK; ++k)
            bits |= uint64_t{((at[k] ^ at[static_cast<ptrdiff_t>(k) - 1]) & mask) != 0} << k;
        masks[b] = bits;
    }
}

namespace {

size_t changed_blocks_by_sample(const uint8_t* samples, size_t blocks, uint8_t mask,
                                unsigned channels, uint32_t first, uint32_t* changed,
                                uint64_t* planes, unsigned& differ) {
    const size_t per_block = static_cast<size_t>(__builtin_popcount(channels));
    size_t n = 0;
    for (size_t b = 0; b < blocks; ++b) {
        const uint8_t* at = samples + b * CHANGE_BLOCK;
        unsigned d = 0;
        // The differences are gathered unmasked and masked once afterwards, which leaves the same
        // bits as masking each.
        for (size_t k = 0; k < CHANGE_BLOCK; ++k) d |= (at[k] ^ at[static_cast<ptrdiff_t>(k) - 1]);
        d &= mask;
        if (d == 0) continue;
        differ |= d;
        changed[n] = first + static_cast<uint32_t>(b);
        // Indexing by n, not b, gives the packed layout that the SIMD kernels get from their
        // advancing pointer.
        bit_planes_part(at, CHANGE_BLOCK, static_cast<uint8_t>(channels), planes + n * per_block);
        ++n;
    }
    return n;
}

using ChangedBlocksKernel = size_t (*)(const uint8_t*, size_t, uint8_t, unsigned, uint32_t,
                                       uint32_t*, uint64_t*, unsigned&);

// The first block against `before`, from a copy that has it in front, then
// the rest in place.
size_t changed_blocks_with(ChangedBlocksKernel kernel, const uint8_t* samples, uint8_t before,
                           size_t blocks, uint8_t mask, uint8_t channels, uint32_t* changed,
                           uint64_t* planes, uint8_t& differ) {
    // Starts at zero because the kernels only OR into it; with no blocks `differ` is therefore 0.
    unsigned d = 0;
    size_t n = 0;
    if (blocks != 0) {
        // The kernels read the byte in front of their first sample, which the caller need not have
        // in its buffer, so the first block is copied behind `before`.
        uint8_t head[1 + CHANGE_BLOCK];
        head[0] = before;
        std::memcpy(head + 1, samples, CHANGE_BLOCK);
        n = kernel(head + 1, 1, mask, channels, 0, changed, planes, d);
        const size_t per_block = static_cast<size_t>(__builtin_popcount(channels));
        // The remaining blocks find their predecessor in place, the last sample of block 0.
        // Numbering goes on from 1, and the output follows what the first call wrote: with
        // channels 0b101 and block 0 changed, planes continue at index 2. For a single block this
        // call gets zero blocks and adds nothing.
        n += kernel(samples + CHANGE_BLOCK, blocks - 1, mask, channels, 1, changed + n,
                    planes + n * per_block, d);
    }
    differ = static_cast<uint8_t>(d);
    return n;
}

}  // namespace

size_t changed_blocks_plain(const uint8_t* samples, uint8_t before, size_t blocks, uint8_t mask,
                            uint8_t channels, uint32_t* changed, uint64_t* planes,
                            uint8_t& differ) {
    return changed_blocks_with(changed_blocks_by_sample, samples, before, blocks, mask, channels,
                               changed, planes, differ);
}

size_t changed_blocks(const uint8_t* samples, uint8_t before, size_t blocks, uint8_t mask,
                      uint8_t channels, uint32_t* changed, uint64_t* planes, uint8_t& differ) {
#if defined(__x86_64__)
    return changed_blocks_with(HAS_AVX2 ? changed_blocks_avx2 : changed_blocks_sse2, samples,
                               before, blocks, mask, channels, changed, planes, differ);
#else
    return changed_blocks_plain(samples, before, blocks, mask, channels, changed, planes, differ);
#endif
}

void bit_planes_part(const uint8_t* samples, size_t count, uint8_t channels, uint64_t* planes) {
    for (unsigned m = channels; m != 0; m &= m - 1) {
        const unsigned c = static_cast<unsigned>(__builtin_ctz(m));
        uint64_t bits = 0;
        // The second bound keeps the shift below 64, so samples past the first 64 are ignored.
        for (size_t k = 0; k < count && k < CHANGE_BLOCK; ++k)
            bits |= uint64_t{(samples[k] >> c) & 1u} << k;
        *planes++ = bits;
    }
}

// Takes the set bits of the mask from the lowest up and gives each the next place in the result:
// value 0b1010 under mask 0b1100 picks bits 2 and 3, which are 0 and 1, and returns 0b10. An empty
// mask gives 0.
uint64_t extract_bits_plain(uint64_t value, uint64_t mask) {
    uint64_t bits = 0;
    for (unsigned k = 0; mask != 0; mask &= mask - 1, ++k)
        bits |= ((value >> __builtin_ctzll(mask)) & 1) << k;
    return bits;
}

// Unlike changed_blocks this takes no `before`, so samples[-1] must be readable by the caller's
// arrangement, whichever variant runs.
void change_masks(const uint8_t* samples, size_t blocks, uint8_t mask, uint64_t* masks) {
#if defined(__x86_64__)
    if (HAS_AVX2) {
        change_masks_avx2(samples, blocks, mask, masks);
    } else {
        change_masks_sse2(samples, blocks, mask, masks);
    }
#else
    change_masks_plain(samples, blocks, mask, masks);
#endif
}

}  // namespace core
