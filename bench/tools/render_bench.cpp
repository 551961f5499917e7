// kvtool render of a whole capture in one picture (zoomed out: --width, and
// --every for the same columns) beside a bare program that reads the file and
// makes the same columns and nothing else (bare/column_levels.cpp, -O3
// -march=native), each a whole process as a user runs it, in one run as
// ratios (per_column_levels), on raw captures of 10^8 and 10^9 samples.
// LA_KVTOOL=PATH runs another build beside this one (per_other): the figures
// before a change and after it from one run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "side_by_side.h"

namespace {

namespace fs = std::filesystem;
using bench_tools::KVTOOL;
using bench_tools::side_by_side;

constexpr int COLUMNS = 1000;

// `samples` of four lines changing at random, a run of 1 to 256 samples
// between changes: every column of the picture has changes.
fs::path capture(uint64_t samples) {
    const fs::path f =
        fs::temp_directory_path() / ("kalvero-bench-render-" + std::to_string(samples) + ".bin");
    if (fs::exists(f) && fs::file_size(f) == samples) return f;
    std::ofstream out(f, std::ios::binary);
    std::vector<char> chunk(1 << 20);
    uint32_t random = 12345;
    uint8_t level = 0;
    size_t left_in_run = 0;
    for (uint64_t done = 0; done < samples; done += chunk.size()) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(chunk.size(), samples - done));
        for (size_t i = 0; i < n; ++i) {
            if (left_in_run-- == 0) {
                random = random * 1103515245u + 12345u;
                level = static_cast<uint8_t>(level ^ (1u << ((random >> 16) & 3)));
                left_in_run = (random >> 20) & 0xFF;
            }
            chunk[i] = static_cast<char>(level);
        }
        out.write(chunk.data(), static_cast<std::streamsize>(n));
    }
    return f;
}

// arg 0: the samples; arg 1: 0 --width, 1 --every (the same columns).
void BM_RenderWhole_BesideColumnLevels(benchmark::State& state) {
    const uint64_t samples = static_cast<uint64_t>(state.range(0));
    const std::string f = capture(samples).string();
    const fs::path png = fs::temp_directory_path() / "kalvero-bench-render.png";
    const bool every = state.range(1) != 0;
    state.SetLabel(std::string(every ? "--every " : "--width ") +
                   std::to_string(every ? samples / COLUMNS : COLUMNS));
    side_by_side(state,
                 {KVTOOL, "render", every ? "--every" : "--width",
                  std::to_string(every ? samples / COLUMNS : COLUMNS), f, png.string()},
                 {COLUMN_LEVELS_PROGRAM, f, std::to_string(COLUMNS)}, "column_levels");
    state.counters["samples_per_s"] = benchmark::Counter(
        static_cast<double>(samples) / (state.counters["ms"] / 1e3), benchmark::Counter::kDefaults);
    fs::remove(png);
    // A gigabyte is not left behind.
    if (samples > 100000000) fs::remove(f);
}

BENCHMARK(BM_RenderWhole_BesideColumnLevels)
    ->Args({100000000, 0})
    ->Args({100000000, 1})
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderWhole_BesideColumnLevels)
    ->Args({1000000000, 0})
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
