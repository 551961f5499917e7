// The handler lives apart from the playing itself, so that what plays can be
// linked and tested without the acquisition and the view it takes its
// recording from.
#include <string>

#include "acquire/acquire_state.h"
#include "kit/pointer.h"
#include "platform/ports.h"
#include "shell/dialogs.h"
#include "shell/hardware_config.h"
#include "shell/playback.h"
#include "shell/settings.h"
#include "shell/shell_state.h"
#include "view/view_state.h"

namespace shell {

uint16_t playback_command(kit::Frame*, kit::Control*) {
    const uint8_t channel_lines = static_cast<uint8_t>((1u << hardware_config.channel_count) - 1);
    PlaybackRequest request;
    request.samples = shell_state.sample_buffer;
    request.length = view::view_state.record_length;
    request.channel_mask = settings.channel_mask & channel_lines;
    request.sample_delay = acquire::acquire_state.sample_delay;
    request.repeat = settings.loop_playback != 0;
    request.output_port = hardware_config.output_port;

    kit::set_pointer_shape(platform::PointerShape::hourglass);
    const PlaybackEnd end = play_samples(request);
    kit::set_pointer_shape(platform::PointerShape::arrow);

    if (end == PlaybackEnd::device_failed) report_port_failure();
    return 0;
}

}  // namespace shell
