// kvtool decode --to csv and --to jsonl on 10^7 samples of dense I2C and of
// dense UART, each beside the log of the same file (kvtool decode, the same
// options) and beside `cat FILE >/dev/null`, in the same iterations: whole
// processes as a user runs them (wall time, the best of the iterations, the
// file in the page cache, the output into /dev/null). per_log is the export's
// time over the log's; the target is at most 2. The times are written (the
// capture's rate given), as they are for a .sr or a VCD.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dense_captures.h"
#include "side_by_side.h"

namespace {

using bench_tools::KVTOOL;
using bench_tools::run;

constexpr size_t SAMPLES = 10000000;

struct Bus {
    const char* name;
    std::string (*file)();
    std::vector<std::string> options;  // of kvtool decode, before the file
};

const Bus BUSES[] = {
    {"i2c",
     [] { return bench_tools::dense_i2c(SAMPLES).string(); },
     {"-p", "i2c", "--rate", "1000000"}},
    {"uart",
     [] { return bench_tools::dense_uart(SAMPLES).string(); },
     {"-p", "uart", "--baud", "125000", "--rate", "1000000"}},
};

const char* const FORMATS[] = {"csv", "jsonl"};

// arg 0: the bus (BUSES), arg 1: the format (FORMATS).
void BM_DecodeEvents_BesideLogAndCat(benchmark::State& state) {
    const Bus& bus = BUSES[state.range(0)];
    const char* format = FORMATS[state.range(1)];
    const std::string f = bus.file();
    std::vector<std::string> log = {KVTOOL, "decode"};
    log.insert(log.end(), bus.options.begin(), bus.options.end());
    log.push_back(f);
    std::vector<std::string> events = log;
    events.insert(events.end() - 1, {"--to", format});
    struct Timed {
        std::vector<std::string> argv;
        double best = 1e9;
    };
    Timed runs[] = {{events}, {log}, {{"cat", f}}};
    run(runs[2].argv);  // the file into the page cache
    for (auto _ : state) {
        for (Timed& t : runs) {
            const double seconds = run(t.argv);
            if (seconds < 0) {
                state.SkipWithError(("failed: " + t.argv[0] + " " + t.argv[1]).c_str());
                return;
            }
            t.best = std::min(t.best, seconds);
            if (&t == &runs[0]) state.SetIterationTime(seconds);
        }
    }
    state.SetLabel(std::string(bus.name) + " to " + format);
    state.counters["ms"] = runs[0].best * 1e3;
    state.counters["log_ms"] = runs[1].best * 1e3;
    state.counters["cat_ms"] = runs[2].best * 1e3;
    state.counters["per_log"] = runs[0].best / runs[1].best;
    state.counters["per_cat"] = runs[0].best / runs[2].best;
    state.counters["log_per_cat"] = runs[1].best / runs[2].best;
}

BENCHMARK(BM_DecodeEvents_BesideLogAndCat)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

}  // namespace
