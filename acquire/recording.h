#pragma once
// The recording engine: the command "   Запись  ". One burst of 60000 samples
// from the sampling port, at once or after a number of trigger changes, at the
// pace of the time/div control or, in delta mode, as the sequence of distinct
// input states. The capture loops store raw register bytes and nothing else;
// masking, alignment and inversion are done afterwards over the whole buffer.
// A press of the right mouse button ends the wait and the loops that can be
// interrupted.
#include <cstdint>

#include "acquire/acquire_state.h"
#include "kit/types.h"

namespace acquire {

// Below this delay count, a delayed capture runs with interrupts disabled and
// cannot be aborted; from it on, unless "Запрет прерываний" is set, it runs
// with interrupts enabled and tests the right button after every sample.
constexpr uint16_t INTERRUPTIBLE_DELAY_MIN = 200;
// Delay passes the interruptible loop gives up to pay for its abort test.
constexpr uint16_t ABORT_TEST_DELAY = 16;

// Which loop a recording runs with these options.
CaptureLoop select_capture_loop(bool delta_recording, uint16_t sample_delay, bool interrupts_off);

// The handler of "   Запись  ". Returns 0.
uint16_t record_command(kit::Frame* frame, kit::Control* control);

}  // namespace acquire
