// kvtool's commands beside the cost of reading the same file, each a whole
// process run as a user runs it (wall time, the best of the iterations, the
// file in the page cache), in one run as ratios:
//   decode of dense I2C (a bit every 4, 10 and 20 samples), plain and with
//   --samples, beside `cat FILE >/dev/null`;
//   decode of dense SPI, of dense 25-series flash commands and of dense
//   24C02 random reads (a bit every 4 and 10 samples) beside cat;
//   decode of sparse I2C (the sim:i2c scene) beside a bare program that reads
//   the file and counts its changes with SIMD (bare/count_changes.cpp,
//   -O3 -march=native) and beside cat;
//   info of both beside cat;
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

#include "dense_captures.h"
#include "side_by_side.h"
#include "tests/support/scene_samples.h"

namespace {

namespace fs = std::filesystem;
using bench_tools::bench_file;
using bench_tools::installed;
using bench_tools::KVTOOL;
using bench_tools::run;
using bench_tools::side_by_side;
using bench_tools::write_file;

constexpr size_t SAMPLES = 10000000;

fs::path dense_i2c(int half = 2) {
    return bench_tools::dense_i2c(SAMPLES, half);
}

// Busy SPI in mode 0, a bit each `2 half` samples (SCK low with the data set
// up, then high): CS low, `bytes` bytes each way, CS high, over and over.
// `flash` makes each transfer a 25-series command: READ 03 of random data
// at a random address of the first 64 KiB, with a WREN, a page program and
// RDSR polls now and then. (Reads all over the part make the log's memory
// map, printed at its end, its larger part.)
fs::path dense_spi(bool flash, int half = 2) {
    const fs::path f = bench_file(std::string(flash ? "dense-25flash64k-" : "dense-spi-") +
                                  std::to_string(half) + "-" + std::to_string(SAMPLES) + ".bin");
    if (fs::exists(f) && fs::file_size(f) == SAMPLES) return f;
    constexpr uint8_t SCK = 1, MOSI = 2, MISO = 4, CS = 8;
    std::vector<uint8_t> s;
    s.reserve(SAMPLES + (1 << 16));
    uint32_t random = 12345;
    const auto next = [&] {
        random = random * 1103515245u + 12345u;
        return (random >> 16) & 0xFF;
    };
    const auto put = [&](uint8_t v, int n) { s.insert(s.end(), static_cast<size_t>(n), v); };
    const auto byte = [&](unsigned out, unsigned in) {
        for (int b = 7; b >= 0; --b) {
            const uint8_t lines =
                static_cast<uint8_t>(((out >> b) & 1 ? MOSI : 0) | ((in >> b) & 1 ? MISO : 0));
            put(lines, half);
            put(static_cast<uint8_t>(lines | SCK), half);
        }
    };
    const auto transfer = [&](std::vector<unsigned> out, unsigned data_bytes, bool read) {
        put(0, 2);  // CS low
        for (unsigned o : out) byte(o, 0xFF);
        for (unsigned i = 0; i < data_bytes; ++i) {
            const unsigned v = next();
            byte(read ? 0 : v, read ? v : 0xFF);
        }
        put(0, 2);
        put(CS, 4);
    };
    put(CS, 8);
    for (unsigned n = 0; s.size() < SAMPLES; ++n) {
        if (!flash) {
            transfer({}, 16, true);
            continue;
        }
        const unsigned a = next() << 8 | next();
        if (n % 8 == 7) {
            transfer({0x06}, 0, false);
            transfer({0x02, 0, a >> 8, a & 0xFF}, 32, false);
            transfer({0x05}, 6, true);
        } else {
            transfer({0x03, 0, a >> 8, a & 0xFF}, 16 + next() % 64, true);
        }
    }
    s.resize(SAMPLES);
    write_file(f, s);
    return f;
}

// Busy 24C02 traffic, a bit each `2 half` samples as dense_i2c's: random
// reads (select A0, a word address, a repeated START, select A1, 1-16 bytes,
// the last not acknowledged, STOP), with a page write of 1-8 bytes now and
// then, at random addresses; the reads give what the chip holds.
fs::path dense_24c02(int half = 2) {
    const fs::path f =
        bench_file("dense-24c02-" + std::to_string(half) + "-" + std::to_string(SAMPLES) + ".bin");
    if (fs::exists(f) && fs::file_size(f) == SAMPLES) return f;
    constexpr uint8_t SCL = 1, SDA = 2;
    std::vector<uint8_t> s(8, SCL | SDA);
    s.reserve(SAMPLES + 4096);
    uint32_t random = 12345;
    const auto next = [&] {
        random = random * 1103515245u + 12345u;
        return (random >> 16) & 0xFF;
    };
    const auto put = [&](uint8_t v, int n) { s.insert(s.end(), static_cast<size_t>(n), v); };
    const auto bit = [&](bool high) {
        const uint8_t sda = high ? SDA : 0;
        put(static_cast<uint8_t>(s.back() & SDA), 1);
        put(sda, half - 1);
        put(static_cast<uint8_t>(SCL | sda), half);
    };
    const auto byte = [&](unsigned value, bool ack) {
        for (int b = 7; b >= 0; --b) bit((value >> b) & 1);
        bit(!ack);
    };
    const auto start = [&](bool repeated) {
        if (repeated) bit(true);  // SCL low, SDA up, SCL high
        put(SCL, 2);
    };
    const auto stop = [&] {
        put(static_cast<uint8_t>(s.back() & SDA), 1);
        put(0, 1);
        put(SCL, 2);
        put(SCL | SDA, 4);
    };
    uint8_t cells[256];
    for (uint8_t& c : cells) c = static_cast<uint8_t>(next());
    for (unsigned n = 0; s.size() < SAMPLES; ++n) {
        unsigned counter = next();
        start(false);
        byte(0xA0, true);
        byte(counter, true);
        if (n % 8 == 7) {
            for (unsigned i = 0, count = 1 + next() % 8; i < count; ++i) {
                cells[counter] = static_cast<uint8_t>(next());
                byte(cells[counter], true);
                counter = (counter & ~7u) | ((counter + 1) & 7u);  // within the 8-byte page
            }
        } else {
            start(true);
            byte(0xA1, true);
            for (unsigned i = 0, count = 1 + next() % 16; i < count; ++i) {
                byte(cells[counter], i + 1 < count);
                counter = (counter + 1) & 0xFF;
            }
        }
        stop();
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

// arg 0: samples of each half of a bit.
void BM_DecodeDenseSpi_BesideCat(benchmark::State& state) {
    const std::string f = dense_spi(false, static_cast<int>(state.range(0))).string();
    state.SetLabel(std::to_string(2 * state.range(0)) + " samples a bit");
    side_by_side(state, {KVTOOL, "decode", "-p", "spi", f}, {"cat", f}, "cat");
}

void BM_DecodeDense24c02_BesideCat(benchmark::State& state) {
    const std::string f = dense_24c02(static_cast<int>(state.range(0))).string();
    state.SetLabel(std::to_string(2 * state.range(0)) + " samples a bit");
    side_by_side(state, {KVTOOL, "decode", "-p", "24c02", f}, {"cat", f}, "cat");
}

void BM_DecodeDense25flash_BesideCat(benchmark::State& state) {
    const std::string f = dense_spi(true, static_cast<int>(state.range(0))).string();
    state.SetLabel(std::to_string(2 * state.range(0)) + " samples a bit");
    side_by_side(state, {KVTOOL, "decode", "-p", "25flash", f}, {"cat", f}, "cat");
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
BENCHMARK(BM_DecodeDenseSpi_BesideCat)
    ->Arg(2)
    ->Arg(5)
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeDense24c02_BesideCat)
    ->Arg(2)
    ->Arg(5)
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeDense25flash_BesideCat)
    ->Arg(2)
    ->Arg(5)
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
