#pragma once
// The "Информация" box: the ports in use, the maximum sampling rate (measured
// again each time the box opens) and the free memory; where the buffer's
// sample rate is known (a recording, a loaded sigrok session or VCD), also
// that rate, how long the capture lasts and the mark's time, in a box grown
// downwards to hold them; with a long capture open, where the buffer's window
// stands in it. It stays on screen, modal, until the user closes it
// with Esc or its close button.
#include <cstdint>
#include <string>

#include "kit/types.h"

namespace shell {

constexpr kit::Rect INFO_BOX_RECT{180, 100, 460, 260};
constexpr int INFO_TEXT_COLUMN = 3;
constexpr int INFO_INPUT_PORT_ROW = 3;
constexpr int INFO_OUTPUT_PORT_ROW = 5;
constexpr int INFO_RATE_ROW = 7;
constexpr int INFO_MEMORY_ROW = 9;
// With a known sample rate: three more rows, and the box as much taller.
constexpr int INFO_SAMPLE_RATE_ROW = 11;
constexpr int INFO_LENGTH_ROW = 13;
constexpr int INFO_MARK_ROW = 15;
constexpr kit::Rect INFO_BOX_WITH_RATE_RECT{180, 100, 460, 344};
// With a long capture open (core/capture_window.h): two more rows after the
// others, where the window begins and how long the whole capture is (as times
// where the rate is known), and the box as much taller again.
constexpr int INFO_WINDOW_ROWS_HEIGHT = 56;

// A rate as the box shows it: "2 МГц", "19,2 кГц", "300 Гц" (code page 866).
std::string info_rate_text(uint64_t rate_hz);
// The time of `samples` samples at `rate_hz` (not 0): "410 мкс", "7,5 мс",
// "0 с" (code page 866), to three decimals.
std::string info_time_text(uint64_t samples, uint64_t rate_hz);

// Handler of the " Инфо " entry "Информация". Returns 0 with the box open.
uint16_t info_command(kit::Frame* frame, kit::Control* control);

// Closes an information box: its Esc key and its close button.
uint16_t close_info_box(kit::Frame* frame, kit::Control* control);

}  // namespace shell
