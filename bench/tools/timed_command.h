#pragma once
// A command line timed as a user runs it: a whole process, wall time, one
// run an iteration (the benchmarks use manual time). Skipped with the
// reason when the program it needs is not installed or a run fails.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace bench_tools {

inline void time_command(benchmark::State& state, const std::string& command, const char* needs) {
    if (std::system(("command -v " + std::string(needs) + " >/dev/null 2>&1").c_str()) != 0) {
        state.SkipWithError((std::string(needs) + " is not installed").c_str());
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int status = std::system((command + " >/dev/null 2>&1").c_str());
        const auto end = std::chrono::steady_clock::now();
        if (status != 0) state.SkipWithError(("failed: " + command).c_str());
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

}  // namespace bench_tools
