#include "core/sample_scan.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace core {

namespace {

constexpr uint64_t LANES = 0x0101010101010101ull;

// The tail of a run shorter than a word, a byte at a time.
size_t next_change_bytes(const uint8_t* samples, size_t from, size_t count, uint8_t level,
                         uint8_t mask) {
    while (from < count && (samples[from] & mask) == level) ++from;
    return from;
}

#if defined(__x86_64__)

// The samples of 32 from `at` under `m` that are not `l`, a bit each.
__attribute__((target("avx2"))) inline uint32_t differ_avx2(const uint8_t* at, __m256i m,
                                                            __m256i l) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    return ~static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(v, m), l)));
}

// 64 samples a step: two loads, two ANDs, two compares and one test.
__attribute__((target("avx2"))) size_t next_change_avx2(const uint8_t* samples, size_t from,
                                                        size_t count, uint8_t level, uint8_t mask) {
    const __m256i m = _mm256_set1_epi8(static_cast<char>(mask));
    const __m256i l = _mm256_set1_epi8(static_cast<char>(level));
    for (; from + 64 <= count; from += 64) {
        const uint32_t a = differ_avx2(samples + from, m, l);
        const uint32_t b = differ_avx2(samples + from + 32, m, l);
        if ((a | b) == 0) continue;
        return a != 0 ? from + static_cast<size_t>(std::countr_zero(a))
                      : from + 32 + static_cast<size_t>(std::countr_zero(b));
    }
    for (; from + 32 <= count; from += 32) {
        const uint32_t a = differ_avx2(samples + from, m, l);
        if (a != 0) return from + static_cast<size_t>(std::countr_zero(a));
    }
    return next_change_bytes(samples, from, count, level, mask);
}

// SSE2, which every x86-64 has: 16 samples a compare.
size_t next_change_sse2(const uint8_t* samples, size_t from, size_t count, uint8_t level,
                        uint8_t mask) {
    const __m128i m = _mm_set1_epi8(static_cast<char>(mask));
    const __m128i l = _mm_set1_epi8(static_cast<char>(level));
    for (; from + 16 <= count; from += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + from));
        const uint32_t same =
            static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, m), l)));
        if (same != 0xFFFF) return from + static_cast<size_t>(std::countr_zero(~same & 0xFFFF));
    }
    return next_change_bytes(samples, from, count, level, mask);
}

// Asked once, before main: the processor's features are read first, as a
// constructor may run before the runtime's own.
const bool HAS_AVX2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

#endif

}  // namespace

size_t next_change_words(const uint8_t* samples, size_t from, size_t count, uint8_t level,
                         uint8_t mask) {
    if constexpr (std::endian::native == std::endian::little) {
        const uint64_t pattern = LANES * level, lanes_mask = LANES * mask;
        for (; from + 8 <= count; from += 8) {
            uint64_t word;
            std::memcpy(&word, samples + from, sizeof word);
            const uint64_t differ = (word & lanes_mask) ^ pattern;
            if (differ != 0) return from + static_cast<size_t>(std::countr_zero(differ) / 8);
        }
    }
    return next_change_bytes(samples, from, count, level, mask);
}

size_t next_change_far(const uint8_t* samples, size_t from, size_t count, uint8_t level,
                       uint8_t mask) {
#if defined(__x86_64__)
    return HAS_AVX2 ? next_change_avx2(samples, from, count, level, mask)
                    : next_change_sse2(samples, from, count, level, mask);
#else
    return next_change_words(samples, from, count, level, mask);
#endif
}

}  // namespace core
