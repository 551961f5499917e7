#pragma once
// The view position: the slider bound to view_start, its maximum, the redraw
// that follows every change of position, the full refresh after a change of
// the data, and the status line numbers ("Начало", "Метка", "Длина").
#include <cstdint>

#include "kit/types.h"

namespace view {

// Text grid of the status line in the waveform window.
constexpr int STATUS_ROW = 19;
constexpr int START_COLUMN = 9;
constexpr int MARK_COLUMN = 23;
constexpr int LENGTH_COLUMN = 58;

// Sets the position slider: clamped to its maximum, stored in view_start,
// then on_position_changed. Before the waveform window exists only view_start
// is set (clamped).
void set_position_slider(uint16_t value);
// The slider's value (view_start before the window exists).
uint16_t position_slider_value();
// A new slider maximum (a value above it is brought down, with a redraw).
void set_slider_maximum(uint16_t maximum);

// The slider's change handler: redraws the strips and "Начало" when view_start
// differs from what was drawn last. Returns 0.
uint16_t on_position_changed(kit::Frame* frame = nullptr, kit::Control* control = nullptr);

// The full update after the buffer, its length or the zoom changed: the guard
// byte, the slider maximum, the mark and position clamped, "Длина" and
// "Метка" printed, every strip redrawn.
void view_refresh();
// The handler form of view_refresh ("Масштаб x2"). Returns 0.
uint16_t view_refresh_command(kit::Frame* frame, kit::Control* control);

// A status number with "%05u" at its column of the status line, opaque.
void print_status_number(int column, uint16_t value);

}  // namespace view
