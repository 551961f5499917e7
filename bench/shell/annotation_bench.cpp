// What the annotation rows add to a redraw of the traces: draw_all_channels
// for four channels on a busy I2C capture (a byte every 36 samples, seven
// or so on a screen, with their acknowledges, STARTs and STOPs), without
// and with the rows, side by side; and with 60000 one-sample events (noise
// on a clock line), a box in every cell of the screen.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "acquire/acquire.h"
#include "core/core_state.h"
#include "core/hardware_config.h"
#include "core/settings.h"
#include "decode/decoder.h"
#include "decode/event.h"
#include "decode/protocol_table.h"
#include "platform/video.h"
#include "shell/annotations.h"
#include "view/view.h"

namespace {

std::vector<uint8_t> buffer(core::SAMPLE_BUFFER_BYTES);

// SCL on A, SDA on B, two samples a clock phase: START, an address, bytes
// with their acknowledges, STOP, over and over; C and D noise.
void busy_i2c(std::vector<uint8_t>& out) {
    std::mt19937 random(7);
    size_t at = 0;
    auto put = [&](int scl, int sda) {
        if (at < core::SAMPLE_COUNT)
            out[at++] = static_cast<uint8_t>(scl | (sda << 1) | ((random() & 3) << 2));
    };
    auto bit = [&](int b) { put(0, b), put(0, b), put(1, b), put(1, b); };
    while (at < core::SAMPLE_COUNT) {
        put(1, 1), put(1, 0), put(0, 0);  // START
        for (int byte = 0; byte < 8; ++byte) {
            const int value = byte == 0 ? 0xA0 : static_cast<int>(random() & 0xFF);
            for (int i = 7; i >= 0; --i) bit((value >> i) & 1);
            bit(0);  // ACK
        }
        put(0, 0), put(1, 0), put(1, 1);  // STOP
    }
    out[core::SAMPLE_COUNT] = out[core::SAMPLE_COUNT - 1];
}

void set_up() {
    core::hardware_config_reset();
    core::settings_set_defaults();
    acquire::acquire_reset();
    acquire::unpack_channel_mask();
    view::view_reset();
    busy_i2c(buffer);
    core::core_state.sample_buffer = buffer.data();
    platform::video_set_mode(platform::VideoMode::vga_640x480x16);
    decode::use_protocols();
}

std::vector<view::AnnotationBox> i2c_boxes() {
    decode::EventList events;
    std::unique_ptr<decode::Decoder> decoder =
        decode::protocol_by_number(1)->make_events(events, decode::ProtocolOptions{});
    decoder->feed(buffer.data(), core::SAMPLE_COUNT);
    decoder->finish();
    return shell::annotation_boxes(events.kept(), "i2c", view::annotation_band().rows);
}

std::vector<view::AnnotationBox> noise_boxes() {
    std::vector<decode::KeptEvent> events(core::SAMPLE_COUNT);
    for (uint32_t i = 0; i < core::SAMPLE_COUNT; ++i) {
        events[i].event.start = events[i].event.end = i;
        events[i].event.kind = decode::EventKind::warning;
        events[i].event.row = decode::EventRow::warnings;
        events[i].text = "short pulse";
    }
    return shell::annotation_boxes(events, "i2c", view::annotation_band().rows);
}

// 0: no rows; 1: the busy I2C's rows; 2: 60000 one-sample boxes.
void BM_DrawAllChannelsWithRows(benchmark::State& state) {
    set_up();
    if (state.range(0) != 0) {
        view::show_annotation_rows(true);
        view::set_annotation_boxes(state.range(0) == 1 ? i2c_boxes() : noise_boxes());
    }
    uint16_t start = 0;
    for (auto _ : state) {
        view::view_state.view_start = start;
        start = static_cast<uint16_t>((start + 2) % 59000);
        view::draw_all_channels();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 4);  // strips
    view::view_reset();
    core::core_state.sample_buffer = nullptr;
}
BENCHMARK(BM_DrawAllChannelsWithRows)->ArgName("rows")->Arg(0)->Arg(1)->Arg(2);

}  // namespace
