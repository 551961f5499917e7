#include "shell/decoded_traffic.h"

namespace shell {

DecodedTraffic decoded_traffic;

const decode::EventList* current_events() {
    if (decoded_traffic.stale) return nullptr;
    return decoded_traffic.events.get();
}

void decoded_traffic_reset() {
    decoded_traffic = DecodedTraffic{};
}

}  // namespace shell
