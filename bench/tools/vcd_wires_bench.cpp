// Reading a VCD of many wires (a simulator's whole design): the time a value
// change takes should not grow with the number of wires. Each file has the
// same number of value changes; only the wires they fall on differ.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "timed_command.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t CHANGES = 1000000;

// A VCD identifier from a number, in VCD's printable characters.
std::string id_of(size_t n) {
    std::string id;
    do {
        id.push_back(static_cast<char>('!' + n % 94));
        n /= 94;
    } while (n != 0);
    return id;
}

fs::path vcd_with_wires(size_t wires) {
    const fs::path f =
        fs::temp_directory_path() / ("kalvero-bench-wires-" + std::to_string(wires) + ".vcd");
    if (fs::exists(f)) return f;
    std::ofstream out(f);
    out << "$timescale 1 ns $end\n$scope module top $end\n";
    for (size_t w = 0; w < wires; ++w) out << "$var wire 1 " << id_of(w) << " w" << w << " $end\n";
    out << "$upscope $end\n$enddefinitions $end\n";
    for (size_t c = 0; c < CHANGES; ++c) {
        if (c % 16 == 0) out << '#' << c << '\n';
        out << (c & 1) << id_of((c * 7919) % wires) << '\n';
    }
    return f;
}

void BM_KvtoolInfoVcdWires(benchmark::State& state) {
    const fs::path f = vcd_with_wires(static_cast<size_t>(state.range(0)));
    bench_tools::time_command(state, std::string(KVTOOL_PROGRAM) + " info --wires w0 " + f.string(),
                              KVTOOL_PROGRAM);
    state.counters["changes_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * CHANGES), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_KvtoolInfoVcdWires)
    ->Arg(8)
    ->Arg(1000)
    ->Arg(30000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
