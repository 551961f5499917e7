#pragma once
// The probe: four lines on a parallel port's status register, read at a
// fixed address (the BIOS table is not consulted), the start conditions and
// the capture of 10001 samples.
//
// The port may be a device that samples at its own clock (a USB logic
// analyser, platform/sample_stream.h): each read is then its next sample.
// A measurement (a start-condition wait and the capture after it, or a
// capture alone) runs the device's acquisition for its own length only, so
// that it sees the lines from the moment it begins and nothing piles up
// while a menu waits for the user.
#include <array>
#include <cstdint>

namespace ronsel {

using status_port_t = uint16_t;
constexpr status_port_t LPT1_STATUS_PORT = 0x379;
constexpr status_port_t LPT2_STATUS_PORT = 0x279;

// Channel n (1..4) is status bit n+2: pins 15, 13, 12 and 10 of the connector.
constexpr int CHANNEL_COUNT = 4;
constexpr std::array<uint8_t, CHANNEL_COUNT> CHANNEL_BITS = {0x08, 0x10, 0x20, 0x40};

constexpr int SAMPLE_COUNT = 10001;
// Passes of the idle count before every read; with the read itself they are
// all that sets the sample spacing.
constexpr uint32_t IDLE_PASSES = 11;

struct ProbeState {
    status_port_t status_port = LPT1_STATUS_PORT;
    std::array<uint8_t, SAMPLE_COUNT> samples{};
    // Reads since the last probe_reset, for the tests of the start conditions.
    uint64_t read_count = 0;
    // Between probe_begin and probe_end.
    bool measuring = false;
    // The rate the device of the current or last measurement ran at; 0 on
    // a port that is read when the program reads it.
    uint64_t stream_rate_hz = 0;
    // One pass of the idle count on this host, measured at the first need.
    uint64_t idle_pass_ps = 0;
};
extern ProbeState probe;

void probe_reset();

uint8_t probe_read();

// Samples per second of the capture loop on a parallel port: one port read
// (PORT_READ_COST_NS, an ISA bus read) and IDLE_PASSES passes of the delay
// loop a sample. A device that samples at its own clock runs at the rate it
// supports nearest to this, so that the picture spans the same time as on
// a port.
uint64_t probe_loop_rate_hz();

// Begins a measurement: a device that failed earlier is opened again, and
// a device that samples at its own clock starts its acquisition now.
// `samples`: how many the measurement reads when it knows (a capture with
// no wait before it, SAMPLE_COUNT), so that the device need make no more;
// 0 for a wait of unknown length. False when the port's device has failed
// (platform::port_take_failure says why); no measurement then runs.
bool probe_begin(uint64_t samples);
// Ends the measurement; the device's acquisition stops.
void probe_end();

enum class WaitEnd : uint8_t { condition_met, escaped, device_failed };

// Reads the status port until the level of `channel` (1..4) starts the
// capture: channel 1 high, channels 2-4 low. A level, not an edge: a line
// already at that level starts at the first read. The user may give up the
// wait with Esc; a device that fails ends it too, since its idle lines are
// not the probe's.
WaitEnd wait_start_condition(int channel);

// An idle count of IDLE_PASSES, then one read, SAMPLE_COUNT times; nothing
// else happens in between. False when the port's device failed meanwhile:
// the samples are then not all the probe's lines.
bool capture();

}  // namespace ronsel
