#pragma once
// The rate of a device that samples at its own clock (a logic analyser
// through libsigrok, platform/sample_stream.h). On a port the time/div
// control sets how many delay passes follow each read; such a device takes
// no delay, so the control sets its rate instead: the rate the capture loop
// reaches at that delay on this machine, one port read and sample_delay
// passes of the delay loop a sample, rounded to the nearest rate the device
// supports. time/div 0 is the highest rate the device can stream.
#include <cstdint>

#include "acquire/sampling_port.h"

namespace acquire {

// Samples per second of the capture loop at `sample_delay` on this machine:
// 1e9 / (PORT_READ_COST_NS + sample_delay x one delay pass). A pass costs
// DELAY_ITERATION_COST_NS in virtual time and what the host's loop takes,
// measured once, in real time. 0 for a delay of 0 (as fast as it goes).
uint64_t loop_rate_hz(uint16_t sample_delay);

// The rate a measurement with `sample_delay` runs the device at: the one
// kvtool record asked for (acquire_state.stream_rate_request_hz) when set,
// else as above. 0 when the port has no such device.
uint64_t stream_rate_for(const SamplingPort& port, uint16_t sample_delay);

// The device's acquisition for the length of one measurement: started at
// `rate_hz` when the port has such a device (acquire_state.stream_rate_hz
// says the rate, 0 for a port), stopped at the end. `samples`: how many the
// measurement reads when it knows (0: until it ends), so that the device
// makes no more. A start that fails fails the port: its reads end at once,
// and port_take_failure says why.
class StreamRun {
  public:
    StreamRun(const SamplingPort& port, uint64_t rate_hz, uint64_t samples = 0);
    ~StreamRun();
    StreamRun(const StreamRun&) = delete;
    StreamRun& operator=(const StreamRun&) = delete;

  private:
    platform::io_port_t address_ = 0;
    bool running_ = false;
};

}  // namespace acquire
