// kvtool search on 10^8 samples beside kvtool decode of the same file (the
// log, the same options) and beside decode --to csv (the decoder's events
// written out), in the same iterations: whole processes as a user runs them
// (wall time, the best of the iterations, the file in the page cache, the
// output into /dev/null). per_decode is the search's time over the log's;
// the target is at most 1.2. The search needs the decoder's events, which
// the log's fast paths do without: per_csv shows what the matcher costs
// beside events that are all written.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dense_captures.h"
#include "side_by_side.h"

namespace {

using bench_tools::KVTOOL;
using bench_tools::run;

constexpr size_t SAMPLES = 100000000;

struct Bus {
    const char* name;
    std::string (*file)();
    std::vector<std::string> options;  // of kvtool decode and search, before the file
    std::vector<std::string> expressions;
};

const Bus BUSES[] = {
    // A bit every four samples, as dense as the decoder follows.
    {"i2c dense",
     [] { return bench_tools::dense_i2c(SAMPLES).string(); },
     {"-p", "i2c", "--rate", "1000000"},
     {"nak", "hex:DE AD", "addr=50 nak, hex:DE AD BE EF"}},
    // 100 kHz sampled at 1 MHz.
    {"i2c 100k",
     [] { return bench_tools::dense_i2c(SAMPLES, 5).string(); },
     {"-p", "i2c", "--rate", "1000000"},
     {"nak", "hex:DE AD", "addr=50 nak, hex:DE AD BE EF"}},
    // Frames back to back on both lines at 125000 baud.
    {"uart",
     [] { return bench_tools::dense_uart(SAMPLES).string(); },
     {"-p", "uart", "--baud", "125000", "--rate", "1000000"},
     {"break", "rx \"ERR\"", "error, tx hex:DE AD"}},
};

// arg 0: the bus (BUSES), arg 1: its expression.
void BM_Search_BesideDecode(benchmark::State& state) {
    const Bus& bus = BUSES[state.range(0)];
    const std::string& expression = bus.expressions[static_cast<size_t>(state.range(1))];
    const std::string f = bus.file();
    std::vector<std::string> decode = {KVTOOL, "decode"};
    decode.insert(decode.end(), bus.options.begin(), bus.options.end());
    decode.push_back(f);
    std::vector<std::string> csv = decode;
    csv.insert(csv.end() - 1, {"--to", "csv"});
    std::vector<std::string> search = {KVTOOL, "search", "--match", expression};
    search.insert(search.end(), bus.options.begin(), bus.options.end());
    search.push_back(f);
    struct Timed {
        std::vector<std::string> argv;
        double best = 1e9;
    };
    Timed runs[] = {{search}, {decode}, {csv}};
    run({"cat", f});  // the file into the page cache
    for (auto _ : state) {
        for (Timed& t : runs) {
            // Nothing found is exit 1, as grep's.
            const double seconds = run(t.argv, "/dev/null", &t == &runs[0] ? 1 : 0);
            if (seconds < 0) {
                state.SkipWithError(("failed: " + t.argv[1] + " " + expression).c_str());
                return;
            }
            t.best = std::min(t.best, seconds);
            if (&t == &runs[0]) state.SetIterationTime(seconds);
        }
    }
    state.SetLabel(std::string(bus.name) + ": " + expression);
    state.counters["ms"] = runs[0].best * 1e3;
    state.counters["decode_ms"] = runs[1].best * 1e3;
    state.counters["csv_ms"] = runs[2].best * 1e3;
    state.counters["per_decode"] = runs[0].best / runs[1].best;
    state.counters["per_csv"] = runs[0].best / runs[2].best;
}

BENCHMARK(BM_Search_BesideDecode)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}})
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
