// The waveform view alone on the machine, for the scripted runs of the view's
// tests: both windows over a buffer of a known pattern, the keys and the mouse
// as the analyser has them. F12 prints the view's numbers on standard output.
//   view_test_program CHANNELS PATTERN [zoom]
//   PATTERN: length1000  channel A toggles every 10 samples, then rises at 1000 for good
//            counter     a 4-bit count up, one step every 4 samples, over the whole buffer
//            editor      the counter, in editor mode
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "acquire/acquire.h"
#include "core/core_state.h"
#include "core/hardware_config.h"
#include "core/settings.h"
#include "kit/kit.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "view/view.h"

namespace {

std::vector<uint8_t> buffer(core::SAMPLE_BUFFER_BYTES, 0);

uint16_t print_state(kit::Frame*, kit::Control*) {
    const view::ViewState& v = view::view_state;
    std::printf("start=%u mark=%u length=%u max=%u sync=%u level=%u mask=%u\n", v.view_start,
                v.view_mark, v.record_length, v.slider_maximum, core::settings.sync_channel_mask,
                core::settings.sync_level, core::settings.channel_mask);
    std::fflush(stdout);
    return 0;
}

void fill(const char* pattern) {
    if (std::strcmp(pattern, "length1000") == 0) {
        for (int i = 0; i < 1000; ++i) buffer[i] = static_cast<uint8_t>((i / 10) & 1);
        buffer[999] = 0;
        for (int i = 1000; i < view::SAMPLE_COUNT; ++i) buffer[i] = 1;
        return;
    }
    for (int i = 0; i < view::SAMPLE_COUNT; ++i) buffer[i] = static_cast<uint8_t>((i / 4) & 0x0F);
    if (std::strcmp(pattern, "editor") == 0) view::view_state.editor_mode = 1;
}

int program(int argc, char** argv) {
    const int channels = argc > 1 ? std::atoi(argv[1]) : 4;
    core::hardware_config.channel_count = static_cast<uint8_t>(channels);
    core::settings_set_defaults();
    core::settings.zoom_x2 = argc > 3 && std::strcmp(argv[3], "zoom") == 0;
    acquire::unpack_channel_mask();
    core::core_state.sample_buffer = buffer.data();
    fill(argc > 2 ? argv[2] : "length1000");

    if (kit::graphics_start("VGA640x480x16") != kit::StartResult::ok) return 1;
    kit::set_palette(6, 35, 35, 35);
    kit::define_exit_key(kit::key_code(platform::scan::X, platform::SHIFT_ALT), "Exit", 0);
    kit::confine_pointer(kit::Rect{0, 0, 626, 478});
    kit::hotkey_add_global(kit::key_code(platform::scan::F12), print_state, false);
    kit::set_save_under(false);
    view::build_channel_window();
    view::build_waveform_window();
    kit::set_save_under(true);
    view::update_record_length();
    view::view_refresh();
    view::on_position_changed();
    kit::event_loop_run();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    platform::machine_run(program, argc, argv);
}
