#include "acquire/oscilloscope.h"

#include "acquire/acquire_state.h"
#include "acquire/channel_masks.h"
#include "acquire/stream_rate.h"
#include "core/hardware_config.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "platform/ports.h"

namespace acquire {

namespace {

constexpr uint32_t WAIT_LIMIT_BASE = 4000;

// Reads while the sync bit shows `pattern`, at most `limit` + 1 times.
template <class Reader>
void wait_while(Reader read, uint8_t sync_mask, uint8_t pattern, uint32_t limit) {
    for (uint32_t counter = 0;; ++counter) {
        if (static_cast<uint8_t>(read() & sync_mask) != pattern) return;
        if (counter >= limit) return;
    }
}

}  // namespace

ScopeSetup scope_prepare() {
    update_channel_masks();
    ScopeSetup setup;
    setup.port = resolve_sampling_port(core::hardware_config.input_port);
    setup.port_shift = core::hardware_config.port_shift;
    setup.inversion_mask = compute_inversion_mask();
    setup.sync_mask = acquire_state.sync_mask;
    const uint8_t level = core::settings.sync_level != 0 ? 1 : 0;
    setup.level_pattern = static_cast<uint8_t>(setup.sync_mask * level);
    setup.opposite_pattern = static_cast<uint8_t>(setup.sync_mask * (level ^ 1));
    setup.wait_limit = static_cast<uint16_t>(acquire_state.sample_delay / 4) + WAIT_LIMIT_BASE;
    setup.waits_for_sync = core::settings.sync_mode > core::SYNC_MODE_AUTO;
    if (acquire_state.sample_delay == 0) acquire_state.sample_delay = 1;
    // A device that samples at its own clock runs for the whole run: a start
    // for each burst would cost a USB board more than the burst itself.
    acquire_state.stream_rate_hz = 0;
    if (const uint64_t rate = stream_rate_for(setup.port, acquire_state.sample_delay);
        rate != 0 && platform::port_stream_start(setup.port.address, rate))
        acquire_state.stream_rate_hz = rate;
    return setup;
}

void scope_finish(const ScopeSetup& setup) {
    platform::port_stream_stop(setup.port.address);
}

void scope_burst(const ScopeSetup& setup) {
    uint8_t* live = acquire_state.live_buffer;
    const uint16_t delay = acquire_state.sample_delay;
    // What a device sent while the last burst was drawn is old; after a
    // wait, the burst goes on from the edge the wait ended at.
    if (!setup.waits_for_sync) platform::port_stream_discard(setup.port.address);
    with_reader(setup.port, [&](auto read) {
        for (int k = 0; k < LIVE_SAMPLE_COUNT; ++k) {
            live[k] = read();
            pause_after_sample<decltype(read)>(delay);
        }
    });
    for (int k = 0; k < LIVE_SAMPLE_COUNT; ++k) {
        const unsigned aligned = setup.port_shift < 8 ? live[k] >> setup.port_shift : 0u;
        live[k] = static_cast<uint8_t>(aligned ^ setup.inversion_mask);
    }
}

void scope_wait_for_sync(const ScopeSetup& setup) {
    if (!setup.waits_for_sync) return;
    platform::port_stream_discard(setup.port.address);
    with_reader(setup.port, [&](auto read) {
        wait_while(read, setup.sync_mask, setup.level_pattern, setup.wait_limit);
        wait_while(read, setup.sync_mask, setup.opposite_pattern, setup.wait_limit);
    });
}

}  // namespace acquire
