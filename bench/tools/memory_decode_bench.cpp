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

#include "dense_memories.h"
#include "side_by_side.h"

namespace {

namespace fs = std::filesystem;
using bench_tools::KVTOOL;
using bench_tools::side_by_side;

constexpr size_t SAMPLES = 100000000;

using bench_tools::Draw;

fs::path dense_file(const std::string& name, const std::function<void(Draw&)>& packet) {
    return bench_tools::dense_memory_file("dense-" + name, SAMPLES, packet);
}

void microwire_packet(Draw& d) {
    bench_tools::microwire_packet(d, 6);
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
