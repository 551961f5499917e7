// The yardstick of kvtool render --width: a bare program that reads a raw
// capture and makes the pixel columns of a zoomed-out picture of all of it,
// `width` columns, each the floor or the ceiling of the samples / width (as
// render splits them): for each column the channels that changed in it
// (from the sample before its first) and the level at its end, by the OR
// and AND of its samples, and nothing else: no picture, no PNG. Built -O3
// -march=native; what a whole-capture overview costs at least.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: column_levels FILE WIDTH\n");
        return 2;
    }
    const int fd = ::open(argv[1], O_RDONLY);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    const uint64_t total = static_cast<uint64_t>(info.st_size);
    const uint64_t width = std::strtoull(argv[2], nullptr, 10);
    const uint64_t columns = total < width ? total : width;
    if (columns == 0) return 0;
    const auto end_of = [&](uint64_t column) {
        const uint64_t n = column + 1;
        return n * (total / columns) + n * (total % columns) / columns;
    };
    std::vector<uint8_t> buffer(1 << 20);
    uint64_t seen = 0, column = 0, column_end = end_of(0), changed_columns = 0;
    uint8_t previous = 0, any = 0, all = 0xFF, levels = 0;
    bool first = true;
    ssize_t n;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) {
        const uint8_t* s = buffer.data();
        size_t i = 0;
        if (first) {
            previous = s[0];
            first = false;
        }
        while (i < static_cast<size_t>(n)) {
            const uint64_t room = column_end - seen;
            const size_t run = static_cast<size_t>(
                room < static_cast<uint64_t>(n) - i ? room : static_cast<uint64_t>(n) - i);
            for (size_t k = 0; k < run; ++k) {
                any = static_cast<uint8_t>(any | s[i + k]);
                all = static_cast<uint8_t>(all & s[i + k]);
            }
            i += run;
            seen += run;
            if (seen == column_end) {
                const uint8_t changed = static_cast<uint8_t>((any | previous) ^ (all & previous));
                previous = s[i - 1];
                changed_columns += changed != 0;
                levels ^= previous;
                any = 0;
                all = 0xFF;
                if (++column < columns) column_end = end_of(column);
            }
        }
    }
    ::close(fd);
    if (n < 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::printf("%llu %u\n", static_cast<unsigned long long>(changed_columns), levels);
    return 0;
}
