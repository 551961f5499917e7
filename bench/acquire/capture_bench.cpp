// Samples per second of a recording in real time on the simulated probe: the
// engine's fastest capture loop with the port resolved once, the same loop
// through the bus lookup of every read, a whole "   Запись  " command, and the
// rate calibrate_max_rate reports for the same port.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "acquire/acquire.h"
#include "core/core_state.h"
#include "core/hardware_config.h"
#include "core/settings.h"
#include "platform/bios.h"
#include "platform/clock.h"
#include "platform/ports.h"

namespace {

constexpr platform::io_port_t LPT1 = 0x378;
constexpr platform::io_port_t LPT1_STATUS = LPT1 + platform::LPT_STATUS;
constexpr size_t SLOTS = acquire::CAPTURE_SLOTS;

// `other_ports`: the serial ports and the other parallel ports mapped ahead of
// LPT1, as a machine with a full BIOS table has them.
bool set_up_machine(benchmark::State& state, const char* scene, bool other_ports = false) {
    platform::bios_reset();
    platform::clock_init(false);
    std::string error;
    if (other_ports) {
        for (platform::io_port_t base : platform::COM_STANDARD_BASE) {
            platform::port_map_sim(base, platform::PortKind::serial, "const:0", error);
        }
        for (platform::io_port_t base :
             {platform::LPT_STANDARD_BASE[1], platform::LPT_STANDARD_BASE[2]}) {
            platform::port_map_sim(base, platform::PortKind::parallel, "const:0", error);
        }
    }
    if (!platform::port_map_sim(LPT1, platform::PortKind::parallel, scene, error)) {
        state.SkipWithError(error.c_str());
        return false;
    }
    core::hardware_config_reset();
    core::hardware_config.input_port = LPT1_STATUS;
    core::hardware_config.input_kind = 'L';
    core::hardware_config.port_mask = core::LPT_PORT_MASK;
    core::hardware_config.port_shift = core::LPT_PORT_SHIFT;
    core::settings_set_defaults();
    acquire::acquire_reset();
    acquire::unpack_channel_mask();
    return true;
}

void tear_down_machine() {
    platform::clock_shutdown();
    platform::bios_reset();
}

void report_samples(benchmark::State& state, size_t per_iteration) {
    state.counters["samples_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * per_iteration), benchmark::Counter::kIsRate);
}

// The no-delay loop of a recording, exactly as the engine runs it.
void BM_CaptureLoop_Resolved(benchmark::State& state) {
    if (!set_up_machine(state, "counter:1000", state.range(0) != 0)) return;
    std::vector<uint8_t> buffer(core::SAMPLE_BUFFER_BYTES);
    const acquire::SamplingPort port = acquire::resolve_sampling_port(LPT1_STATUS);
    acquire::RecordingEnd end = acquire::RecordingEnd::complete;
    for (auto _ : state) {
        acquire::with_reader(
            port, [&](auto read) { return acquire::capture_no_delay(read, buffer.data(), end); });
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    report_samples(state, SLOTS - 1);
    tear_down_machine();
}

// The same loop with the bus looking the address up on every read.
void BM_CaptureLoop_BusLookup(benchmark::State& state) {
    if (!set_up_machine(state, "counter:1000", state.range(0) != 0)) return;
    std::vector<uint8_t> buffer(core::SAMPLE_BUFFER_BYTES);
    for (auto _ : state) {
        for (size_t i = 1; i < SLOTS; ++i) buffer[i] = platform::port_read(LPT1_STATUS);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    report_samples(state, SLOTS - 1);
    tear_down_machine();
}

// The whole recording with time/div 0: clearing, capture, channel pass.
void BM_RecordCommand_NoDelay(benchmark::State& state) {
    if (!set_up_machine(state, "counter:1000")) return;
    std::vector<uint8_t> buffer(core::SAMPLE_BUFFER_BYTES);
    core::core_state.sample_buffer = buffer.data();
    for (auto _ : state) {
        acquire::record_samples();
        benchmark::ClobberMemory();
    }
    report_samples(state, core::SAMPLE_COUNT);
    core::core_state.sample_buffer = nullptr;
    tear_down_machine();
}

// One tick of counting reads, scaled to a second.
void BM_CalibrateMaxRate(benchmark::State& state) {
    if (!set_up_machine(state, "counter:1000")) return;
    uint64_t sum = 0;
    for (auto _ : state) {
        acquire::calibrate_max_rate();
        sum += acquire::acquire_state.max_rate;
    }
    state.counters["max_rate"] = static_cast<double>(sum) / static_cast<double>(state.iterations());
    tear_down_machine();
}

// The calibrated rate beside the rate the fastest capture loop really reaches
// on the same scene, in one run: max_rate must not promise more than the loop
// delivers (the ratio within 2 %).
void BM_CalibrationAgainstCapture(benchmark::State& state, const char* scene) {
    if (!set_up_machine(state, scene)) return;
    std::vector<uint8_t> buffer(core::SAMPLE_BUFFER_BYTES);
    const acquire::SamplingPort port = acquire::resolve_sampling_port(LPT1_STATUS);
    acquire::RecordingEnd end = acquire::RecordingEnd::complete;
    double capture_rate = 0, max_rate = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        constexpr int RUNS = 20;
        for (int i = 0; i < RUNS; ++i) {
            acquire::with_reader(port, [&](auto read) {
                return acquire::capture_no_delay(read, buffer.data(), end);
            });
            benchmark::ClobberMemory();
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        capture_rate = std::max(capture_rate, RUNS * (SLOTS - 1) / seconds);
        acquire::calibrate_max_rate();
        max_rate = std::max(max_rate, static_cast<double>(acquire::acquire_state.max_rate));
    }
    state.counters["capture_per_s"] = capture_rate;
    state.counters["max_rate"] = max_rate;
    state.counters["max_rate_over_capture"] = max_rate / capture_rate;
    tear_down_machine();
}
BENCHMARK_CAPTURE(BM_CalibrationAgainstCapture, counter, "counter:1000")
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CalibrationAgainstCapture, demo, "demo")
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CalibrationAgainstCapture, constant, "const:5")
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// Each scene's capture loop beside the bare loop that only reads the clock
// and stores a byte, as a simulated read must at least do, in one run: the
// scene's own work should cost little beside it (ratio at least 0.9).
void BM_SceneAgainstBareLoop(benchmark::State& state, const char* scene) {
    if (!set_up_machine(state, scene)) return;
    std::vector<uint8_t> buffer(core::SAMPLE_BUFFER_BYTES);
    const acquire::SamplingPort port = acquire::resolve_sampling_port(LPT1_STATUS);
    acquire::RecordingEnd end = acquire::RecordingEnd::complete;
    double scene_rate = 0, bare_rate = 0;
    constexpr int RUNS = 20;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < RUNS; ++r) {
            acquire::with_reader(port, [&](auto read) {
                return acquire::capture_no_delay(read, buffer.data(), end);
            });
            benchmark::ClobberMemory();
        }
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        scene_rate = std::max(scene_rate, RUNS * (SLOTS - 1) / seconds);
        start = std::chrono::steady_clock::now();
        for (int r = 0; r < RUNS; ++r) {
            for (size_t i = 1; i < SLOTS; ++i)
                buffer[i] = static_cast<uint8_t>(platform::machine_time_ns());
            benchmark::ClobberMemory();
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        bare_rate = std::max(bare_rate, RUNS * (SLOTS - 1) / seconds);
    }
    state.counters["scene_per_s"] = scene_rate;
    state.counters["bare_per_s"] = bare_rate;
    state.counters["scene_over_bare"] = scene_rate / bare_rate;
    tear_down_machine();
}
BENCHMARK_CAPTURE(BM_SceneAgainstBareLoop, constant, "const:5")->Iterations(5);
BENCHMARK_CAPTURE(BM_SceneAgainstBareLoop, counter, "counter:1000")->Iterations(5);
BENCHMARK_CAPTURE(BM_SceneAgainstBareLoop, demo, "demo")->Iterations(5);
BENCHMARK_CAPTURE(BM_SceneAgainstBareLoop, i2c, "i2c")->Iterations(5);
BENCHMARK_CAPTURE(BM_SceneAgainstBareLoop, loop, "loop")->Iterations(5);

// Argument: 0 = LPT1 alone on the bus, 1 = six more ports mapped before it.
BENCHMARK(BM_CaptureLoop_Resolved)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureLoop_BusLookup)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordCommand_NoDelay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalibrateMaxRate)->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace
