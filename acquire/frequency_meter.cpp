/*
 * Counts the rising edges of the sync line in one gate, timed by the tick countdown for a port and
 * by a number of samples for a self-clocked device.
 */
#include "acquire/frequency_meter.h"

#include "acquire/acquire_state.h"
#include "acquire/stream_rate.h"
#include "acquire/timer_hook.h"
#include "platform/clock.h"
#include "platform/ports.h"

namespace acquire {

uint64_t meter_gate_samples(uint64_t rate_hz) {
    // Widened to 128 bits before multiplying, so a high rate cannot overflow; 500000000 ns at
    // 1000000 Hz would give 500000 samples.
    const unsigned __int128 ns = platform::tick_time_ns(METER_GATE_TICKS);
    return static_cast<uint64_t>(ns * rate_hz / 1000000000u);
}

uint32_t meter_count_gate(const SamplingPort& port, uint8_t sync_mask) {
    timer_hook_install();
    uint32_t edges = 0;
    if (port.self_clocked()) {
        if (wait_for_tick()) {
            const uint64_t rate = platform::port_stream_top_rate(port.address);
            const StreamRun stream(port, rate);
            acquire_state.stream_rate_hz = rate;
            edges = with_reader(port, [&](auto read) {
                return count_rising_edges_in(read, sync_mask, meter_gate_samples(rate));
            });
        }
        timer_hook_remove();
        return edges;
    }
    if (wait_for_tick()) {
        // Set just after a tick edge; at an arbitrary moment the first of the nine ticks would be
        // cut short.
        acquire_state.tick_countdown.store(METER_GATE_TICKS, std::memory_order_relaxed);
        edges = with_reader(port, [&](auto read) { return count_rising_edges(read, sync_mask); });
    }
    timer_hook_remove();
    return edges;
}

}  // namespace acquire
