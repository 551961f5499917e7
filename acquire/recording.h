#pragma once
// The recording engine: the command "   Запись  ". One burst of 60000 samples
// from the sampling port, at once or after a number of trigger changes, at the
// pace of the time/div control or, in delta mode, as the sequence of distinct
// input states. The capture loops store raw register bytes and nothing else;
// masking, alignment and inversion are done afterwards over the whole buffer.
// A press of the stop button (acquire_state.stop_button) ends the wait and
// the loops that can be interrupted.
//
// The engine fills the sample buffer and nothing else: the command that runs
// it shows the pointer busy and hands the result to the view and the decoder.
#include <cstdint>

#include "acquire/acquire_state.h"

namespace acquire {

// Below this delay count, a delayed capture runs with interrupts disabled and
// cannot be aborted; from it on, unless "Запрет прерываний" is set, it runs
// with interrupts enabled and tests the right button after every sample.
constexpr uint16_t INTERRUPTIBLE_DELAY_MIN = 200;
// Delay passes the interruptible loop gives up to pay for its abort test.
constexpr uint16_t ABORT_TEST_DELAY = 16;

// Which loop a recording runs with these options.
CaptureLoop select_capture_loop(bool delta_recording, uint16_t sample_delay, bool interrupts_off);

// One recording into the sample buffer: cleared, filled through the trigger
// wait and the capture loop the options select, then masked, aligned and
// inverted. How it ended is in acquire_state.last_recording. False, with
// nothing touched, when there is no sample buffer.
bool record_samples();

}  // namespace acquire
