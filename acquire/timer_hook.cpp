#include "acquire/timer_hook.h"

#include <chrono>

#include "acquire/acquire_state.h"
#include "platform/clock.h"
#include "platform/host.h"

namespace acquire {

namespace {
// About a second of ticks: a hook that is in place sees the first of them.
constexpr int WAIT_TICKS_LIMIT = 20;
constexpr int TICK_PERIOD_MS = 55;
}  // namespace

void timer_tick() {
    // The machine's timer needs no end-of-interrupt: a tick is over when its
    // handler returns. It must not charge machine time either (no port access):
    // a handler runs inside the advance that crossed its boundary.
    acquire_state.tick_countdown.fetch_sub(1, std::memory_order_relaxed);
}

void timer_hook_install() {
    if (acquire_state.timer_hooked) return;  // the kept handler must stay the original one
    acquire_state.saved_timer_vector = platform::timer_get_handler();
    platform::interrupts_disable();
    platform::timer_set_handler(timer_tick);
    acquire_state.timer_hooked = true;
    platform::interrupts_enable();
}

void timer_hook_remove() {
    if (!acquire_state.timer_hooked) return;
    platform::interrupts_disable();
    platform::timer_set_handler(acquire_state.saved_timer_vector);
    acquire_state.timer_hooked = false;
    platform::interrupts_enable();
}

bool wait_for_tick() {
    const uint8_t seen = acquire_state.tick_countdown.load(std::memory_order_relaxed);
    const bool virtual_time = platform::clock_is_virtual();
    const auto give_up = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(WAIT_TICKS_LIMIT * TICK_PERIOD_MS);
    for (uint32_t spins = 0; acquire_state.tick_countdown.load(std::memory_order_relaxed) == seen;
         ++spins) {
        // In virtual time each pass moves on to the next tick boundary.
        if (virtual_time ? spins >= WAIT_TICKS_LIMIT
                         : (spins & 0xFFF) == 0 && std::chrono::steady_clock::now() > give_up) {
            return false;
        }
        platform::clock_spin_wait();
    }
    return true;
}

}  // namespace acquire
