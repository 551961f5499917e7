// kvtool's commands beside the cost of reading the same file, each a whole
// process run as a user runs it (wall time, the best of the iterations, the
// file in the page cache), in one run as ratios:
//   decode of dense I2C (a bit every 4, 10 and 20 samples), plain and with
//   --samples, beside `cat FILE >/dev/null`;
//   decode of sparse I2C (the sim:i2c scene) beside a bare program that reads
//   the file and counts its changes with SIMD (bare/count_changes.cpp,
//   -O3 -march=native) and beside cat;
//   info of both beside cat;
//   decode of dense 1-Wire (slots back to back, standard and overdrive
//   speed) beside cat;
//   a .sr session to raw beside sigrok-cli doing the same.
// 10^7 samples each. Each kvtool command is timed with `kvtool --version`
// beside it, whose start-up (the shared libraries it loads) it has too:
// work_ms is its time less that, the work alone. LA_KVTOOL=PATH runs another
// build of kvtool beside this one in the same iterations (other_ms,
// other_work_ms, per_other: this build's time over that one's), so the
// figures before a change and after it come from one run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "side_by_side.h"
#include "tests/support/scene_samples.h"

namespace {

namespace fs = std::filesystem;
using bench_tools::installed;
using bench_tools::KVTOOL;
using bench_tools::run;
using bench_tools::side_by_side;

constexpr size_t SAMPLES = 10000000;

fs::path bench_file(const std::string& name) {
    return fs::temp_directory_path() / ("kalvero-bench-" + name);
}

void write_file(const fs::path& f, const std::vector<uint8_t>& s) {
    std::ofstream(f, std::ios::binary)
        .write(reinterpret_cast<const char*>(s.data()), static_cast<std::streamsize>(s.size()));
}

// Busy I2C: START, 16 bytes of random values, STOP, over and over; a bit is
// SCL low with SDA set up (`half` samples) and SCL high (`half`). 2: as dense
// as a decoder can follow; 5: a 100 kHz bus sampled at 1 MHz.
fs::path dense_i2c(int half = 2) {
    const fs::path f =
        bench_file("dense-i2c-" + std::to_string(half) + "-" + std::to_string(SAMPLES) + ".bin");
    if (fs::exists(f) && fs::file_size(f) == SAMPLES) return f;
    constexpr uint8_t SCL = 1, SDA = 2;
    std::vector<uint8_t> s;
    s.reserve(SAMPLES + 1024);
    uint32_t random = 12345;
    const auto put = [&](uint8_t v, int n) { s.insert(s.end(), static_cast<size_t>(n), v); };
    while (s.size() < SAMPLES) {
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
    s.resize(SAMPLES);
    write_file(f, s);
    return f;
}

// The I2C scene sampled at 1 MHz: a change every hundred samples or so.
fs::path sparse_i2c() {
    const fs::path f = bench_file("i2c-" + std::to_string(SAMPLES) + ".bin");
    if (fs::exists(f) && fs::file_size(f) == SAMPLES) return f;
    std::string error;
    write_file(f, test_support::scene_samples("i2c", SAMPLES, error));
    return f;
}

// Busy 1-Wire at 1 MHz, slots back to back: a reset and presence, Match ROM
// with a thermometer's code, Read Scratchpad and nine random bytes with
// their CRC; then a reset, Overdrive Skip ROM and sixteen random bytes at
// overdrive speed and an overdrive reset; over and over. A standard slot is
// 65 us (a 1: 6 low; a 0: 60 low), an overdrive slot 10 us (1 and 7 low).
fs::path dense_onewire() {
    const fs::path f = bench_file("dense-1wire-" + std::to_string(SAMPLES) + ".bin");
    if (fs::exists(f) && fs::file_size(f) == SAMPLES) return f;
    std::vector<uint8_t> s;
    s.reserve(SAMPLES + 4096);
    const auto put = [&](uint8_t v, unsigned n) { s.insert(s.end(), n, v); };
    const auto byte = [&](unsigned value, bool overdrive) {
        for (int b = 0; b < 8; ++b) {
            const bool one = (value >> b) & 1;
            const unsigned low = overdrive ? (one ? 1 : 7) : (one ? 6 : 60);
            put(0, low);
            put(1, (overdrive ? 10 : 65) - low);
        }
    };
    // Dallas/Maxim CRC-8, least significant bit first.
    const auto crc8 = [](const uint8_t* bytes, size_t count) {
        uint8_t crc = 0;
        for (size_t i = 0; i < count; ++i)
            for (int b = 0, v = bytes[i]; b < 8; ++b, v >>= 1)
                crc = static_cast<uint8_t>((crc >> 1) ^ (((crc ^ v) & 1) ? 0x8C : 0));
        return crc;
    };
    constexpr uint8_t ROM[8] = {0x28, 0x9B, 0xCF, 0xC8, 0x00, 0x00, 0x00, 0x3F};
    uint32_t random = 12345;
    const auto next = [&] {
        random = random * 1103515245u + 12345u;
        return (random >> 16) & 0xFF;
    };
    put(1, 100);
    while (s.size() < SAMPLES) {
        put(0, 500), put(1, 30), put(0, 120), put(1, 350);  // reset, presence
        byte(0x55, false);
        for (uint8_t b : ROM) byte(b, false);
        byte(0xBE, false);
        uint8_t pad[9];
        for (int i = 0; i < 8; ++i) pad[i] = static_cast<uint8_t>(next());
        pad[8] = crc8(pad, 8);
        for (uint8_t b : pad) byte(b, false);
        put(0, 500), put(1, 30), put(0, 120), put(1, 350);
        byte(0x3C, false);
        for (int i = 0; i < 16; ++i) byte(next(), true);
        put(0, 60), put(1, 5), put(0, 12), put(1, 40);  // overdrive reset, presence
        byte(0xCC, true);
        for (int i = 0; i < 16; ++i) byte(next(), true);
    }
    s.resize(SAMPLES);
    write_file(f, s);
    return f;
}

// arg 0: samples of each half of a bit.
void BM_DecodeDenseI2c_BesideCat(benchmark::State& state) {
    const std::string f = dense_i2c(static_cast<int>(state.range(0))).string();
    state.SetLabel(std::to_string(2 * state.range(0)) + " samples a bit");
    side_by_side(state, {KVTOOL, "decode", "-p", "i2c", f}, {"cat", f}, "cat");
}

// Each line with the sample where its event starts.
void BM_DecodeDenseI2cNumbered_BesideCat(benchmark::State& state) {
    const std::string f = dense_i2c(static_cast<int>(state.range(0))).string();
    state.SetLabel(std::to_string(2 * state.range(0)) + " samples a bit");
    side_by_side(state, {KVTOOL, "decode", "--samples", "-p", "i2c", f}, {"cat", f}, "cat");
}

// The 1-Wire log at the capture's rate (a raw file has none: --rate).
void BM_DecodeDenseOneWire_BesideCat(benchmark::State& state) {
    const std::string f = dense_onewire().string();
    side_by_side(state, {KVTOOL, "decode", "-p", "1wire", "--rate", "1000000", f}, {"cat", f},
                 "cat");
}

void BM_DecodeSparseI2c_BesideCountChanges(benchmark::State& state) {
    const std::string f = sparse_i2c().string();
    side_by_side(state, {KVTOOL, "decode", "-p", "i2c", f}, {COUNT_CHANGES_PROGRAM, f},
                 "count_changes");
}

void BM_DecodeSparseI2c_BesideCat(benchmark::State& state) {
    const std::string f = sparse_i2c().string();
    side_by_side(state, {KVTOOL, "decode", "-p", "i2c", f}, {"cat", f}, "cat");
}

void BM_CountChanges_BesideCat(benchmark::State& state) {
    const std::string f = (state.range(0) ? dense_i2c() : sparse_i2c()).string();
    state.SetLabel(state.range(0) ? "dense" : "sparse");
    side_by_side(state, {COUNT_CHANGES_PROGRAM, f}, {"cat", f}, "cat");
}

// arg 0: sparse, 1: dense.
void BM_Info_BesideCat(benchmark::State& state) {
    const std::string f = (state.range(0) ? dense_i2c() : sparse_i2c()).string();
    state.SetLabel(state.range(0) ? "dense" : "sparse");
    side_by_side(state, {KVTOOL, "info", f}, {"cat", f}, "cat");
}

// A session of arg 0's capture (0: sparse, 1: dense) to raw.
void BM_SrToRaw_BesideSigrokCli(benchmark::State& state) {
    if (!installed("sigrok-cli")) {
        state.SkipWithError("sigrok-cli is not installed");
        return;
    }
    const fs::path in = state.range(0) ? dense_i2c() : sparse_i2c();
    const fs::path sr =
        bench_file(std::string("speed-") + (state.range(0) ? "dense" : "sparse") + ".sr");
    if (run({KVTOOL, "convert", "--rate", "1000000", in.string(), sr.string()}) < 0) {
        state.SkipWithError("kvtool could not write the session");
        return;
    }
    state.SetLabel(state.range(0) ? "dense" : "sparse");
    const fs::path ours = bench_file("speed-ours.bin"), theirs = bench_file("speed-theirs.bin");
    side_by_side(state, {KVTOOL, "convert", sr.string(), ours.string()},
                 {"sigrok-cli", "-i", sr.string(), "-O", "binary", "-o", theirs.string()},
                 "sigrok_cli");
    fs::remove(ours);
    fs::remove(theirs);
    fs::remove(sr);
}

BENCHMARK(BM_DecodeDenseI2c_BesideCat)
    ->Arg(2)
    ->Arg(5)
    ->Arg(10)
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeDenseI2cNumbered_BesideCat)
    ->Arg(2)
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeDenseOneWire_BesideCat)
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeSparseI2c_BesideCountChanges)
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeSparseI2c_BesideCat)
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountChanges_BesideCat)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Info_BesideCat)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SrToRaw_BesideSigrokCli)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
