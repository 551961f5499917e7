#pragma once
// The oscilloscope's acquisition: bursts of 32 samples into the live buffer,
// free-running or, in the two waiting sync modes, started at an edge of the
// sync line. The command that runs it (the panel's "Осциллограф") draws each
// burst and stops at the right button; the recording in the sample buffer is
// never touched.
#include <cstdint>

#include "acquire/sampling_port.h"

namespace acquire {

// What a run of the oscilloscope fixes at its start.
struct ScopeSetup {
    SamplingPort port{};
    uint8_t port_shift = 0;
    uint8_t inversion_mask = 0;  // (channel_mask AND port_mask) with "Инверсия входов", else 0
    uint8_t sync_mask = 0;         // the sync channel's register bit, 0 when it is switched off
    uint8_t level_pattern = 0;     // the sync bit while the line is at sync_level
    uint8_t opposite_pattern = 0;  // and while it is at the other level
    uint32_t wait_limit = 0;       // sample_delay / 4 + 4000: the longest a wait phase lasts
    bool waits_for_sync = false;  // "Жд.все" and "Жд.синх" (both wait on the sync channel)
};

// The masks and patterns of a run, from the settings and the hardware
// configuration as they are now. A sample_delay of 0 is raised to 1 and stays
// so, for later recordings too, until the time/div control sets it again.
// A device that samples at its own clock starts sampling at the rate of that
// delay (stream_rate.h) until scope_finish.
ScopeSetup scope_prepare();

// The end of a run: a device that samples at its own clock stops.
void scope_finish(const ScopeSetup& setup);

// One burst: 32 reads of the sampling port, each followed by the delay of
// sample_delay, interrupts on; then each byte shifted down by port_shift and
// XORed with the inversion mask (not masked: bits above the channels may hold
// other register bits). On a device that samples at its own clock, 32
// consecutive samples: in "Авт" the newest ones, in the waiting modes the
// ones right after the wait.
void scope_burst(const ScopeSetup& setup);

// In the waiting modes: waits while the sync line is at sync_level, then while
// it is at the other level, each phase giving up after wait_limit + 1 reads,
// so that the next burst starts the moment the line comes back. Does nothing
// in "Авт".
void scope_wait_for_sync(const ScopeSetup& setup);

}  // namespace acquire
