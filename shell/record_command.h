#pragma once
// "   Запись  " as the user sees it: the pointer an hourglass while the
// acquisition records, then the new buffer shown from its start and handed to
// the decoder.
#include <cstdint>

#include "acquire/stop_button.h"
#include "kit/types.h"

namespace shell {

// The right button, as the kit's mouse callback counts it: what stops a
// recording, a burst of the oscilloscope and the meter.
acquire::StopButton right_button_stop();

// The handler of "   Запись  ". Returns 0.
uint16_t record_command(kit::Frame* frame, kit::Control* control);

}  // namespace shell
