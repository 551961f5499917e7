// Samples per second of each decoder on the 60000 samples of a recording and
// on a 10 M-sample capture of its scene, and, side by side in the same run,
// sigrok-cli's I2C decoder on the same 10 M samples written as a binary file.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "decode/log_sink.h"
#include "decode/protocol_table.h"
#include "platform/sim/scene.h"
#include "tests/support/scene_samples.h"

namespace {

constexpr size_t RECORDING = 60000;
constexpr size_t LONG_CAPTURE = 10000000;

// Counts what it is given and keeps nothing; held a buffer at a time as a
// file's sink holds it.
class NullSink final : public decode::LogSink {
  public:
    NullSink() { hold_in(buffer_, sizeof buffer_); }
    size_t bytes = 0;

  protected:
    void take(std::string_view text) override { bytes += text.size(); }

  private:
    char buffer_[32 << 10];
};

// A scene sampled at 1 MHz, as a recording at time/div 0 takes it.
const std::vector<uint8_t>& scene_samples(const std::string& scene_text, size_t count) {
    static std::vector<std::pair<std::string, std::vector<uint8_t>>> made;
    const std::string key = scene_text + ":" + std::to_string(count);
    for (const auto& [k, v] : made)
        if (k == key) return v;
    std::string error;
    made.emplace_back(key, test_support::scene_samples(scene_text, count, error));
    return made.back().second;
}

const char* scene_of(uint16_t protocol) {
    switch (protocol) {
        case 3:
            return "93c46";
        case 4:
            return "sda2506";
        case 5:
            return "cxk101x";
        default:
            return "i2c";
    }
}

void BM_Decode(benchmark::State& state) {
    const uint16_t protocol = static_cast<uint16_t>(state.range(0));
    const size_t count = static_cast<size_t>(state.range(1));
    const std::vector<uint8_t>& samples = scene_samples(scene_of(protocol), count);
    NullSink sink;
    for (auto _ : state) {
        decode::decode_samples(protocol, samples.data(), samples.size(), sink);
        benchmark::DoNotOptimize(sink.bytes);
    }
    state.SetLabel(decode::protocol_by_number(protocol)->menu_name);
    state.counters["samples_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * count), benchmark::Counter::kIsRate);
}

// sigrok-cli's I2C decoder over the same 10 M samples, process start included.
void BM_SigrokCliI2c(benchmark::State& state) {
    if (std::system("command -v sigrok-cli >/dev/null 2>&1") != 0) {
        state.SkipWithError("sigrok-cli is not installed");
        return;
    }
    const std::vector<uint8_t>& samples = scene_samples("i2c", LONG_CAPTURE);
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / "kalvero-bench-i2c.bin";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()),
               static_cast<std::streamsize>(samples.size()));
    const std::string command = "sigrok-cli -I binary:numchannels=4:samplerate=1000000 -i " +
                                file.string() + " -P i2c:scl=0:sda=1 >/dev/null 2>&1";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int status = std::system(command.c_str());
        const auto end = std::chrono::steady_clock::now();
        if (status != 0) state.SkipWithError("sigrok-cli failed");
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["samples_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * LONG_CAPTURE), benchmark::Counter::kIsRate);
    std::filesystem::remove(file);
}

void decoder_cases(benchmark::internal::Benchmark* b) {
    for (const decode::Protocol& p : decode::protocols()) {
        b->Args({p.number, static_cast<int64_t>(RECORDING)});
        b->Args({p.number, static_cast<int64_t>(LONG_CAPTURE)});
    }
}

BENCHMARK(BM_Decode)->Apply(decoder_cases)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SigrokCliI2c)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
