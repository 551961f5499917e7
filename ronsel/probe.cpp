#include "ronsel/probe.h"

#include <chrono>

#include "platform/clock.h"
#include "platform/ports.h"
#include "ronsel/keys.h"

namespace ronsel {

ProbeState probe;

namespace {

// How many reads of a start-condition wait pass between two looks at the
// keyboard for Esc: often enough to feel immediate, seldom enough that the
// port is still read back to back.
constexpr uint32_t READS_PER_KEY_LOOK = 256;

// Passes timed for one idle pass: well above the clock's resolution, and
// still short next to the 1000 ns of the read that the rate is mostly made of.
constexpr uint32_t TIMED_PASSES = 1u << 20;

bool condition_holds(int channel, uint8_t sample) {
    const uint8_t bit = CHANNEL_BITS[static_cast<size_t>(channel - 1)];
    return channel == 1 ? (sample & bit) != 0 : (sample & bit) == 0;
}

bool port_failed() {
    return platform::port_failed(probe.status_port);
}

uint64_t idle_pass_ps() {
    if (platform::clock_is_virtual()) return platform::DELAY_ITERATION_COST_NS * 1000;
    if (probe.idle_pass_ps == 0) {
        const auto start = std::chrono::steady_clock::now();
        platform::delay_loop(TIMED_PASSES);
        const auto spent = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now() - start);
        probe.idle_pass_ps = static_cast<uint64_t>(spent.count()) * 1000 / TIMED_PASSES;
        if (probe.idle_pass_ps == 0) probe.idle_pass_ps = 1;
    }
    return probe.idle_pass_ps;
}

}  // namespace

void probe_reset() {
    probe = ProbeState{};
}

uint8_t probe_read() {
    ++probe.read_count;
    return platform::port_read(probe.status_port);
}

uint64_t probe_loop_rate_hz() {
    constexpr uint64_t PS_PER_S = 1000000000000;
    const uint64_t period_ps = platform::PORT_READ_COST_NS * 1000 + IDLE_PASSES * idle_pass_ps();
    return (PS_PER_S + period_ps / 2) / period_ps;
}

bool probe_begin(uint64_t samples) {
    probe_end();
    probe.stream_rate_hz = 0;
    // An adapter pulled out and plugged in again serves again.
    platform::ports_retry_failed_devices();
    if (port_failed()) return false;
    if (platform::port_is_stream(probe.status_port)) {
        // Started here, not by the first read: a read with no acquisition
        // running would start one at the device's top rate.
        const uint64_t rate =
            platform::port_stream_nearest_rate(probe.status_port, probe_loop_rate_hz());
        if (!platform::port_stream_start(probe.status_port, rate, samples)) return false;
        probe.stream_rate_hz = rate;
    }
    probe.measuring = true;
    return true;
}

void probe_end() {
    if (!probe.measuring) return;
    probe.measuring = false;
    // What the device sent after the capture is dropped with the acquisition.
    if (probe.stream_rate_hz != 0) platform::port_stream_stop(probe.status_port);
}

WaitEnd wait_start_condition(int channel) {
    if (channel < 1 || channel > CHANNEL_COUNT) return WaitEnd::escaped;
    for (uint32_t reads = 1;; ++reads) {
        if (condition_holds(channel, probe_read())) {
            // A failed device reads as idle lines, which may well hold the level.
            return port_failed() ? WaitEnd::device_failed : WaitEnd::condition_met;
        }
        if (reads % READS_PER_KEY_LOOK == 0) {
            if (keys_escape_typed()) return WaitEnd::escaped;
            if (port_failed()) return WaitEnd::device_failed;
        }
    }
}

bool capture() {
    for (uint8_t& sample : probe.samples) {
        platform::delay_loop(IDLE_PASSES);
        sample = probe_read();
    }
    return !port_failed();
}

}  // namespace ronsel
