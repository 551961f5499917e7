// Reads per second of the frequency meter's counting loop in real time on a
// simulated probe, beside a bare loop that reads the clock, stores the value
// and looks at the tick countdown as often: the loop's cost over the floor.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "acquire/acquire.h"
#include "platform/bios.h"
#include "platform/clock.h"
#include "platform/ports.h"

namespace {

constexpr platform::io_port_t LPT1 = 0x378;
constexpr platform::io_port_t LPT1_STATUS = LPT1 + platform::LPT_STATUS;
constexpr uint8_t SYNC_A = 0x08;  // channel A in the status register
constexpr uint8_t GATE_TICKS = 2;

// Counts the reads of the reader it wraps.
template <class Reader>
struct CountingReader {
    static constexpr bool can_fail = Reader::can_fail;
    Reader inner;
    uint64_t* reads;
    uint8_t operator()() const {
        ++*reads;
        return inner();
    }
    bool failed() const { return inner.failed(); }
};

bool set_up(benchmark::State& state, const char* scene) {
    platform::bios_reset();
    platform::clock_init(false);
    std::string error;
    if (!platform::port_map_sim(LPT1, platform::PortKind::parallel, scene, error)) {
        state.SkipWithError(error.c_str());
        return false;
    }
    acquire::acquire_reset();
    acquire::timer_hook_install();
    return true;
}

void tear_down() {
    acquire::timer_hook_remove();
    platform::clock_shutdown();
    platform::bios_reset();
}

void report(benchmark::State& state, uint64_t reads, double seconds) {
    state.counters["reads_per_s"] = static_cast<double>(reads) / seconds;
}

void BM_MeterCountingLoop(benchmark::State& state, const char* scene) {
    if (!set_up(state, scene)) return;
    const acquire::SamplingPort port = acquire::resolve_sampling_port(LPT1_STATUS);
    uint64_t reads = 0;
    uint32_t edges = 0;
    for (auto _ : state) {
        acquire::wait_for_tick();
        acquire::acquire_state.tick_countdown.store(GATE_TICKS);
        edges += acquire::with_reader(port, [&](auto read) {
            using Reader = decltype(read);
            return acquire::count_rising_edges(CountingReader<Reader>{read, &reads}, SYNC_A);
        });
    }
    benchmark::DoNotOptimize(edges);
    report(state, reads, state.iterations() * GATE_TICKS * platform::tick_time_ns(1) / 1e9);
    tear_down();
}

// The floor: one clock read stored and one look at the countdown a step.
void BM_MeterBareClockLoop(benchmark::State& state) {
    if (!set_up(state, "const:0")) return;
    uint64_t reads = 0;
    uint8_t sample = 0;
    for (auto _ : state) {
        acquire::wait_for_tick();
        acquire::acquire_state.tick_countdown.store(GATE_TICKS);
        do {
            sample = static_cast<uint8_t>(platform::machine_time_ns());
            benchmark::DoNotOptimize(sample);
            ++reads;
        } while (acquire::tick_countdown_running());
    }
    report(state, reads, state.iterations() * GATE_TICKS * platform::tick_time_ns(1) / 1e9);
    tear_down();
}

BENCHMARK(BM_MeterBareClockLoop)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK_CAPTURE(BM_MeterCountingLoop, counter_1khz, "counter:1000")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);
BENCHMARK_CAPTURE(BM_MeterCountingLoop, demo, "demo")->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace
