// What a redraw of the traces costs: the whole waveform view for four channels
// (three row writes and one downward copy per strip), in both scales, and the
// composition of one strip's rows alone. A one-step scroll and every
// oscilloscope burst pay this.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "acquire/acquire.h"
#include "core/core_state.h"
#include "core/hardware_config.h"
#include "core/settings.h"
#include "platform/video.h"
#include "view/view.h"

namespace {

std::vector<uint8_t> buffer(core::SAMPLE_BUFFER_BYTES);

void set_up(bool zoom) {
    core::hardware_config_reset();
    core::settings_set_defaults();
    core::settings.zoom_x2 = zoom;
    acquire::acquire_reset();
    acquire::unpack_channel_mask();
    view::view_reset();
    std::mt19937 random(1);
    for (uint8_t& b : buffer)
        b = static_cast<uint8_t>(random() & 0x0F);  // an edge almost everywhere
    core::core_state.sample_buffer = buffer.data();
    platform::video_set_mode(platform::VideoMode::vga_640x480x16);
}

void BM_DrawAllChannels(benchmark::State& state) {
    set_up(state.range(0) != 0);
    uint16_t start = 0;
    for (auto _ : state) {
        view::view_state.view_start = start;
        start = static_cast<uint16_t>((start + 2) % 59000);
        view::draw_all_channels();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 4);  // strips
    core::core_state.sample_buffer = nullptr;
}
BENCHMARK(BM_DrawAllChannels)->ArgName("zoom")->Arg(0)->Arg(1);

void BM_ComposeTrace(benchmark::State& state) {
    set_up(false);
    view::TraceRows rows;
    for (auto _ : state) {
        view::compose_trace(buffer.data() + 1, 256, 0x01, buffer[0], false, rows);
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 256);  // samples
    core::core_state.sample_buffer = nullptr;
}
BENCHMARK(BM_ComposeTrace);

}  // namespace
