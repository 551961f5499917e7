#pragma once
// The maximum sampling rate: how many reads of the sampling port fit into one
// timer tick, with the loop of the fastest capture, scaled to a second.
#include <cstdint>

namespace acquire {

// reads per tick x 18.5 in 32-bit arithmetic: 18 n + (n >> 1). The rate is
// scaled by 18.5 rather than 18.2 ticks per second, truncating the half.
constexpr uint32_t max_rate_from_count(uint32_t reads_per_tick) {
    return 18u * reads_per_tick + (reads_per_tick >> 1);
}

// Measures and stores max_rate; run by start-up after the probe is powered and
// each time the Info box opens. When the machine's timer gives no tick the
// rate stays 0 rather than the program hanging.
void calibrate_max_rate();

}  // namespace acquire
