#pragma once
// What the memory benchmarks draw their dense captures with: a pen over the
// four lines with its own random numbers, a file made once and kept in the
// temporary folder, and the Microwire traffic both the 93C46 and the 93C66
// benches decode (READs of four words, WRITEs, EWEN), the clock two samples
// a phase.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dense_captures.h"

namespace bench_tools {

struct Draw {
    std::vector<uint8_t> s;
    uint8_t v = 0;
    uint32_t random = 12345;
    void put(int n = 1) { s.insert(s.end(), static_cast<size_t>(n), v); }
    void set(uint8_t bit, bool level) { v = static_cast<uint8_t>(level ? v | bit : v & ~bit); }
    unsigned next(unsigned range) {
        random = random * 1103515245u + 12345u;
        return (random >> 16) % range;
    }
};

// `samples` of `packet`s after `lead` samples of `idle`, drawn from `seed`,
// kept as kalvero-bench-NAME-SAMPLES.bin: made once, under a name that says
// what it holds.
inline std::filesystem::path dense_memory_file(const std::string& name, size_t samples,
                                               const std::function<void(Draw&)>& packet,
                                               uint32_t seed = 12345, uint8_t idle = 0,
                                               int lead = 0) {
    const std::filesystem::path f = bench_file(name + "-" + std::to_string(samples) + ".bin");
    if (std::filesystem::exists(f) && std::filesystem::file_size(f) == samples) return f;
    Draw d;
    d.random = seed;
    d.v = idle;
    d.s.reserve(samples + 4096);
    d.put(lead);
    while (d.s.size() < samples) packet(d);
    d.s.resize(samples);
    write_file(f, d.s);
    return f;
}

// A 93-series packet with `address_bits` (6 on a 93C46 in words, 8 on a
// 93C66): a READ of four words (DO's dummy 0, then the words), a WRITE of
// one, or EWEN; CS low for two samples between packets.
inline void microwire_packet(Draw& d, unsigned address_bits) {
    constexpr uint8_t CS = 1, SK = 2, DI = 4, DO = 8;
    const auto clock = [&](bool di, int drive) {
        d.set(SK, false);
        d.set(DI, di);
        d.put(2);
        d.set(SK, true);
        d.put(1);
        if (drive >= 0) d.set(DO, drive != 0);
        d.put(1);
    };
    const unsigned kind = d.next(8);
    const unsigned opcode = kind < 6 ? 2 : kind == 6 ? 1 : 0;
    // EWEN: opcode 00 and the address field's top two bits set.
    const unsigned address = opcode == 0 ? 3u << (address_bits - 2) : d.next(1u << address_bits);
    d.set(CS, true);
    d.put(2);
    clock(true, -1);
    clock(opcode & 2, -1);
    clock(opcode & 1, -1);
    for (int b = static_cast<int>(address_bits) - 1; b >= 0; --b)
        clock((address >> b) & 1, b == 0 && opcode == 2 ? 0 : -1);
    const unsigned words = opcode == 2 ? 4 : opcode == 1 ? 1 : 0;
    for (unsigned w = 0; w < words; ++w) {
        const unsigned word = d.next(65536);
        for (int b = 15; b >= 0; --b)
            clock(opcode == 1 && (word >> b) & 1,
                  opcode == 2 ? static_cast<int>((word >> b) & 1) : -1);
    }
    d.set(SK, false);
    d.set(DI, false);
    d.put(2);
    d.set(CS, false);
    d.set(DO, true);
    d.put(2);
}

}  // namespace bench_tools
