#pragma once
// What the last decode of the buffer found, as events: kept beside the log so
// that the program can show the traffic where it happened (the traces'
// annotation rows), take the user from a log line to its samples, and search
// it. A change of the buffer's samples makes it stale until the next decode.
#include <cstdint>
#include <memory>

#include "decode/event.h"

namespace shell {

struct DecodedTraffic {
    // The events in the order the decoder gave them (of their starts, but
    // for the enclosing ones: decode/event.h); nullptr before the first
    // decode and for a protocol whose decoder gives none.
    std::unique_ptr<decode::EventList> events;
    uint16_t protocol = 0;  // the protocol number that found them
    uint64_t samples = 0;   // how many samples the decode walked
    // The buffer changed after the decode (a recording, a load, an edit):
    // the events no longer say what the samples hold.
    bool stale = false;
};
extern DecodedTraffic decoded_traffic;

// The events of the last decode, or nullptr when there are none to show
// (no decode yet, none from this protocol, or the buffer changed since).
const decode::EventList* current_events();

// Drops the events (start-up, a test's reset).
void decoded_traffic_reset();

}  // namespace shell
