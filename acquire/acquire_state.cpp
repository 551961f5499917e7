#include "acquire/acquire_state.h"

#include <cstring>

#include "platform/clock.h"

namespace acquire {

AcquireState acquire_state;

void acquire_reset() {
    AcquireState& s = acquire_state;
    // A hook left behind would keep counting into a state that no longer expects it.
    if (s.timer_hooked) platform::timer_set_handler(s.saved_timer_vector);
    std::memset(s.channel_flags, 0, sizeof s.channel_flags);
    s.read_mask = 0;
    s.inversion_mask = 0;
    s.sync_mask = 0;
    s.sample_delay = 0;
    s.max_rate = 0;
    s.stream_rate_request_hz = 0;
    s.stream_rate_hz = 0;
    s.windows_host = false;
    std::memcpy(s.host_label, "DOS", HOST_LABEL_BYTES);
    s.tick_countdown.store(0);
    s.saved_timer_vector = nullptr;
    s.timer_hooked = false;
    std::memset(s.live_buffer, 0, sizeof s.live_buffer);
    s.stop_button = StopButton{};
}

}  // namespace acquire
