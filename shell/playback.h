#pragma once
// Playback: the command "Воспроизвед". The recorded samples go out on the
// output port's data lines, bit i = channel i, the way they were recorded:
// sample after sample, each followed by the delay of the time/div control, the
// whole recording again and again while "Цикл-воспроизведение" is on. A press
// of the right mouse button stops it, as it stops a recording.
#include <cstdint>

#include "kit/types.h"

namespace shell {

using io_port_t = uint16_t;

// What to play.
struct PlaybackRequest {
    const uint8_t* samples = nullptr;
    uint16_t length = 0;        // samples 0 .. length - 1
    uint8_t channel_mask = 0;   // lines of disabled channels are driven low
    uint16_t sample_delay = 0;  // delay-loop passes after each sample (at least one is run)
    bool repeat = false;        // start again from sample 0 after the last one
    io_port_t output_port = 0;  // the data register the samples are written to
};

enum class PlaybackEnd : uint8_t {
    nothing_to_play,  // no samples, or no output port
    finished,         // every sample played once
    stopped,          // the right mouse button
    device_failed,    // the output device failed; the lines stay as they were
};

// Told after each sample has been put out on the lines (for tests, which read
// the loop-back plug there); null normally.
using PlaybackObserver = void (*)(uint32_t sample_index, uint8_t value);

struct PlaybackState {
    PlaybackObserver observer = nullptr;
    PlaybackEnd last_end = PlaybackEnd::nothing_to_play;
    uint64_t samples_played = 0;  // by the last playback, repeats included
};
extern PlaybackState playback_state;
void playback_reset();

// Plays `request` until its end or a press of the right button (the count is
// cleared first). The lines keep the last sample played. Interrupts stay on.
PlaybackEnd play_samples(const PlaybackRequest& request);

// The handler of "Воспроизвед": plays the recording (record_length samples of
// the sample buffer) of the enabled channels with the hourglass pointer.
uint16_t playback_command(kit::Frame* frame, kit::Control* control);

}  // namespace shell
