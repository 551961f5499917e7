#include "ronsel/probe.h"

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

bool condition_holds(int channel, uint8_t sample) {
    const uint8_t bit = CHANNEL_BITS[static_cast<size_t>(channel - 1)];
    return channel == 1 ? (sample & bit) != 0 : (sample & bit) == 0;
}

}  // namespace

void probe_reset() {
    probe = ProbeState{};
}

uint8_t probe_read() {
    ++probe.read_count;
    return platform::port_read(probe.status_port);
}

bool wait_start_condition(int channel) {
    if (channel < 1 || channel > CHANNEL_COUNT) return false;
    for (uint32_t reads = 1;; ++reads) {
        if (condition_holds(channel, probe_read())) return true;
        if (reads % READS_PER_KEY_LOOK == 0 && keys_escape_typed()) return false;
    }
}

void capture() {
    for (uint8_t& sample : probe.samples) {
        platform::delay_loop(IDLE_PASSES);
        sample = probe_read();
    }
}

}  // namespace ronsel
