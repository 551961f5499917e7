// What the screen costs: converting one frame for the window, and the
// downward row copy the trace drawing leans on.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/display.h"
#include "platform/mouse.h"
#include "platform/video.h"

namespace {

void BM_RenderFrame(benchmark::State& state) {
    platform::video_set_mode(platform::VideoMode::vga_640x480x16);
    for (int y = 0; y < 480; ++y) platform::hline(0, 639, y, static_cast<uint8_t>(y & 15));
    platform::mouse_hw_reset();
    platform::mouse_show();
    std::vector<uint32_t> out(640 * 480);
    for (auto _ : state) {
        platform::render_frame(out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_RenderFrame);

void BM_CopyRowDown512x30(benchmark::State& state) {
    platform::video_set_mode(platform::VideoMode::vga_640x480x16);
    for (auto _ : state) {
        platform::copy_row_down(104, 100, 512, 30);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 512 * 30);
}
BENCHMARK(BM_CopyRowDown512x30);

}  // namespace
