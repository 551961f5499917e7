#pragma once
// The probe: four lines on a parallel port's status register, read at a
// fixed address (the BIOS table is not consulted), the start conditions and
// the capture of 10001 samples.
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
};
extern ProbeState probe;

void probe_reset();

uint8_t probe_read();

// Reads the status port until the level of `channel` (1..4) starts the
// capture: channel 1 high, channels 2-4 low. A level, not an edge: a line
// already at that level starts at the first read. Returns false when the
// user gave up the wait with Esc.
bool wait_start_condition(int channel);

// An idle count of IDLE_PASSES, then one read, SAMPLE_COUNT times; nothing
// else happens in between.
void capture();

}  // namespace ronsel
