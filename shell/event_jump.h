#pragma once
// From the decoded traffic to the samples: the one way the view is taken to
// an event (a line of the log viewer, F3 and Ctrl+F3, "Поиск"), and the
// place those searches go on from.
//
// An event is shown at the left of the waveform window: "Начало" on its
// first sample (as far as the position slider goes: near the end of the
// record the view stops at its last position) and the mark on it. The
// searches go on from the view's position, or from the event the last jump
// showed while the view still stands where that jump left it, so that a jump
// the slider's end held back does not find the same event again.
#include <cstdint>

#include "kit/types.h"

namespace shell {

struct EventJumpState {
    bool jumped = false;      // a jump has shown an event
    uint64_t sample = 0;      // the first sample of that event
    uint64_t view_start = 0;  // where the view stood after it, in the whole capture
};
extern EventJumpState event_jump_state;
void event_jump_reset();

// Puts the event that begins at `sample` at the left of the waveform window,
// the mark on it. In a long capture `sample` is one of the whole capture: the
// window that holds it is shown first.
void show_event_at(uint64_t sample);

// The sample the searches go on from (see above).
uint64_t search_position();

// F3: the next event that begins after the search position; Ctrl+F3: the
// last that begins before it. "Не найдено" when there is none (no decode, a
// decode that found nothing, the buffer changed since). Return 0.
uint16_t next_event_command(kit::Frame* frame = nullptr, kit::Control* control = nullptr);
uint16_t previous_event_command(kit::Frame* frame = nullptr, kit::Control* control = nullptr);

// F3 and Ctrl+F3, global as the view's navigation keys are. Shift+F3 stays
// the next change of channel C.
void define_event_keys();

}  // namespace shell
