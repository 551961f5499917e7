// kvtool record from libsigrok's demo device beside sigrok-cli taking the
// same samples from it (its four first logic channels, the default pattern,
// one byte a sample: the bytes are the same, tests/tools), each as the user
// runs it: a whole process, wall time. 10^7 samples at 1, 10 and 100 MHz; at
// 1 and 10 MHz both wait for the device's clock, at 100 MHz the demo device
// generates faster than its clock and the programs' own costs show. A
// thousand samples beside them show what starting costs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "timed_command.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t MHZ = 1000000;

void run_command(benchmark::State& state, const std::string& command, const char* needs) {
    bench_tools::time_command(state, command, needs);
    state.SetLabel(std::to_string(state.range(1) / MHZ) + " MHz");
    state.counters["samples_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * static_cast<uint64_t>(state.range(0))),
        benchmark::Counter::kIsRate);
}

fs::path out_file(const char* program) {
    return fs::temp_directory_path() / ("kalvero-bench-record-" + std::string(program) + ".bin");
}

// Arguments: samples, rate in Hz.
void BM_KvtoolRecordDemo(benchmark::State& state) {
    const fs::path out = out_file("kvtool");
    run_command(state,
                std::string(KVTOOL_PROGRAM) + " record --port sigrok:demo --rate " +
                    std::to_string(state.range(1)) + " --samples " +
                    std::to_string(state.range(0)) + " " + out.string(),
                KVTOOL_PROGRAM);
    fs::remove(out);
}
void BM_SigrokCliRecordDemo(benchmark::State& state) {
    const fs::path out = out_file("sigrok");
    run_command(state,
                "sigrok-cli --driver demo --channels D0,D1,D2,D3 --config samplerate=" +
                    std::to_string(state.range(1)) + " --samples " +
                    std::to_string(state.range(0)) + " -O binary -o " + out.string(),
                "sigrok-cli");
    fs::remove(out);
}

BENCHMARK(BM_KvtoolRecordDemo)
    ->ArgsProduct({{10000000}, {1 * MHZ, 10 * MHZ, 100 * MHZ}})
    ->Args({1000, 100 * MHZ})
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SigrokCliRecordDemo)
    ->ArgsProduct({{10000000}, {1 * MHZ, 10 * MHZ, 100 * MHZ}})
    ->Args({1000, 100 * MHZ})
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace
