// kvtool record from libsigrok's demo device beside sigrok-cli taking the
// same samples from it (its four first logic channels, the default pattern,
// one byte a sample: the bytes are the same, tests/tools), each as the user
// runs it: a whole process, wall time. 10^7 samples at 1, 10 and 100 MHz; at
// 1 and 10 MHz both wait for the device's clock, at 100 MHz the demo device
// generates faster than its clock and the programs' own costs show. A
// thousand samples beside them show what starting costs. The two run by
// turns, as ratios in one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int64_t MHZ = 1000000;

bool installed(const char* program) {
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// Seconds of one run of `command`, its output file removed first (both
// programs write a new file, as a user's first recording does); < 0 when it
// failed.
double timed_run(const std::string& command, const fs::path& out) {
    fs::remove(out);
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    const auto end = std::chrono::steady_clock::now();
    return status == 0 ? std::chrono::duration<double>(end - start).count() : -1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Arguments: samples, rate in Hz. The two programs run by turns in each
// iteration, so that what else the machine does falls on both alike; the
// figures are the medians.
void BM_RecordDemo_BesideSigrokCli(benchmark::State& state) {
    if (!installed("sigrok-cli")) {
        state.SkipWithError("sigrok-cli is not installed");
        return;
    }
    const std::string samples = std::to_string(state.range(0));
    const std::string rate = std::to_string(state.range(1));
    const fs::path ours = fs::temp_directory_path() / "kalvero-bench-record-kvtool.bin";
    const fs::path theirs = fs::temp_directory_path() / "kalvero-bench-record-sigrok.bin";
    const std::string kvtool = std::string(KVTOOL_PROGRAM) + " record --port sigrok:demo --rate " +
                               rate + " --samples " + samples + " " + ours.string();
    const std::string sigrok_cli =
        "sigrok-cli --driver demo --channels D0,D1,D2,D3 --config "
        "samplerate=" +
        rate + " --samples " + samples + " -O binary -o " + theirs.string();
    std::vector<double> kvtool_s, sigrok_s;
    for (auto _ : state) {
        const double a = timed_run(kvtool, ours), b = timed_run(sigrok_cli, theirs);
        if (a < 0 || b < 0) {
            state.SkipWithError(a < 0 ? "kvtool record failed" : "sigrok-cli failed");
            return;
        }
        kvtool_s.push_back(a);
        sigrok_s.push_back(b);
        state.SetIterationTime(a);
    }
    fs::remove(ours);
    fs::remove(theirs);
    const double ms = median(kvtool_s) * 1e3, sigrok_ms = median(sigrok_s) * 1e3;
    state.counters["ms"] = ms;
    state.counters["sigrok_cli_ms"] = sigrok_ms;
    state.counters["per_sigrok_cli"] = ms / sigrok_ms;
    state.SetLabel(std::to_string(state.range(1) / MHZ) + " MHz");
}

// The device's own clock sets the time at 1 and 10 MHz: one run each.
BENCHMARK(BM_RecordDemo_BesideSigrokCli)
    ->ArgsProduct({{10000000}, {1 * MHZ, 10 * MHZ}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordDemo_BesideSigrokCli)
    ->Args({10000000, 100 * MHZ})
    ->Args({1000, 100 * MHZ})
    ->UseManualTime()
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond);

}  // namespace
