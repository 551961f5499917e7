#pragma once
// The frequency meter's measurement: the rising edges of the sync line during
// a gate of nine timer ticks. The meter window (the panel's " Частотомер")
// shows twice the count, in hertz, after every gate.
#include <cstdint>

#include "acquire/acquire_state.h"
#include "acquire/sampling_port.h"
#include "acquire/timer_hook.h"

namespace acquire {

constexpr uint8_t METER_GATE_TICKS = 9;

// The gate's two-state loop over a reader of the sampling port, until the
// timer hook has counted tick_countdown down to 0: nothing per step but the
// read, the level test and, where the state asks for it, the look at the
// countdown. Returns the rising edges of the bits under `sync_mask`.
template <class Reader>
uint32_t count_rising_edges(Reader read, uint8_t sync_mask) {
    uint32_t edges = 0;
    bool high = (read() & sync_mask) != 0;
    for (;;) {
        if (high) {
            if (!tick_countdown_running()) break;
            high = (read() & sync_mask) != 0;
        } else if ((read() & sync_mask) != 0) {
            ++edges;
            high = true;
        } else if (!tick_countdown_running()) {
            break;
        }
    }
    return edges;
}

// The same gate on a device that samples at its own clock, counted by its
// clock: `samples` consecutive samples, the gate's nine ticks at its rate.
template <class Reader>
uint32_t count_rising_edges_in(Reader read, uint8_t sync_mask, uint64_t samples) {
    uint32_t edges = 0;
    if (samples == 0) return 0;
    bool high = (read() & sync_mask) != 0;
    for (uint64_t left = samples - 1; left != 0; --left) {
        const bool now_high = (read() & sync_mask) != 0;
        edges += !high && now_high;
        high = now_high;
        if constexpr (Reader::can_fail) {
            if (read.failed()) break;
        }
    }
    return edges;
}

// Samples in the gate of nine ticks at `rate_hz`, rounded down.
uint64_t meter_gate_samples(uint64_t rate_hz);

// One gate: our timer hook in place, the gate opened at the next tick edge,
// then the rising edges of the raw register bit under `sync_mask` counted
// until nine ticks have passed ("Инверсия входов" does not apply). A line
// that is high when the gate opens counts only once it has been low. 0 with
// a sync mask of 0, and when the timer is not running. A device that samples
// at its own clock samples at its top rate for the gate, started at the tick
// and stopped at the gate's end, and the gate is its samples.
uint32_t meter_count_gate(const SamplingPort& port, uint8_t sync_mask);

}  // namespace acquire
