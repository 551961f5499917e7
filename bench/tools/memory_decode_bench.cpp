// kvtool decode of the Microwire, SDA2506 and CXK101X memories on dense
// traffic beside `cat FILE >/dev/null`, each a whole process (see
// side_by_side.h; LA_KVTOOL=PATH runs another build beside this one): 10^8
// samples, the clock as fast as a decoder can follow (two samples a phase).
//   93C46: READs of four words, WRITEs and EWENs, CS low for two samples
//   between packets; SDA2506: reads (command, CE fall, the byte) and writes;
//   CXK101X: enable periods of 24 to 88 bits.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "side_by_side.h"

namespace {

namespace fs = std::filesystem;
using bench_tools::KVTOOL;
using bench_tools::side_by_side;

constexpr size_t SAMPLES = 100000000;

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

// Made once, kept in the temporary folder under a name that says what it holds.
fs::path dense_file(const std::string& name, const std::function<void(Draw&)>& packet) {
    const fs::path f = fs::temp_directory_path() /
                       ("kalvero-bench-dense-" + name + "-" + std::to_string(SAMPLES) + ".bin");
    if (fs::exists(f) && fs::file_size(f) == SAMPLES) return f;
    Draw d;
    d.s.reserve(SAMPLES + 4096);
    while (d.s.size() < SAMPLES) packet(d);
    d.s.resize(SAMPLES);
    std::ofstream(f, std::ios::binary)
        .write(reinterpret_cast<const char*>(d.s.data()), static_cast<std::streamsize>(SAMPLES));
    return f;
}

void microwire_packet(Draw& d) {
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
    const unsigned address = opcode == 0 ? 0x30 : d.next(64);
    d.set(CS, true);
    d.put(2);
    clock(true, -1);
    clock(opcode & 2, -1);
    clock(opcode & 1, -1);
    for (int b = 5; b >= 0; --b) clock((address >> b) & 1, b == 0 && opcode == 2 ? 0 : -1);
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

void sda2506_packet(Draw& d) {
    constexpr uint8_t CLK = 1, DATA = 2, CE = 4;
    // Least significant first: a read A0-A6 and 0, a write D0-D7, A0-A6 and 1.
    const bool read = d.next(4) != 0;
    const unsigned command = read ? d.next(128) : d.next(256) | d.next(128) << 8 | 0x8000;
    const int count = read ? 8 : 16;
    d.set(CE, true);
    d.put(2);
    for (int b = 0; b < count; ++b) {
        d.set(CLK, false);
        d.set(DATA, (command >> b) & 1);
        d.put(2);
        d.set(CLK, true);
        d.put(2);
    }
    d.set(CLK, false);
    d.set(DATA, false);
    d.put(2);
    d.set(CE, false);
    d.put(2);
    if (!read) return;
    const unsigned value = d.next(256);
    for (int b = 0; b < 8; ++b) {
        d.set(CLK, true);
        d.put(2);
        d.set(CLK, false);
        d.put(1);
        d.set(DATA, (value >> b) & 1);
        d.put(1);
    }
    d.set(DATA, false);
    d.put(2);
}

void cxk101x_packet(Draw& d) {
    constexpr uint8_t CLK = 1, DATA = 2, EN = 4;
    const unsigned bits = 24 + d.next(65);
    d.set(EN, true);
    d.put(2);
    for (unsigned b = 0; b < bits; ++b) {
        d.set(CLK, false);
        d.set(DATA, d.next(2) != 0);
        d.put(2);
        d.set(CLK, true);
        d.put(2);
    }
    d.set(CLK, false);
    d.put(2);
    d.set(EN, false);
    d.put(2);
}

void BM_DecodeDenseMicrowire_BesideCat(benchmark::State& state) {
    const std::string f = dense_file("93c46", microwire_packet).string();
    side_by_side(state, {KVTOOL, "decode", "-p", "93c46", f}, {"cat", f}, "cat");
}

void BM_DecodeDenseSda2506_BesideCat(benchmark::State& state) {
    const std::string f = dense_file("sda2506", sda2506_packet).string();
    side_by_side(state, {KVTOOL, "decode", "-p", "sda2506", f}, {"cat", f}, "cat");
}

void BM_DecodeDenseCxk101x_BesideCat(benchmark::State& state) {
    const std::string f = dense_file("cxk101x", cxk101x_packet).string();
    side_by_side(state, {KVTOOL, "decode", "-p", "cxk101x", f}, {"cat", f}, "cat");
}

BENCHMARK(BM_DecodeDenseMicrowire_BesideCat)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeDenseSda2506_BesideCat)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeDenseCxk101x_BesideCat)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

}  // namespace
