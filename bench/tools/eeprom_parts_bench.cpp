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

#include "side_by_side.h"

namespace {

namespace fs = std::filesystem;
using bench_tools::KVTOOL;
using bench_tools::side_by_side;

constexpr size_t SAMPLES = 10000000;

struct Draw {
    std::vector<uint8_t> s;
    uint8_t v = 0;
    uint32_t random = 4321;
    void put(int n = 1) { s.insert(s.end(), static_cast<size_t>(n), v); }
    void set(uint8_t bit, bool level) { v = static_cast<uint8_t>(level ? v | bit : v & ~bit); }
    unsigned next(unsigned range) {
        random = random * 1103515245u + 12345u;
        return (random >> 16) % range;
    }
};

fs::path dense_file(const std::string& name, const std::function<void(Draw&)>& packet,
                    uint8_t idle) {
    const fs::path f = fs::temp_directory_path() /
                       ("kalvero-bench-parts-" + name + "-" + std::to_string(SAMPLES) + ".bin");
    if (fs::exists(f) && fs::file_size(f) == SAMPLES) return f;
    Draw d;
    d.v = idle;
    d.s.reserve(SAMPLES + 4096);
    d.put(8);
    while (d.s.size() < SAMPLES) packet(d);
    d.s.resize(SAMPLES);
    std::ofstream(f, std::ios::binary)
        .write(reinterpret_cast<const char*>(d.s.data()), static_cast<std::streamsize>(SAMPLES));
    return f;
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
    const unsigned address = opcode == 0 ? 0xC0 : d.next(256);
    d.set(CS, true);
    d.put(2);
    clock(true, -1);
    clock(opcode & 2, -1);
    clock(opcode & 1, -1);
    for (int b = 7; b >= 0; --b) clock((address >> b) & 1, b == 0 && opcode == 2 ? 0 : -1);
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
