#include "core/sample_scan.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace core {

namespace {

#if defined(__x86_64__)

// 32 samples against the 32 before each: a bit for each that differs.
__attribute__((target("avx2"))) inline uint32_t differ_avx2(const uint8_t* at, __m256i mask) {
    const __m256i now = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at - 1));
    const __m256i same = _mm256_cmpeq_epi8(_mm256_and_si256(_mm256_xor_si256(now, before), mask),
                                           _mm256_setzero_si256());
    return ~static_cast<uint32_t>(_mm256_movemask_epi8(same));
}

__attribute__((target("avx2"))) void change_masks_avx2(const uint8_t* samples, size_t blocks,
                                                       uint8_t mask, uint64_t* masks) {
    const __m256i m = _mm256_set1_epi8(static_cast<char>(mask));
    for (size_t b = 0; b < blocks; ++b) {
        const uint8_t* at = samples + b * CHANGE_BLOCK;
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
            bits |= uint64_t{~static_cast<uint32_t>(_mm_movemask_epi8(same)) & 0xFFFFu} << (16 * q);
        }
        masks[b] = bits;
    }
}

// Asked once, before main: the processor's features are read first, as a
// constructor may run before the runtime's own.
const bool HAS_AVX2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

#endif

}  // namespace

void change_masks_plain(const uint8_t* samples, size_t blocks, uint8_t mask, uint64_t* masks) {
    for (size_t b = 0; b < blocks; ++b) {
        const uint8_t* at = samples + b * CHANGE_BLOCK;
        uint64_t bits = 0;
        for (size_t k = 0; k < CHANGE_BLOCK; ++k)
            bits |= uint64_t{((at[k] ^ at[static_cast<ptrdiff_t>(k) - 1]) & mask) != 0} << k;
        masks[b] = bits;
    }
}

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
