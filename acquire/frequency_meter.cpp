#include "acquire/frequency_meter.h"

#include "acquire/acquire_state.h"
#include "acquire/timer_hook.h"

namespace acquire {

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
