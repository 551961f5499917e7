#include "shell/edit_commands.h"

#include <algorithm>

#include "core/core_state.h"
#include "core/settings.h"
#include "platform/text.h"
#include "shell/decode_command.h"
#include "shell/dialogs.h"
#include "shell/shell_state.h"
#include "view/channel_drawing.h"
#include "view/editing.h"
#include "view/position.h"
#include "view/record_length.h"
#include "view/view_state.h"

namespace shell {

using platform::operator""_cp866;

namespace {

// The two edits that change the time scale show the new recording from its start.
// They move every sample, and decode nothing afterwards: the traffic of the
// last decode lies elsewhere now.
void show_from_start() {
    traffic_outdated();
    view::set_position_slider(0);
    view::update_record_length();
    view::view_refresh();
}

}  // namespace

uint16_t invert_command(kit::Frame*, kit::Control*) {
    uint8_t* samples = core::core_state.sample_buffer;
    if (samples == nullptr) return 0;
    view::invert_channels(samples, core::settings.channel_mask);
    view::keep_guard_byte();
    view::draw_all_channels();
    auto_decode_hook();
    return 0;
}

uint16_t permute_command(kit::Frame*, kit::Control*) {
    uint8_t* samples = core::core_state.sample_buffer;
    if (samples == nullptr || !view::permute_channels(samples, core::settings.channel_mask))
        return 0;
    view::keep_guard_byte();
    view::draw_all_channels();
    auto_decode_hook();
    return 0;
}

uint16_t compress_command(kit::Frame*, kit::Control*) {
    uint8_t* samples = core::core_state.sample_buffer;
    if (samples == nullptr) return 0;
    core::core_state.capture_length =
        view::compress_samples(samples, core::core_state.capture_length);
    // Each run of equal samples is halved: about half as many a second.
    shell_state.sample_rate_hz /= 2;
    show_from_start();
    return 0;
}

uint16_t stretch_command(kit::Frame*, kit::Control*) {
    uint8_t* samples = core::core_state.sample_buffer;
    if (samples == nullptr) return 0;
    uint16_t last_change = view::last_enabled_change(samples, core::settings.channel_mask);
    if (last_change >= view::STRETCH_LAST_CHANGE_MAX) {
        if (confirm_box("Внимание"_cp866,
                        "\x03Возможно переполнение буфера.\n\x03Продолжить ?"_cp866) != 1)
            return 0;
        last_change = view::STRETCH_LAST_CHANGE_MAX;
    }
    view::stretch_samples(samples, last_change);
    // Twice the samples for the same time, as far as the buffer goes.
    core::core_state.capture_length = static_cast<uint16_t>(
        std::min<unsigned>(2u * core::core_state.capture_length, core::SAMPLE_COUNT));
    shell_state.sample_rate_hz *= 2;
    show_from_start();
    return 0;
}

}  // namespace shell
