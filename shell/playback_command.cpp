// The handler lives apart from the playing itself, so that what plays can be
// linked and tested without the acquisition and the view it takes its
// recording from.
#include <string>

#include "acquire/acquire_state.h"
#include "core/hardware_config.h"
#include "core/settings.h"
#include "kit/pointer.h"
#include "platform/ports.h"
#include "shell/dialogs.h"
#include "shell/playback.h"
#include "shell/shell_state.h"
#include "view/view_state.h"

namespace shell {

namespace {

constexpr core::io_port_t SERIAL_MCR_OFFSET = 4;
constexpr uint8_t SERIAL_OUTPUT_LINES = 0x03;

}  // namespace

uint16_t playback_command(kit::Frame*, kit::Control*) {
    const uint8_t channel_lines =
        static_cast<uint8_t>((1u << core::hardware_config.channel_count) - 1);
    PlaybackRequest request;
    request.samples = core::core_state.sample_buffer;
    request.length = view::view_state.record_length;
    request.channel_mask = core::settings.channel_mask & channel_lines;
    request.sample_delay = acquire::acquire_state.sample_delay;
    request.repeat = core::settings.loop_playback != 0;
    request.output_port = core::hardware_config.output_port;
    if (core::hardware_config.output_kind == 'C') {
        // A serial port drives two lines, DTR and RTS: bits 0 and 1 of its
        // modem-control register carry channels A and B.
        request.output_port = static_cast<core::io_port_t>(request.output_port + SERIAL_MCR_OFFSET);
        request.channel_mask &= SERIAL_OUTPUT_LINES;
    }

    kit::set_pointer_shape(platform::PointerShape::hourglass);
    const PlaybackEnd end = play_samples(request);
    kit::set_pointer_shape(platform::PointerShape::arrow);

    if (end == PlaybackEnd::device_failed) report_port_failure();
    return 0;
}

}  // namespace shell
