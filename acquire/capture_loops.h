#pragma once
// The trigger wait and the four capture loops of a recording, as templates over
// a reader of the sampling port (sampling_port.h), so that each kind of port
// gets loops with its read inlined. The time-series loops fill slots
// 1 .. slots - 1 (59999 for a recording) with raw register bytes; the caller
// has stored sample 0. Each loop returns the number of slots filled, sample 0
// included, and leaves the rest of the buffer untouched.
#include <cstddef>
#include <cstdint>

#include "acquire/acquire_state.h"
#include "acquire/recording.h"
#include "acquire/sampling_port.h"
#include "core/core_state.h"
#include "platform/clock.h"

namespace acquire {

constexpr size_t CAPTURE_SLOTS = core::SAMPLE_COUNT;

// The right button, counted by the mouse driver's callback while we run.
inline bool abort_requested() {
    return acquire_state.stop_button.pressed();
}

// Waits for `trigger_count` changes under the trigger mask, each against a
// reference read at the start of its own pass. `s0` is left holding the state
// read at the start of the last pass: the state just before the final change.
// False when the right button (or a failed device) ended the wait.
template <class Reader>
bool wait_for_trigger(Reader read, uint16_t trigger_count, uint8_t read_mask, uint8_t trigger_mask,
                      uint8_t& s0) {
    for (uint16_t count = trigger_count; count != 0; --count) {
        s0 = static_cast<uint8_t>(read() & read_mask);
        const uint8_t reference = static_cast<uint8_t>(read() & trigger_mask);
        for (;;) {
            const uint8_t v = static_cast<uint8_t>(read() & trigger_mask);
            if (v != reference) break;
            if (abort_requested()) return false;
            if constexpr (Reader::can_fail) {
                if (read.failed()) return false;
            }
        }
    }
    return true;
}

template <class Reader>
size_t capture_delta(Reader read, uint8_t* buffer, uint8_t read_mask, RecordingEnd& end,
                     size_t slots = CAPTURE_SLOTS) {
    uint8_t prev = static_cast<uint8_t>(read() & read_mask);
    if constexpr (Reader::can_fail) {
        if (read.failed()) {
            end = RecordingEnd::device_failed;
            return 1;  // sample 0 keeps the state read before the trigger
        }
    }
    buffer[0] = prev;
    size_t next = 1;
    while (next < slots) {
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
size_t capture_no_delay(Reader read, uint8_t* buffer, RecordingEnd& end,
                        size_t slots = CAPTURE_SLOTS) {
    size_t i = 1;
    for (; i < slots; ++i) {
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
size_t capture_delay_masked(Reader read, uint8_t* buffer, uint16_t delay, RecordingEnd& end,
                            size_t slots = CAPTURE_SLOTS) {
    size_t i = 1;
    for (; i < slots; ++i) {
        const uint8_t v = read();
        if constexpr (Reader::can_fail) {
            if (read.failed()) {
                end = RecordingEnd::device_failed;
                break;
            }
        }
        buffer[i] = v;
        pause_after_sample<Reader>(delay);
    }
    return i;
}

template <class Reader>
size_t capture_delay_polling(Reader read, uint8_t* buffer, uint16_t delay, RecordingEnd& end,
                             size_t slots = CAPTURE_SLOTS) {
    // The loop is chosen only for delays of 200 and more; a smaller one must
    // still not wrap round to a delay of minutes.
    const uint16_t passes =
        delay > ABORT_TEST_DELAY ? static_cast<uint16_t>(delay - ABORT_TEST_DELAY) : uint16_t{0};
    size_t i = 1;
    while (i < slots) {
        const uint8_t v = read();
        if constexpr (Reader::can_fail) {
            if (read.failed()) {
                end = RecordingEnd::device_failed;
                break;
            }
        }
        buffer[i++] = v;
        pause_after_sample<Reader>(passes);
        if (abort_requested()) {
            end = RecordingEnd::aborted_capture;
            break;
        }
    }
    return i;
}

}  // namespace acquire
