// kvtool decode of a big part of each EEPROM family on dense traffic, beside
// sigrok-cli decoding the same file and beside a bare change scan of it
// (count_changes), each a whole process (side_by_side.h): 10^7 samples, the
// clock as fast as a decoder can follow (two samples a phase).
//   24C256: page writes and random reads with two address bytes
//   (sigrok: i2c,eeprom24xx:chip=onsemi_cat24c256);
//   93C66: READs of four words and WRITEs with eight address bits
//   (sigrok: microwire,eeprom93xx:addresssize=8).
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

constexpr size_t SAMPLES = 10000000;

using bench_tools::Draw;

fs::path dense_file(const std::string& name, const std::function<void(Draw&)>& packet,
                    uint8_t idle) {
    return bench_tools::dense_memory_file("parts-" + name, SAMPLES, packet, 4321, idle, 8);
}

void i2c_24c256_packet(Draw& d) {
    constexpr uint8_t SCL = 1, SDA = 2;
    const auto bit = [&](bool level) {
        d.set(SCL, false);
        d.put(1);
        d.set(SDA, level);
        d.put(1);
        d.set(SCL, true);
        d.put(2);
    };
    const auto byte = [&](unsigned value, bool ack) {
        for (int b = 7; b >= 0; --b) bit((value >> b) & 1);
        bit(!ack);
    };
    const auto start = [&] {
        if ((d.v & (SCL | SDA)) != (SCL | SDA)) {
            d.set(SCL, false);
            d.put(1);
            d.set(SDA, true);
            d.put(1);
            d.set(SCL, true);
            d.put(1);
        }
        d.set(SDA, false);
        d.put(1);
    };
    const unsigned at = d.next(32768) & ~7u;
    start();
    byte(0xA0, true);
    byte(at >> 8, true);
    byte(at & 0xFF, true);
    const unsigned n = 1 + d.next(8);
    if (d.next(2) == 0) {
        for (unsigned i = 0; i < n; ++i) byte(d.next(256), true);
    } else {
        start();
        byte(0xA1, true);
        for (unsigned i = 0; i < n; ++i) byte(d.next(256), i + 1 < n);
    }
    d.set(SCL, false);
    d.put(1);
    d.set(SDA, false);
    d.put(1);
    d.set(SCL, true);
    d.put(1);
    d.set(SDA, true);
    d.put(2);
}

void microwire_93c66_packet(Draw& d) {
    bench_tools::microwire_packet(d, 8);
}

const std::vector<std::string> SIGROK = {"sigrok-cli", "-I",
                                         "binary:numchannels=4:samplerate=1000000", "-i"};

std::vector<std::string> sigrok(const std::string& file, const std::string& decoders,
                                const std::string& annotations) {
    std::vector<std::string> argv = SIGROK;
    argv.insert(argv.end(), {file, "-P", decoders, "-A", annotations});
    return argv;
}

void BM_Decode24c256_BesideSigrok(benchmark::State& state) {
    const std::string f = dense_file("24c256", i2c_24c256_packet, 3).string();
    side_by_side(state, {KVTOOL, "decode", "-p", "24c02", "--part", "24c256", f},
                 sigrok(f, "i2c:scl=0:sda=1,eeprom24xx:chip=onsemi_cat24c256", "eeprom24xx"),
                 "sigrok");
}
void BM_Decode24c256_BesideChangeScan(benchmark::State& state) {
    const std::string f = dense_file("24c256", i2c_24c256_packet, 3).string();
    side_by_side(state, {KVTOOL, "decode", "-p", "24c02", "--part", "24c256", f},
                 {COUNT_CHANGES_PROGRAM, f}, "scan");
}
void BM_Decode93c66_BesideSigrok(benchmark::State& state) {
    const std::string f = dense_file("93c66", microwire_93c66_packet, 8).string();
    side_by_side(state, {KVTOOL, "decode", "-p", "93c46", "--part", "93c66", f},
                 sigrok(f, "microwire:cs=0:sk=1:si=2:so=3,eeprom93xx:addresssize=8:wordsize=16",
                        "eeprom93xx"),
                 "sigrok");
}
void BM_Decode93c66_BesideChangeScan(benchmark::State& state) {
    const std::string f = dense_file("93c66", microwire_93c66_packet, 8).string();
    side_by_side(state, {KVTOOL, "decode", "-p", "93c46", "--part", "93c66", f},
                 {COUNT_CHANGES_PROGRAM, f}, "scan");
}

// sigrok-cli takes tens of seconds on each: a few runs.
BENCHMARK(BM_Decode24c256_BesideSigrok)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode24c256_BesideChangeScan)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode93c66_BesideSigrok)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode93c66_BesideChangeScan)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

}  // namespace
