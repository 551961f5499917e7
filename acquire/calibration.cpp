#include "acquire/calibration.h"

#include <algorithm>
#include <cstdint>

#include "acquire/acquire_state.h"
#include "acquire/host_section.h"
#include "acquire/sampling_port.h"
#include "acquire/timer_hook.h"
#include "core/hardware_config.h"
#include "platform/ports.h"

namespace acquire {

namespace {

// Where the counted reads go: kept, as the capture loop keeps its samples, so
// that no read of a simulated port (a pure function of time) can be left out
// (a store into a buffer nobody reads again is left out as well).
volatile uint8_t kept_read = 0;

// One pass per read, as the fastest capture loop does it: read and store,
// count, look at the countdown. Nothing else, so the count is the read rate.
template <class Reader>
uint32_t count_reads_until_tick(Reader read) {
    uint32_t n = 0;
    do {
        kept_read = read();
        ++n;
    } while (tick_countdown_running());
    return n;
}

}  // namespace

void calibrate_max_rate() {
    const SamplingPort port = resolve_sampling_port(core::hardware_config.input_port);
    // A device that samples at its own clock reaches its top streaming rate
    // however fast we read: that is the fastest loop's rate.
    if (port.self_clocked()) {
        const uint64_t top = platform::port_stream_top_rate(port.address);
        acquire_state.max_rate = static_cast<uint32_t>(std::min<uint64_t>(top, UINT32_MAX));
        return;
    }
    enter_host_critical();
    timer_hook_install();
    uint32_t n = 0;
    if (wait_for_tick()) {
        acquire_state.tick_countdown.store(1, std::memory_order_relaxed);
        n = with_reader(port, [](auto read) { return count_reads_until_tick(read); });
    }
    acquire_state.max_rate = max_rate_from_count(n);
    timer_hook_remove();
    leave_host_critical();
}

}  // namespace acquire
