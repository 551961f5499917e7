// kvtool's commands beside the cost of reading the same file, each a whole
// process run as a user runs it (wall time, the best of the iterations, the
// file in the page cache), in one run as ratios:
//   decode of dense I2C (a bit every 4, 10 and 20 samples), plain and with
//   --samples, beside `cat FILE >/dev/null`;
//   decode of dense SPI and of dense 25-series flash commands (a bit every 4
//   and 10 samples) beside cat; the same commands as a 25x1024 EEPROM's
//   (three address bytes) beside cat, and beside sigrok-cli's spiflash
//   decoding them;
//   decode of dense 24C02 random reads (a bit every 4 and 10 samples) beside
//   cat;
//   decode of dense UART both ways (4, 10 and 52 samples a bit; with the baud
//   given and from the pulses) beside cat;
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

// Busy UART both ways at 1 MHz: random bytes 8N1 back to back on RX and TX,
// a bit or two of idle after one in four; `baud` 250000 is 4 samples a bit,
// 19200 52.08.
fs::path dense_uart(int baud) {
    const fs::path f =
        bench_file("dense-uart-" + std::to_string(baud) + "-" + std::to_string(SAMPLES) + ".bin");
    if (fs::exists(f) && fs::file_size(f) == SAMPLES) return f;
    const double bit = 1e6 / baud;
    std::vector<uint8_t> s(SAMPLES, 0);
    uint32_t random = 54321;
    for (unsigned line = 0; line < 2; ++line) {
        size_t at = 0;
        double t = 3 * bit + line * 0.4 * bit;  // the lines out of step
        const auto put = [&](bool mark, double bits) {
            const size_t to = std::min(SAMPLES, static_cast<size_t>(t += bits * bit));
            for (; at < to; ++at) s[at] |= static_cast<uint8_t>(mark ? 1u << line : 0);
        };
        put(true, 0);
        while (at < SAMPLES) {
            random = random * 1103515245u + 12345u;
            const unsigned value = (random >> 16) & 0xFF;
            put(false, 1);
            for (int b = 0; b < 8; ++b) put(((value >> b) & 1) != 0, 1);
            put(true, 1 + ((random >> 24) % 4 == 0 ? 1 + (random >> 26) % 2 : 0));
        }
    }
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

// The flash's READ, WREN, page write and RDSR are a 25x1024's too.
void BM_DecodeDense25eeprom_BesideCat(benchmark::State& state) {
    const std::string f = dense_spi(true, static_cast<int>(state.range(0))).string();
    state.SetLabel(std::to_string(2 * state.range(0)) + " samples a bit");
    side_by_side(state, {KVTOOL, "decode", "-p", "25eeprom", "--part", "25x1024", f}, {"cat", f},
                 "cat");
}

void BM_DecodeDense25eeprom_BesideSigrokCli(benchmark::State& state) {
    const std::string f = dense_spi(true, static_cast<int>(state.range(0))).string();
    state.SetLabel(std::to_string(2 * state.range(0)) + " samples a bit");
    side_by_side(state, {KVTOOL, "decode", "-p", "25eeprom", "--part", "25x1024", f},
                 {"sigrok-cli", "-I", "binary:numchannels=4:samplerate=1000000", "-i", f, "-P",
                  "spi:clk=0:mosi=1:miso=2:cs=3,spiflash:chip=atmel_at25256", "-A", "spiflash"},
                 "sigrok");
}

// arg 0: the baud (the file's at 1 MHz); 0: 100000 baud, decoded with the
// baud from the pulses.
void BM_DecodeDenseUart_BesideCat(benchmark::State& state) {
    const int baud = static_cast<int>(state.range(0));
    const std::string f = dense_uart(baud == 0 ? 100000 : baud).string();
    state.SetLabel(baud == 0 ? "auto baud, 10 samples a bit"
                             : std::to_string(1e6 / baud).substr(0, 5) + " samples a bit");
    side_by_side(state,
                 {KVTOOL, "decode", "-p", "uart", "--rate", "1000000", "--baud",
                  baud == 0 ? "auto" : std::to_string(baud), f},
                 {"cat", f}, "cat");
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
BENCHMARK(BM_DecodeDense25eeprom_BesideCat)
    ->Arg(2)
    ->Arg(5)
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeDense25eeprom_BesideSigrokCli)
    ->Arg(2)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeDenseUart_BesideCat)
    ->Arg(250000)
    ->Arg(100000)
    ->Arg(19200)
    ->Arg(0)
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
