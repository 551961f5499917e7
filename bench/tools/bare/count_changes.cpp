// The yardstick of kvtool's reading: a bare program that reads a raw capture
// and counts the samples whose channels A-D differ from the sample before,
// 32 samples at a time, and nothing else. Built -O3 -march=native; what any
// reader of a file costs at least.
#include <fcntl.h>
#include <immintrin.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: count_changes FILE\n");
        return 2;
    }
    const int fd = ::open(argv[1], O_RDONLY);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<uint8_t> buffer(1 << 20);
    uint64_t changes = 0;
    int previous = -1;
    ssize_t n;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) {
        const uint8_t* s = buffer.data();
        const size_t count = static_cast<size_t>(n);
        size_t i = 0;
        if (previous >= 0 && (s[0] & 0x0F) != previous) ++changes;
#ifdef __AVX2__
        const __m256i mask = _mm256_set1_epi8(0x0F);
        for (i = 1; i + 32 <= count; i += 32) {
            const __m256i a =
                _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)), mask);
            const __m256i b = _mm256_and_si256(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i - 1)), mask);
            const unsigned same =
                static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, b)));
            changes += static_cast<unsigned>(__builtin_popcount(~same));
        }
#else
        i = 1;
#endif
        for (; i < count; ++i) changes += (s[i] & 0x0F) != (s[i - 1] & 0x0F);
        previous = s[count - 1] & 0x0F;
    }
    ::close(fd);
    if (n < 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::printf("%llu\n", static_cast<unsigned long long>(changes));
    return 0;
}
