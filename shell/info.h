#pragma once
// The "Информация" box: the ports in use, the maximum sampling rate (measured
// again each time the box opens) and the free memory. It stays on screen,
// modal, until the user closes it with Esc or its close button.
#include <cstdint>

#include "kit/types.h"

namespace shell {

constexpr kit::Rect INFO_BOX_RECT{180, 100, 460, 260};
constexpr int INFO_TEXT_COLUMN = 3;
constexpr int INFO_INPUT_PORT_ROW = 3;
constexpr int INFO_OUTPUT_PORT_ROW = 5;
constexpr int INFO_RATE_ROW = 7;
constexpr int INFO_MEMORY_ROW = 9;

// Handler of the " Инфо " entry "Информация". Returns 0 with the box open.
uint16_t info_command(kit::Frame* frame, kit::Control* control);

// Closes an information box: its Esc key and its close button.
uint16_t close_info_box(kit::Frame* frame, kit::Control* control);

}  // namespace shell
