// What the kit's most frequent work costs: a dialog box coming and going over
// the screen, and a line of text.
#include <benchmark/benchmark.h>

#include "kit/kit.h"
#include "platform/text.h"

using platform::operator""_cp866;

namespace {

void start_screen() {
    kit::kit_reset();
    kit::graphics_start("VGA640x480x16");
}

void BM_ModalWindowOpenClose330x105(benchmark::State& state) {
    start_screen();
    kit::set_save_under(true);
    for (auto _ : state) {
        kit::Frame* w = kit::window_create(155, 187, 155 + 329, 187 + 104);
        kit::window_set_title(w, "Ошибка"_cp866);
        kit::window_set_modal(w, true);
        kit::window_show(w);
        kit::window_close(w);
    }
}
BENCHMARK(BM_ModalWindowOpenClose330x105);

void BM_TextLine60Characters(benchmark::State& state) {
    start_screen();
    const char* line = "Начало 00000  Метка 00000  Длина 60000  ABCDEFGHIJKLMNOPQRST"_cp866;
    kit::text_set_font(kit::FontId::f8x14);
    kit::text_set_colour(15);
    for (auto _ : state) {
        kit::draw_text(20, 200, line);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 60);
}
BENCHMARK(BM_TextLine60Characters);

}  // namespace
