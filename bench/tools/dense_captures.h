#pragma once
// The busy captures the whole-process benchmarks share, made once in the
// temporary folder and kept there between runs: I2C with a bit every few
// samples, and UART frames back to back on both lines.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace bench_tools {

inline std::filesystem::path bench_file(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("kalvero-bench-" + name);
}

inline void write_file(const std::filesystem::path& f, const std::vector<uint8_t>& s) {
    std::ofstream(f, std::ios::binary)
        .write(reinterpret_cast<const char*>(s.data()), static_cast<std::streamsize>(s.size()));
}

// Busy I2C: START, 16 bytes of random values, STOP, over and over; a bit is
// SCL low with SDA set up (`half` samples) and SCL high (`half`). 2: as dense
// as a decoder can follow; 5: a 100 kHz bus sampled at 1 MHz.
inline std::filesystem::path dense_i2c(size_t samples, int half = 2) {
    const std::filesystem::path f =
        bench_file("dense-i2c-" + std::to_string(half) + "-" + std::to_string(samples) + ".bin");
    if (std::filesystem::exists(f) && std::filesystem::file_size(f) == samples) return f;
    constexpr uint8_t SCL = 1, SDA = 2;
    std::vector<uint8_t> s;
    s.reserve(samples + 1024);
    uint32_t random = 12345;
    const auto put = [&](uint8_t v, int n) { s.insert(s.end(), static_cast<size_t>(n), v); };
    while (s.size() < samples) {
        put(SCL | SDA, 2);
        put(SCL, 2);  // START
        for (int byte = 0; byte < 16; ++byte) {
            random = random * 1103515245u + 12345u;
            const unsigned value = (random >> 16) & 0xFF;
            for (int b = 8; b >= 0; --b) {
                const uint8_t sda = b == 0 ? 0 : ((value >> (b - 1)) & 1 ? SDA : 0);
                const uint8_t before = static_cast<uint8_t>(s.back() & SDA);
                put(before, 1);
                put(sda, half - 1);
                put(static_cast<uint8_t>(SCL | sda), half);
            }
        }
        put(0, 1);
        put(SCL, 2);
        put(SCL | SDA, 2);  // STOP
    }
    s.resize(samples);
    write_file(f, s);
    return f;
}

// Busy UART, 8N1 with `bit` samples a bit: random bytes back to back on RX
// (A) and on TX (B), TX half a frame behind, so both lines change all the
// time. At 1 MHz and 8 samples a bit, 125000 baud.
inline std::filesystem::path dense_uart(size_t samples, int bit = 8) {
    const std::filesystem::path f =
        bench_file("dense-uart-" + std::to_string(bit) + "-" + std::to_string(samples) + ".bin");
    if (std::filesystem::exists(f) && std::filesystem::file_size(f) == samples) return f;
    // Each line's levels, a frame after another: start bit, 8 data bits from
    // the least significant, stop bit.
    const auto line = [&](uint32_t random, size_t lead) {
        std::vector<uint8_t> levels(lead, 1);
        levels.reserve(samples + 16 * static_cast<size_t>(bit));
        while (levels.size() < samples) {
            random = random * 1103515245u + 12345u;
            const unsigned value = (random >> 16) & 0xFF;
            const unsigned frame = (1u << 9) | (value << 1);  // stop, data, start (0)
            for (int b = 0; b < 10; ++b)
                levels.insert(levels.end(), static_cast<size_t>(bit),
                              static_cast<uint8_t>((frame >> b) & 1));
        }
        return levels;
    };
    const std::vector<uint8_t> rx = line(12345, 2 * static_cast<size_t>(bit)),
                               tx = line(54321, 7 * static_cast<size_t>(bit));
    std::vector<uint8_t> s(samples);
    for (size_t i = 0; i < samples; ++i) s[i] = static_cast<uint8_t>(rx[i] | (tx[i] << 1));
    write_file(f, s);
    return f;
}

}  // namespace bench_tools
