#pragma once
// Power for the probe from the parallel port's control lines.
#include <cstdint>

namespace acquire {

// Control register value that drives strobe, auto-feed and select-in (which
// the port inverts) and initialise high, so the four lines can feed the probe.
constexpr uint8_t PROBE_POWER_CONTROL = 0x04;

// When the configuration asks for probe power: writes PROBE_POWER_CONTROL to
// input_port + 1 (the control register of an LPT input). Otherwise writes
// nothing. The power stays on until the program ends.
void probe_power_on();

}  // namespace acquire
