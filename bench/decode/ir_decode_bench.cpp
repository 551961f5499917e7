// The IR remote decoder on 10 M samples of sim:ir (its loop five and a half
// times over), beside, in the same run: a bare scan of the same samples for
// the changes of line A (what any decoder of it must at least do), and
// sigrok-cli's ir_nec and ir_rc5 on the same samples written as a binary file
// (process start included). Each reports the frames and repeats it found
// (`frames`); sigrok's ir_rc5 also reads NEC's bursts as Manchester halves,
// so its count is larger.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "core/sample_scan.h"
#include "decode/ir_remote.h"
#include "decode/log_sink.h"
#include "tests/support/scene_samples.h"

namespace {

constexpr size_t LONG_CAPTURE = 10000000;
constexpr uint64_t RATE = 1000000;  // the scene recorded at one sample a microsecond

class NullSink final : public decode::LogSink {
  public:
    NullSink() { hold_in(buffer_, sizeof buffer_); }
    size_t bytes = 0;

  protected:
    void take(std::string_view text) override { bytes += text.size(); }

  private:
    char buffer_[32 << 10];
};

const std::vector<uint8_t>& samples() {
    static const std::vector<uint8_t> made = [] {
        std::string error;
        return test_support::scene_samples("ir", LONG_CAPTURE, error);
    }();
    return made;
}

// Frames and repeats in our log: a frame a line, its repeats counted on it;
// not a frame the capture's end cut (sigrok gives nothing for it).
size_t our_frames(const std::string& log) {
    size_t n = 0;
    const std::regex re("(?:^|\n)(?:NEC|RC-5) (?!cut)[^\n]*?(?: repeat ([0-9]+))?(?=\n)");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), re); it != std::sregex_iterator();
         ++it)
        n += 1 + ((*it)[1].matched ? std::stoul((*it)[1].str()) : 0);
    return n;
}

void BM_IrDecode(benchmark::State& state) {
    const std::vector<uint8_t>& s = samples();
    NullSink sink;
    for (auto _ : state) {
        decode::IrDecoder decoder(sink, decode::IrOptions{RATE});
        decoder.feed(s.data(), s.size());
        decoder.finish();
        benchmark::DoNotOptimize(sink.bytes);
    }
    decode::StringSink text;
    decode::IrDecoder decoder(text, decode::IrOptions{RATE});
    decoder.feed(s.data(), s.size());
    decoder.finish();
    state.counters["frames"] = static_cast<double>(our_frames(text.text()));
    state.counters["samples_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * s.size()), benchmark::Counter::kIsRate);
}

// The yardstick: the changes of A counted, nothing done at them.
void BM_ChangeScan(benchmark::State& state) {
    const std::vector<uint8_t>& s = samples();
    size_t changes = 0;
    for (auto _ : state) {
        changes = 0;
        core::for_each_change(s.data(), 1, s.size(), 0x01, [&](size_t) { ++changes; });
        benchmark::DoNotOptimize(changes);
    }
    state.counters["changes"] = static_cast<double>(changes);
    state.counters["samples_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * s.size()), benchmark::Counter::kIsRate);
}

void BM_SigrokCliIr(benchmark::State& state) {
    if (std::system("command -v sigrok-cli >/dev/null 2>&1") != 0) {
        state.SkipWithError("sigrok-cli is not installed");
        return;
    }
    const bool nec = state.range(0) == 0;
    const std::vector<uint8_t>& s = samples();
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / "kalvero-bench-ir.bin";
    const std::filesystem::path out = file.string() + ".txt";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(s.data()), static_cast<std::streamsize>(s.size()));
    const std::string command = "sigrok-cli -I binary:numchannels=4:samplerate=1000000 -i " +
                                file.string() +
                                (nec ? " -P ir_nec:ir=0" : " -P ir_rc5:ir=0:protocol=extended") +
                                " >" + out.string() + " 2>/dev/null";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int status = std::system(command.c_str());
        const auto end = std::chrono::steady_clock::now();
        if (status != 0) state.SkipWithError("sigrok-cli failed");
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    std::ifstream in(out);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t n = 0;
    const std::regex re(nec ? "ir_nec-1: (Command: |Repeat code|Address# error)"
                            : "ir_rc5-1: Command: ");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
         ++it)
        ++n;
    state.SetLabel(nec ? "ir_nec" : "ir_rc5");
    state.counters["frames"] = static_cast<double>(n);
    state.counters["samples_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * LONG_CAPTURE), benchmark::Counter::kIsRate);
    std::filesystem::remove(file);
    std::filesystem::remove(out);
}

BENCHMARK(BM_IrDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SigrokCliIr)
    ->DenseRange(0, 1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
