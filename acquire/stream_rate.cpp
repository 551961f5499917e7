/*
 * Turns a time/div delay into a sample rate and runs a self-clocked device at that rate for one
 * measurement. stream_rate_for picks the rate, a requested one winning over the delay, and a
 * StreamRun built with it holds the device's stream open until it is destroyed. The request is
 * read from acquire_state, and the rate in force is written back there.
 */
#include "acquire/stream_rate.h"

#include <chrono>

#include "acquire/acquire_state.h"
#include "platform/clock.h"
#include "platform/ports.h"

namespace acquire {

namespace {

// Picoseconds one pass of the real delay loop takes on this host, measured
// over enough passes to be well above the clock's resolution.
uint64_t measured_pass_ps() {
    static uint64_t pass_ps = 0;
    if (pass_ps != 0) return pass_ps;
    constexpr uint32_t PASSES = 1u << 24;
    const auto start = std::chrono::steady_clock::now();
    platform::delay_loop(PASSES);
    const auto spent = std::chrono::steady_clock::now() - start;
    const uint64_t ns =
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count());
    pass_ps = ns * 1000 / PASSES;
    // Zero marks "not measured yet" above, so a result rounded down to 0 would repeat the
    // measurement on every call.
    if (pass_ps == 0) pass_ps = 1;
    return pass_ps;
}

}  // namespace

uint64_t loop_rate_hz(uint16_t sample_delay) {
    if (sample_delay == 0) return 0;
    const uint64_t pass_ps = platform::clock_is_virtual() ? platform::DELAY_ITERATION_COST_NS * 1000
                                                          : measured_pass_ps();
    const uint64_t period_ps = platform::PORT_READ_COST_NS * 1000 + sample_delay * pass_ps;
    // Half a period is added to round to the nearest hertz: 1500000 ps gives 666667, where plain
    // division gives 666666.
    return (1000000000000ull + period_ps / 2) / period_ps;
}

uint64_t stream_rate_for(const SamplingPort& port, uint16_t sample_delay) {
    if (!port.self_clocked()) return 0;
    if (acquire_state.stream_rate_request_hz != 0) return acquire_state.stream_rate_request_hz;
    if (sample_delay == 0) return platform::port_stream_top_rate(port.address);
    return platform::port_stream_nearest_rate(port.address, loop_rate_hz(sample_delay));
}

StreamRun::StreamRun(const SamplingPort& port, uint64_t rate_hz, uint64_t samples)
    : address_(port.address) {
    // Cleared before any return, so that a plain port or a failed start doesn't show an earlier
    // measurement's rate.
    acquire_state.stream_rate_hz = 0;
    if (!port.self_clocked() || rate_hz == 0) return;
    running_ = platform::port_stream_start(address_, rate_hz, samples);
    if (running_) acquire_state.stream_rate_hz = rate_hz;
}

StreamRun::~StreamRun() {
    if (running_) platform::port_stream_stop(address_);
}

}  // namespace acquire
