#include "acquire/recording.h"

#include <cstddef>
#include <cstring>

#include "acquire/channel_masks.h"
#include "acquire/host_section.h"
#include "acquire/sampling_port.h"
#include "kit/event.h"
#include "kit/pointer.h"
#include "platform/clock.h"
#include "platform/host.h"
#include "shell/hardware_config.h"
#include "shell/settings.h"
#include "shell/shell_state.h"
#include "view/view.h"

namespace acquire {

namespace {

constexpr size_t SAMPLES = shell::SAMPLE_COUNT;

bool abort_requested() {
    return kit::right_presses() != 0;
}

// What a recording reads its options into before the first port access.
struct RecordingSetup {
    uint8_t read_mask = 0;
    uint8_t trigger_mask = 0;
    uint16_t trigger_count = 0;
    uint16_t sample_delay = 0;
    CaptureLoop loop = CaptureLoop::no_delay;
};

// Waits for `trigger_count` changes under the trigger mask, each against a
// reference read at the start of its own pass. `s0` is left holding the state
// read at the start of the last pass: the state just before the final change.
// False when the right button (or a failed device) ended the wait.
template <class Reader>
bool wait_for_trigger(Reader read, const RecordingSetup& setup, uint8_t& s0) {
    for (uint16_t count = setup.trigger_count; count != 0; --count) {
        s0 = static_cast<uint8_t>(read() & setup.read_mask);
        const uint8_t reference = static_cast<uint8_t>(read() & setup.trigger_mask);
        for (;;) {
            const uint8_t v = static_cast<uint8_t>(read() & setup.trigger_mask);
            if (v != reference) break;
            if (abort_requested()) return false;
            if constexpr (Reader::can_fail) {
                if (read.failed()) return false;
            }
        }
    }
    return true;
}

// The four capture loops. Each returns the number of slots it filled (sample 0
// included) and leaves the rest of the buffer untouched (zero).

template <class Reader>
size_t capture_delta(Reader read, uint8_t* buffer, uint8_t read_mask, RecordingEnd& end) {
    uint8_t prev = static_cast<uint8_t>(read() & read_mask);
    if constexpr (Reader::can_fail) {
        if (read.failed()) {
            end = RecordingEnd::device_failed;
            return 1;  // sample 0 keeps the state read before the trigger
        }
    }
    buffer[0] = prev;
    size_t next = 1;
    while (next < SAMPLES) {
        const uint8_t v = static_cast<uint8_t>(read() & read_mask);
        if constexpr (Reader::can_fail) {
            if (read.failed()) {
                end = RecordingEnd::device_failed;
                break;
            }
        }
        if (v == prev) {
            if (abort_requested()) {
                end = RecordingEnd::aborted_capture;
                break;
            }
            continue;
        }
        buffer[next++] = v;
        prev = v;
    }
    return next;
}

// The fastest loop: read, store, count. Nothing else per sample.
template <class Reader>
size_t capture_no_delay(Reader read, uint8_t* buffer, RecordingEnd& end) {
    size_t i = 1;
    for (; i < SAMPLES; ++i) {
        const uint8_t v = read();
        if constexpr (Reader::can_fail) {
            if (read.failed()) {
                end = RecordingEnd::device_failed;
                break;
            }
        }
        buffer[i] = v;
    }
    return i;
}

template <class Reader>
size_t capture_delay_masked(Reader read, uint8_t* buffer, uint16_t delay, RecordingEnd& end) {
    size_t i = 1;
    for (; i < SAMPLES; ++i) {
        const uint8_t v = read();
        if constexpr (Reader::can_fail) {
            if (read.failed()) {
                end = RecordingEnd::device_failed;
                break;
            }
        }
        buffer[i] = v;
        platform::delay_loop(delay);
    }
    return i;
}

template <class Reader>
size_t capture_delay_polling(Reader read, uint8_t* buffer, uint16_t delay, RecordingEnd& end) {
    const uint16_t passes = static_cast<uint16_t>(delay - ABORT_TEST_DELAY);
    size_t i = 1;
    while (i < SAMPLES) {
        const uint8_t v = read();
        if constexpr (Reader::can_fail) {
            if (read.failed()) {
                end = RecordingEnd::device_failed;
                break;
            }
        }
        buffer[i++] = v;
        platform::delay_loop(passes);
        if (abort_requested()) {
            end = RecordingEnd::aborted_capture;
            break;
        }
    }
    return i;
}

// Trigger wait and capture with one reader. False when the wait was aborted:
// the buffer is then still all zero and gets no channel pass.
template <class Reader>
bool run_capture(Reader read, const RecordingSetup& setup, uint8_t* buffer,
                 RecordingOutcome& outcome) {
    uint8_t s0 = static_cast<uint8_t>(read() & setup.read_mask);
    if (!wait_for_trigger(read, setup, s0)) {
        outcome.end = RecordingEnd::aborted_wait;
        outcome.samples_stored = 0;
        return false;
    }
    buffer[0] = s0;
    size_t stored = 0;
    switch (setup.loop) {
        case CaptureLoop::delta:
            stored = capture_delta(read, buffer, setup.read_mask, outcome.end);
            break;
        case CaptureLoop::no_delay:
            platform::interrupts_disable();
            stored = capture_no_delay(read, buffer, outcome.end);
            platform::interrupts_enable();
            break;
        case CaptureLoop::delay_masked:
            platform::interrupts_disable();
            stored = capture_delay_masked(read, buffer, setup.sample_delay, outcome.end);
            platform::interrupts_enable();
            break;
        case CaptureLoop::delay_polling:
            stored = capture_delay_polling(read, buffer, setup.sample_delay, outcome.end);
            break;
    }
    outcome.samples_stored = static_cast<uint16_t>(stored);
    return true;
}

// Masks, aligns and inverts the whole buffer, empty tail included.
void channel_pass(uint8_t* buffer, const SampleFormula& formula) {
    uint8_t table[256];
    for (unsigned raw = 0; raw < 256; ++raw) table[raw] = formula.apply(static_cast<uint8_t>(raw));
    for (size_t i = 0; i < SAMPLES; ++i) buffer[i] = table[buffer[i]];
}

}  // namespace

CaptureLoop select_capture_loop(bool delta_recording, uint16_t sample_delay, bool interrupts_off) {
    if (delta_recording) return CaptureLoop::delta;
    if (sample_delay == 0) return CaptureLoop::no_delay;
    if (sample_delay < INTERRUPTIBLE_DELAY_MIN || interrupts_off) return CaptureLoop::delay_masked;
    return CaptureLoop::delay_polling;
}

uint16_t record_command(kit::Frame*, kit::Control*) {
    uint8_t* buffer = shell::shell_state.sample_buffer;
    if (buffer == nullptr) return 0;  // start-up allocates it; without it there is nothing to fill

    kit::set_pointer_shape(platform::PointerShape::hourglass);
    std::memset(buffer, 0, SAMPLES);
    kit::clear_right_presses();
    update_channel_masks();
    acquire_state.inversion_mask = compute_inversion_mask();

    const shell::SettingsRecord& options = shell::settings;
    RecordingSetup setup;
    setup.read_mask = acquire_state.read_mask;
    switch (options.sync_mode) {
        case shell::SYNC_MODE_WAIT_ANY:
            setup.trigger_count = options.skip_count;
            setup.trigger_mask = acquire_state.read_mask;
            break;
        case shell::SYNC_MODE_WAIT_SYNC:
            setup.trigger_count = options.skip_count;
            setup.trigger_mask = acquire_state.sync_mask;
            break;
        default:
            setup.trigger_count = 0;
            break;
    }
    setup.sample_delay = acquire_state.sample_delay;
    setup.loop = select_capture_loop(options.delta_recording != 0, setup.sample_delay,
                                     options.interrupts_off != 0);

    RecordingOutcome outcome;
    outcome.loop = setup.loop;
    const SamplingPort port = resolve_sampling_port(shell::hardware_config.input_port);

    enter_host_critical();
    const bool captured =
        with_reader(port, [&](auto read) { return run_capture(read, setup, buffer, outcome); });
    if (captured) channel_pass(buffer, current_sample_formula());
    leave_host_critical();
    acquire_state.last_recording = outcome;

    view::set_position_slider(0);
    view::update_record_length();
    view::view_refresh();
    kit::set_pointer_shape(platform::PointerShape::arrow);
    if (options.auto_decode && acquire_state.auto_decode != nullptr) acquire_state.auto_decode();
    return 0;
}

}  // namespace acquire
