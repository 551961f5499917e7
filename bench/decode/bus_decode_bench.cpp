// The UART, SPI, 1-Wire, SPI flash and 25-series EEPROM decoders on 10 M
// samples of their scenes, and, side by side in the same run, sigrok-cli's
// uart, spi, onewire_link + onewire_network and spiflash (twice: for the
// EEPROM with an AT25256, which it still addresses with three bytes) on the
// same samples written as a binary file (process start included). Each pair
// reports the bytes it found (`bytes`), which must agree; but for the
// EEPROM's, where sigrok takes the first data byte of each of the 25LC640's
// commands for the third address byte: one a command fewer (six a loop).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "decode/log_sink.h"
#include "decode/onewire.h"
#include "decode/spi.h"
#include "decode/spi_eeprom_25.h"
#include "decode/spi_flash_25.h"
#include "decode/uart.h"
#include "platform/sim/scene.h"
#include "tests/support/scene_samples.h"

namespace {

constexpr size_t LONG_CAPTURE = 10000000;
// The capture is thus ten seconds of bus time. The sigrok-cli command below spells the same rate
// out as text, so the two must change together.
constexpr uint64_t RATE = 1000000;  // the scenes recorded at one sample a microsecond

// Adds up the length of the log text and drops it, so the timed loop pays for decoding and
// formatting but not for keeping the log. Its `bytes` are characters of text, not the data bytes
// the benchmark reports.
class NullSink final : public decode::LogSink {
  public:
    NullSink() { hold_in(buffer_, sizeof buffer_); }
    size_t bytes = 0;

  protected:
    void take(std::string_view text) override { bytes += text.size(); }

  private:
    char buffer_[32 << 10];
};

// Makes each scene once and keeps it, so both benchmarks of a bus work on the same samples. The
// reference lasts only until another scene is added, because growing `made` can move its entries;
// each benchmark asks for a single scene and does so before its timed loop.
const std::vector<uint8_t>& scene_samples(const std::string& scene_text) {
    static std::vector<std::pair<std::string, std::vector<uint8_t>>> made;
    for (const auto& [k, v] : made)
        if (k == scene_text) return v;
    std::string error;
    made.emplace_back(scene_text, test_support::scene_samples(scene_text, LONG_CAPTURE, error));
    return made.back().second;
}

// Group 1 of byte_pattern must span whole items of a space and two hex digits, as our_bytes
// divides its length. sigrok_pattern counts one byte a match, unless it has a second group, which
// then holds a number of bytes.
struct Bus {
    const char* scene;
    std::function<std::unique_ptr<decode::Decoder>(decode::LogSink&)> make;
    const char* byte_pattern;  // in our log: a byte found
    const char* sigrok_decoders;
    const char* sigrok_pattern;  // in sigrok's output: a byte found
};

const Bus BUSES[] = {
    {"uart",
     [](decode::LogSink& log) {
         decode::UartOptions o;
         // About 52 samples a bit at RATE. The baud rate is repeated in the sigrok options of this
         // row, and the two byte counts can agree only while both match.
         o.baud = 19200;
         o.sample_rate_hz = RATE;
         return std::make_unique<decode::UartDecoder>(log, o);
     },
     "(?:^|\n)(?:RX|TX)((?: [0-9A-F]{2})+)",
     "-P uart:rx=0:tx=1:baudrate=19200 -A uart=rx-data:tx-data", "uart-1: [0-9A-F]{2}\n"},
    {"spi", [](decode::LogSink& log) { return std::make_unique<decode::SpiDecoder>(log); },
     "(?:^|\n)MO((?: [0-9A-F]{2})+)", "-P spi:clk=0:mosi=1:miso=2:cs=3 -A spi=mosi-data",
     "spi-1: [0-9A-F]{2}\n"},
    {"1wire",
     [](decode::LogSink& log) {
         return std::make_unique<decode::OneWireDecoder>(log, decode::OneWireOptions{RATE});
     },
     "(?:^|\n)((?: [0-9A-F]{2})+)(?=\n)",
     "-P onewire_link:owr=0,onewire_network -A onewire_network", "onewire_network-1: Data: 0x"},
    {"25flash",
     [](decode::LogSink& log) { return std::make_unique<decode::SpiFlash25Decoder>(log); },
     "(?:^|\n)((?: [0-9A-F]{2})+)(?=\n)", "-P spi:clk=0:mosi=1:miso=2:cs=3,spiflash -A spiflash",
     "\\((addr 0x[0-9a-f]+, ([0-9]+) bytes)\\)"},
    {"25eeprom",
     [](decode::LogSink& log) { return std::make_unique<decode::SpiEeprom25Decoder>(log); },
     "(?:^|\n)((?: [0-9A-F]{2})+)(?=\n)",
     "-P spi:clk=0:mosi=1:miso=2:cs=3,spiflash:chip=atmel_at25256 -A spiflash",
     "\\((addr 0x[0-9a-f]+, ([0-9]+) bytes)\\)"},
};

// Data bytes in our log: the hex values of the lines the pattern picks.
size_t our_bytes(const std::string& log, const char* pattern) {
    size_t n = 0;
    const std::regex re(pattern);
    // Each byte takes three characters in group 1, so " 1F A0 03" has length 9 and counts as 3.
    for (auto it = std::sregex_iterator(log.begin(), log.end(), re); it != std::sregex_iterator();
         ++it)
        n += (*it)[1].length() / 3;
    return n;
}

void BM_BusDecode(benchmark::State& state) {
    const Bus& bus = BUSES[state.range(0)];
    const std::vector<uint8_t>& samples = scene_samples(bus.scene);
    NullSink sink;
    for (auto _ : state) {
        // A fresh decoder for each iteration starts without state left from the last one; making
        // it is part of the measured time.
        auto decoder = bus.make(sink);
        decoder->feed(samples.data(), samples.size());
        decoder->finish();
        benchmark::DoNotOptimize(sink.bytes);
    }
    // A second, untimed pass keeps the text for counting, so neither storing the log nor the regex
    // search weighs on the rate.
    decode::StringSink text;
    auto decoder = bus.make(text);
    decoder->feed(samples.data(), samples.size());
    decoder->finish();
    state.SetLabel(bus.scene);
    state.counters["bytes"] = static_cast<double>(our_bytes(text.text(), bus.byte_pattern));
    state.counters["samples_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * samples.size()), benchmark::Counter::kIsRate);
}

void BM_SigrokCliBus(benchmark::State& state) {
    const Bus& bus = BUSES[state.range(0)];
    // The shell's lookup returns nonzero when the program isn't found, and the benchmark is
    // skipped before any samples or files are made.
    if (std::system("command -v sigrok-cli >/dev/null 2>&1") != 0) {
        state.SkipWithError("sigrok-cli is not installed");
        return;
    }
    const std::vector<uint8_t>& samples = scene_samples(bus.scene);
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       (std::string("kalvero-bench-") + bus.scene + ".bin");
    const std::filesystem::path out = file.string() + ".txt";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before sigrok-cli opens it.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()),
               static_cast<std::streamsize>(samples.size()));
    // The shell's > empties the output file at each start, so the text counted below comes from
    // one run however many iterations there are.
    const std::string command = "sigrok-cli -I binary:numchannels=4:samplerate=1000000 -i " +
                                file.string() + " " + bus.sigrok_decoders + " >" + out.string() +
                                " 2>/dev/null";
    for (auto _ : state) {
        // The work is done in a child process, whose CPU time isn't charged to this one, so wall
        // time is taken here and handed over by SetIterationTime.
        const auto start = std::chrono::steady_clock::now();
        const int status = std::system(command.c_str());
        const auto end = std::chrono::steady_clock::now();
        if (status != 0) state.SkipWithError("sigrok-cli failed");
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    std::ifstream in(out);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t n = 0;
    const std::regex re(bus.sigrok_pattern);
    // A flash match such as "(addr 0x100, 256 bytes)" adds 256 through its second group. The other
    // patterns have no groups, so size() is 1 and each match adds 1.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
         ++it)
        n += it->size() > 2 && (*it)[2].matched ? std::stoul((*it)[2].str()) : 1;
    state.SetLabel(bus.scene);
    state.counters["bytes"] = static_cast<double>(n);
    state.counters["samples_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * LONG_CAPTURE), benchmark::Counter::kIsRate);
    std::filesystem::remove(file);
    std::filesystem::remove(out);
}

BENCHMARK(BM_BusDecode)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SigrokCliBus)
    ->DenseRange(0, 4)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
