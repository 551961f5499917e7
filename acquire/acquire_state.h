#pragma once
// The acquisition subsystem's own state: the per-channel enable flags behind
// the channel letters, the masks of the current acquisition, the delay count
// of the time/div control, the calibrated maximum rate, what host we run on
// and the tick countdown the timing loops share with the timer hook.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "acquire/stop_button.h"
#include "platform/clock.h"

namespace acquire {

constexpr int CHANNEL_FLAG_COUNT = 8;  // one byte per possible register bit
constexpr int LIVE_SAMPLE_COUNT = 32;  // one burst of the oscilloscope mode
constexpr size_t HOST_LABEL_BYTES = 4;

enum class CaptureLoop : uint8_t {
    delta,          // only changes are stored; interrupts on; abortable while quiet
    no_delay,       // interrupts off, read and store only
    delay_masked,   // interrupts off, sample_delay passes after each sample
    delay_polling,  // interrupts on, sample_delay - 16 passes, then the abort test
};

enum class RecordingEnd : uint8_t {
    complete,         // all 60000 samples taken
    aborted_wait,     // right button during the trigger wait: buffer left all zero
    aborted_capture,  // right button during the capture: the tail left empty
    device_failed,    // the probe's device failed: what came before it is kept
    writer_behind,    // a recording of any length: no buffer was free for the next chunk
};

// How the last recording went (for the error box of a failed device, and for tests).
struct RecordingOutcome {
    CaptureLoop loop = CaptureLoop::no_delay;
    RecordingEnd end = RecordingEnd::complete;
    uint16_t samples_stored = 0;  // slots written by the capture, sample 0 included
    // Samples a second as the machine's clock measured them over the capture;
    // 0 when it gives none (a delta recording keeps no time, an aborted wait
    // no samples).
    uint64_t rate_hz = 0;
};

struct AcquireState {
    uint8_t channel_flags[CHANNEL_FLAG_COUNT] = {};  // bit 0 of entry i: channel i enabled
    uint8_t read_mask = 0;                           // register bits that carry enabled channels
    uint8_t inversion_mask = 0;  // sample bits flipped by "Инверсия входов"
    uint8_t sync_mask = 0;       // register bit of the sync channel, 0 when it is disabled
    uint16_t sample_delay = 0;   // delay-loop passes after each sample: time_div x 10
    uint32_t max_rate = 0;       // calibrated samples per second
    // A device that samples at its own clock (acquire/stream_rate.h): the
    // rate kvtool record asks for (0: from time/div) and the rate the last
    // measurement ran it at (0 on a port).
    uint64_t stream_rate_request_hz = 0;
    uint64_t stream_rate_hz = 0;
    bool windows_host = false;                                  // start-up found a Windows host
    char host_label[HOST_LABEL_BYTES] = {'D', 'O', 'S', '\0'};  // "Win" on a Windows host
    // Written by the timer hook at interrupt time, set and polled by the
    // timing loops; a byte access needs nothing more than an atomic.
    std::atomic<uint8_t> tick_countdown{0};
    platform::TickHandler saved_timer_vector = nullptr;  // the handler the hook replaced
    bool timer_hooked = false;
    uint8_t live_buffer[LIVE_SAMPLE_COUNT] = {};  // the oscilloscope's latest burst
    StopButton stop_button{};                     // set by the program: the right button
    RecordingOutcome last_recording{};
};

extern AcquireState acquire_state;

// Everything back to its initial value (tests; start-up begins from it).
void acquire_reset();

}  // namespace acquire
