#pragma once
// " Частотомер": a small modal window that measures the frequency of the
// sync channel, gate after gate, until the right mouse button.
#include <cstdint>

#include "kit/types.h"

namespace shell {

constexpr kit::Rect METER_WINDOW_RECT{224, 120, 416, 255};
// In the window's client area.
constexpr int METER_START_X = 30;
constexpr int METER_EXIT_X = 107;
constexpr int METER_BUTTON_Y = 72;
constexpr kit::Rect METER_DISPLAY{31, 27, 155, 41};
constexpr int METER_VALUE_COLUMN = 7;
constexpr int METER_HZ_COLUMN = 17;
constexpr int METER_TEXT_ROW = 3;
// On the screen: the square that changes colour after every gate.
constexpr kit::Rect METER_INDICATOR{245, 170, 249, 174};

struct MeterState {
    kit::Frame* meter_window = nullptr;  // while it is open
    uint32_t window_serial = 0;          // tells a closed window from a new one in its slot
};
extern MeterState meter_state;
void meter_reset();

// The handler of " Частотомер": opens the window. Returns 0.
uint16_t meter_command(kit::Frame* frame, kit::Control* control);
// The handler of "Пуск": measures until the right button. Returns 0.
uint16_t meter_start(kit::Frame* frame, kit::Control* control);

}  // namespace shell
