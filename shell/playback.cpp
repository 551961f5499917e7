#include "shell/playback.h"

#include "kit/event.h"
#include "platform/clock.h"
#include "platform/ports.h"

namespace shell {

PlaybackState playback_state;

void playback_reset() {
    playback_state = PlaybackState{};
}

namespace {

// Only the four probe lines are ever driven.
constexpr uint8_t LINE_BITS = 0x0F;

}  // namespace

PlaybackEnd play_samples(const PlaybackRequest& request) {
    playback_state.samples_played = 0;
    if (request.samples == nullptr || request.length == 0 || request.output_port == 0) {
        return playback_state.last_end = PlaybackEnd::nothing_to_play;
    }
    const uint8_t mask = request.channel_mask & LINE_BITS;
    // A delay of 0 would make the loop run as fast as the bus allows, a rate
    // the recording never had; the slowest pace of the counted loop is one pass.
    const uint32_t delay = request.sample_delay == 0 ? 1u : request.sample_delay;
    const PlaybackObserver observer = playback_state.observer;
    kit::clear_right_presses();
    PlaybackEnd end = PlaybackEnd::finished;
    do {
        for (uint32_t i = 0; i < request.length; ++i) {
            const uint8_t value = request.samples[i] & mask;
            platform::port_write(request.output_port, value);
            ++playback_state.samples_played;
            if (observer != nullptr) observer(i, value);
            platform::delay_loop(delay);
            if (platform::port_failed(request.output_port)) {
                end = PlaybackEnd::device_failed;
                break;
            }
            if (kit::right_presses() != 0) {
                end = PlaybackEnd::stopped;
                break;
            }
        }
    } while (end == PlaybackEnd::finished && request.repeat);
    return playback_state.last_end = end;
}

}  // namespace shell
