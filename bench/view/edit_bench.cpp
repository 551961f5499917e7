// Each editing pass over the 60000 samples of the buffer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "view/editing.h"

namespace {

// The value changes at multiples of 3 and, less often, of 17, so the passes meet short uneven
// runs: samples 0 to 2 are 0, sample 3 is 1, sample 16 is 5 ^ 0 = 5 and sample 17 is 5 ^ 1 = 4.
// The buffer is 256 bytes longer than the samples being counted.
std::vector<uint8_t> busy_buffer() {
    std::vector<uint8_t> b(view::EDIT_SAMPLE_COUNT + 256);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>((i / 3) ^ (i / 17));
    return b;
}

void report(benchmark::State& state) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * view::EDIT_SAMPLE_COUNT));
}

void BM_InvertChannels(benchmark::State& state) {
    std::vector<uint8_t> b = busy_buffer();
    for (auto _ : state) {
        view::invert_channels(b.data(), 0x0F);
        benchmark::ClobberMemory();
    }
    report(state);
}

void BM_PermuteChannels(benchmark::State& state) {
    std::vector<uint8_t> b = busy_buffer();
    for (auto _ : state) {
        view::permute_channels(b.data(), 0x0F);
        benchmark::ClobberMemory();
    }
    report(state);
}

void BM_CompressSamples(benchmark::State& state) {
    const std::vector<uint8_t> original = busy_buffer();
    std::vector<uint8_t> b;
    for (auto _ : state) {
        state.PauseTiming();
        // The pass edits its buffer in place, so each iteration starts from a fresh copy, made off
        // the clock; otherwise later iterations would compress what is already compressed.
        b = original;
        state.ResumeTiming();
        view::compress_samples(b.data());
        benchmark::ClobberMemory();
    }
    report(state);
}

void BM_StretchSamples(benchmark::State& state) {
    const std::vector<uint8_t> original = busy_buffer();
    std::vector<uint8_t> b;
    for (auto _ : state) {
        state.PauseTiming();
        b = original;
        state.ResumeTiming();
        // The search for the last change is an argument of the timed call, so its cost is part of
        // the figure.
        view::stretch_samples(b.data(), view::last_enabled_change(b.data(), 0x0F));
        benchmark::ClobberMemory();
    }
    report(state);
}

BENCHMARK(BM_InvertChannels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PermuteChannels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompressSamples)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StretchSamples)->Unit(benchmark::kMicrosecond);

}  // namespace
