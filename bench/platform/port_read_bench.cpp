// How much a capture loop pays for reading a simulated port in real time,
// against the least any sampling loop must do: read the clock, store a byte.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/clock.h"
#include "platform/ports.h"

namespace {

using namespace platform;

constexpr io_port_t LPT1 = 0x378;
constexpr size_t BUFFER_BYTES = 60000;  // one recording

void map_scene(benchmark::State& state, const char* scene) {
    bios_reset();
    clock_init(false);
    std::string error;
    if (!port_map_sim(LPT1, PortKind::parallel, scene, error)) state.SkipWithError(error.c_str());
}

void capture_loop(benchmark::State& state, const char* scene) {
    map_scene(state, scene);
    std::vector<uint8_t> buffer(BUFFER_BYTES);
    for (auto _ : state) {
        for (uint8_t& sample : buffer) sample = port_read(LPT1 + LPT_STATUS);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * BUFFER_BYTES));
    clock_shutdown();
    bios_reset();
}

void BM_SimPortRead_Counter(benchmark::State& state) {
    capture_loop(state, "counter:1000");
}
void BM_SimPortRead_Demo(benchmark::State& state) {
    capture_loop(state, "demo");
}
void BM_SimPortRead_Const(benchmark::State& state) {
    capture_loop(state, "const:5");
}

// The floor: what a port read amounts to if the device were free.
void BM_BareClockAndStore(benchmark::State& state) {
    clock_init(false);
    std::vector<uint8_t> buffer(BUFFER_BYTES);
    for (auto _ : state) {
        for (uint8_t& sample : buffer) sample = static_cast<uint8_t>(machine_time_ns());
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * BUFFER_BYTES));
    clock_shutdown();
}

BENCHMARK(BM_BareClockAndStore);
BENCHMARK(BM_SimPortRead_Const);
BENCHMARK(BM_SimPortRead_Counter);
BENCHMARK(BM_SimPortRead_Demo);

}  // namespace
