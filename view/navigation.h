#pragma once
// Moving the view: one-step scrolls (one per vertical retrace), pages, Home
// and End, the jump to the next change of a channel, and the buttons and keys
// that run them. Every move ends in setting the position slider.
#include <cstdint>

#include "kit/types.h"

namespace view {

constexpr uint16_t SCROLL_STEP = 2;

// Handlers of the buttons and keys; called from a picture button they show
// it pressed during the step. Called with no control they just move. Return 0.
uint16_t scroll_left(kit::Frame* frame = nullptr, kit::Control* control = nullptr);
uint16_t scroll_right(kit::Frame* frame = nullptr, kit::Control* control = nullptr);
uint16_t page_forward(kit::Frame* frame = nullptr, kit::Control* control = nullptr);
uint16_t page_back(kit::Frame* frame = nullptr, kit::Control* control = nullptr);
uint16_t go_to_start(kit::Frame* frame = nullptr, kit::Control* control = nullptr);
uint16_t go_to_end(kit::Frame* frame = nullptr, kit::Control* control = nullptr);

// Moves the view to the next sample at which one of the masked channels
// differs from its level at the current position; stays when there is none.
void find_next_change(uint8_t channel_mask);
// The next-change button: follows the press, then the next change of any
// enabled channel.
uint16_t next_change_button(kit::Frame* frame, kit::Control* control);

// The navigation keys (global, repeating): Page Down/Up, End, Home, the
// arrows, and left Shift+F1.. for the next change of channel A.. (one per
// configured channel).
void define_navigation_keys();

}  // namespace view
