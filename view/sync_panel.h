#pragma once
// The sync panel of the channel window: the sync channel letters and the two
// edge symbols the user picks the sync channel and the sync edge with.
#include <cstdint>

#include "kit/types.h"

namespace view {

// x of the sync letter of channel i (integer divisions of the layout).
int sync_letter_x(int channel);

void draw_sync_letters();
void draw_edge_symbols();
// Click handlers of the letters and of the edge symbols. Return 0.
uint16_t choose_sync_channel(kit::Frame* frame, kit::Control* control);
uint16_t choose_sync_level(kit::Frame* frame, kit::Control* control);

// "Синхро:", the letters, the symbols and their click areas, in the channel window.
void build_sync_panel(kit::Frame* channel_window);

}  // namespace view
