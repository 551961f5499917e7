#include "acquire/frequency_meter.h"

#include "acquire/acquire_state.h"
#include "acquire/timer_hook.h"

namespace acquire {

namespace {

bool gate_open() {
    return acquire_state.tick_countdown.load(std::memory_order_relaxed) != 0;
}

// The two-state loop: nothing per step but the read, the level test and, where
// the state asks for it, the look at the countdown.
template <class Reader>
uint32_t count_rising_edges(Reader read, uint8_t sync_mask) {
    uint32_t edges = 0;
    bool high = (read() & sync_mask) != 0;
    for (;;) {
        if (high) {
            if (!gate_open()) break;
            high = (read() & sync_mask) != 0;
        } else if ((read() & sync_mask) != 0) {
            ++edges;
            high = true;
        } else if (!gate_open()) {
            break;
        }
    }
    return edges;
}

}  // namespace

uint32_t meter_count_gate(const SamplingPort& port, uint8_t sync_mask) {
    timer_hook_install();
    uint32_t edges = 0;
    if (wait_for_tick()) {
        acquire_state.tick_countdown.store(METER_GATE_TICKS, std::memory_order_relaxed);
        edges = with_reader(port, [&](auto read) { return count_rising_edges(read, sync_mask); });
    }
    timer_hook_remove();
    return edges;
}

}  // namespace acquire
