#pragma once
// The two windows of the upper screen: the channel window (letters, live
// strips, sync panel) and the waveform window (strips, status line, position
// bar, keys and the trace click area), and the switching of a channel.
#include <cstdint>

#include "kit/types.h"

namespace view {

constexpr kit::Rect CHANNEL_WINDOW{0, 22, 100, 320};
constexpr kit::Rect WAVEFORM_WINDOW{102, 22, 636, 320};

// Created, drawn and shown once at start-up, channel window first.
void build_channel_window();
void build_waveform_window();

// Switches channel i on or off: its flag, the channel masks, both strips and
// its letter.
void toggle_channel(uint8_t channel);
// The click handler of the channel letters: the channel under the pointer,
// once the button is released. Returns 0.
uint16_t toggle_channel(kit::Frame* frame, kit::Control* control);

// Draws the letter of channel i in the channel window, light green when
// enabled, light blue when not.
void draw_channel_letter(uint8_t channel);

}  // namespace view
