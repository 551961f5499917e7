// The time a long recording (kvtool record) loses where one chunk of 60000
// samples ends and the next begins, beside the time between two ordinary
// samples, in one run: real time, the counter scene on LPT1, the chunks
// written to a file as kvtool writes them. Each read of the port is stamped
// from the port's side (a backend that notes the clock, then answers as the
// simulated probe does), so every interval carries the same cost of the stamp
// and the boundary's excess is what the recording itself spends there.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "acquire/acquire.h"
#include "core/core_state.h"
#include "core/hardware_config.h"
#include "core/settings.h"
#include "platform/bios.h"
#include "platform/clock.h"
#include "platform/port_backend.h"
#include "platform/ports.h"

namespace {

constexpr platform::io_port_t LPT1 = 0x378;
constexpr uint64_t CHUNK = acquire::CAPTURE_SLOTS;
constexpr uint64_t CHUNKS = 40;
constexpr uint64_t SAMPLES = CHUNK * CHUNKS;
constexpr size_t WINDOW = 64;

// The stamps of the reads, made before the recording starts.
struct ReadStamps {
    std::vector<int64_t> ns;
    size_t next = 0;
};
ReadStamps stamps;

uint8_t stamped_read(platform::PortRange& range, uint8_t offset) {
    if (stamps.next < stamps.ns.size())
        stamps.ns[stamps.next++] = std::chrono::steady_clock::now().time_since_epoch().count();
    return platform::sim_port_read(range, offset);
}

const platform::PortBackend STAMPING_BACKEND{"stamping", stamped_read,
                                             [](platform::PortRange&, uint8_t, uint8_t) {},
                                             [](platform::PortRange&) {}, nullptr};

bool set_up_machine(benchmark::State& state) {
    platform::bios_reset();
    platform::clock_init(false);
    std::string error;
    if (!platform::port_map_sim(LPT1, platform::PortKind::parallel, "counter:1000", error)) {
        state.SkipWithError(error.c_str());
        return false;
    }
    uint8_t offset = 0;
    platform::PortRange* range = platform::port_find_range(LPT1, offset);
    range->backend = &STAMPING_BACKEND;
    core::hardware_config_reset();
    core::hardware_config.input_port = LPT1 + platform::LPT_STATUS;
    core::hardware_config.input_kind = 'L';
    core::hardware_config.port_mask = core::LPT_PORT_MASK;
    core::hardware_config.port_shift = core::LPT_PORT_SHIFT;
    core::settings_set_defaults();
    acquire::acquire_reset();
    acquire::acquire_state.stop_button = acquire::StopButton{[] { return false; }, [] {}};
    acquire::unpack_channel_mask();
    return true;
}

double percentile(std::vector<int64_t> values, double p) {
    if (values.empty()) return 0;
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(p * values.size()));
    std::nth_element(values.begin(), values.begin() + static_cast<long>(at), values.end());
    return static_cast<double>(values[at]);
}

// Read i is sample i: the trigger wait of "Авт" reads sample 0, each chunk
// reads its own sample 0 and then the rest. Boundary k lies between samples
// k * 60000 - 1 and k * 60000.
void BM_RecordStream_ChunkBoundary(benchmark::State& state) {
    if (!set_up_machine(state)) return;
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() / "kalvero-bench-record-stream.bin";
    std::vector<int64_t> ordinary, boundary, across, within;
    for (auto _ : state) {
        stamps.ns.assign(SAMPLES + 1, 0);
        stamps.next = 0;
        std::FILE* file = std::fopen(out.c_str(), "wb");
        const auto sink = [&](const uint8_t* chunk, size_t count) {
            return std::fwrite(chunk, 1, count, file) == count;
        };
        const acquire::StreamOutcome outcome = acquire::record_stream(SAMPLES, sink);
        std::fclose(file);
        if (outcome.samples != SAMPLES || stamps.next != SAMPLES) {
            state.SkipWithError(
                ("the recording did not read each sample once: " + std::to_string(outcome.samples) +
                 " samples, " + std::to_string(stamps.next) + " reads, end " +
                 std::to_string(int(outcome.end)))
                    .c_str());
            break;
        }
        for (size_t i = 1; i < SAMPLES; ++i) {
            const int64_t d = stamps.ns[i] - stamps.ns[i - 1];
            (i % CHUNK == 0 ? boundary : ordinary).push_back(d);
        }
        // The span of WINDOW intervals either side of each boundary and of as
        // many in the middle of a chunk: what a boundary costs the samples
        // just after it (a cold buffer) is counted too.
        for (size_t at = CHUNK; at < SAMPLES; at += CHUNK) {
            across.push_back(stamps.ns[at + WINDOW] - stamps.ns[at - WINDOW]);
            const size_t middle = at - CHUNK / 2;
            within.push_back(stamps.ns[middle + WINDOW] - stamps.ns[middle - WINDOW]);
        }
    }
    std::filesystem::remove(out);
    const double median = percentile(ordinary, 0.5);
    state.counters["interval_median_ns"] = median;
    state.counters["interval_p99_ns"] = percentile(ordinary, 0.99);
    state.counters["interval_p999_ns"] = percentile(ordinary, 0.999);
    state.counters["boundary_median_ns"] = percentile(boundary, 0.5);
    state.counters["boundary_p90_ns"] = percentile(boundary, 0.9);
    state.counters["boundary_max_ns"] = percentile(boundary, 1.0);
    state.counters["lost_median_ns"] = percentile(boundary, 0.5) - median;
    // The boundary's window against a window inside a chunk.
    state.counters["window_lost_median_ns"] = percentile(across, 0.5) - percentile(within, 0.5);
    state.counters["window_lost_max_ns"] = percentile(across, 1.0) - percentile(within, 0.5);
    platform::clock_shutdown();
    platform::bios_reset();
}
BENCHMARK(BM_RecordStream_ChunkBoundary)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
