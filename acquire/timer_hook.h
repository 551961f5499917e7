#pragma once
// Our own timer-tick handler, installed in place of the current one for the
// length of one measurement: it only counts tick_countdown down. While it is in
// place nothing else that hangs off the timer tick runs.
//
// The timing loops use it in one idiom: wait_for_tick() returns right after a
// tick has arrived; the loop then stores the number of whole ticks it wants to
// measure into tick_countdown and runs until that reaches 0.
#include <atomic>
#include <cstdint>

#include "acquire/acquire_state.h"

namespace acquire {

void timer_hook_install();  // keeps the current handler, puts timer_tick in its place
void timer_hook_remove();   // puts the kept handler back
void timer_tick();          // the handler: tick_countdown - 1, wrapping from 0 to 255

// Spins until tick_countdown changes, i.e. until the next tick has arrived
// (the hook must be installed). False when no tick came within about a second
// (20 tick periods): the machine's timer is not running, nothing can be measured.
bool wait_for_tick();

// True while the measured ticks have not all arrived. The count is read as a
// signed byte: the machine's timer may run two handlers back to back (its
// thread caught up after the host kept it waiting) while the loop is not
// looking, and the countdown then passes 0 and wraps to 255 between two looks.
// Read as "not 0" that gate would stay open for 255 more ticks.
inline bool tick_countdown_running() {
    return static_cast<int8_t>(acquire_state.tick_countdown.load(std::memory_order_relaxed)) > 0;
}

}  // namespace acquire
