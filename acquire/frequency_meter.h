#pragma once
// The frequency meter's measurement: the rising edges of the sync line during
// a gate of nine timer ticks. The meter window (the panel's " Частотомер")
// shows twice the count, in hertz, after every gate.
#include <cstdint>

#include "acquire/sampling_port.h"

namespace acquire {

constexpr uint8_t METER_GATE_TICKS = 9;

// One gate: our timer hook in place, the gate opened at the next tick edge,
// then the rising edges of the raw register bit under `sync_mask` counted
// until nine ticks have passed ("Инверсия входов" does not apply). A line
// that is high when the gate opens counts only once it has been low. 0 with
// a sync mask of 0, and when the timer is not running.
uint32_t meter_count_gate(const SamplingPort& port, uint8_t sync_mask);

}  // namespace acquire
