#pragma once
// "Осциллограф": live bursts of the probe lines in the channel window's small
// strips until the right mouse button.
#include <cstdint>

#include "kit/types.h"

namespace shell {

// Where the live traces lie: the pointer keeps out of it while they run.
constexpr kit::Rect LIVE_TRACES_RECT{0, 22, 100, 320};

// The handler of "Осциллограф". Returns 0.
uint16_t scope_command(kit::Frame* frame, kit::Control* control);

}  // namespace shell
