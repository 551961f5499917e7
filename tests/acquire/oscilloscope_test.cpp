// The oscilloscope's acquisition in virtual time on simulated probes: what a
// run fixes at its start, the burst, and the waits for the sync line.
#include "acquire/oscilloscope.h"

#include <gtest/gtest.h>

#include <string>

#include "acquire_fixture.h"

namespace acquire_test {
namespace {

using acquire::ScopeSetup;

// The counter scene's lines at machine time t: a count of 2 x HZ a second.
uint8_t counter_at(platform::machine_ns_t t, uint64_t hz) {
    return static_cast<uint8_t>((t * 2 * hz / 1000000000) & 0x0F);
}

struct SetupCase {
    const char* name;
    bool com;  // COM1 (shift 4) or LPT1 (shift 3)
    uint8_t channels;
    uint8_t sync_channel_mask;
    uint8_t sync_level;
    bool invert;
    uint16_t sync_mode;
    uint16_t sample_delay;
    // Expected:
    uint8_t inversion_mask, sync_mask, level_pattern, opposite_pattern;
    uint32_t wait_limit;
    bool waits;
    uint16_t delay_after;
};

class ScopeSetupCases : public AcquireTest, public ::testing::WithParamInterface<SetupCase> {};

TEST_P(ScopeSetupCases, MasksPatternsAndTheWaitLimit) {
    const SetupCase& c = GetParam();
    if (c.com) {
        use_com("const:0");
    } else {
        use_lpt("const:0");
    }
    enable_channels(c.channels);
    core::settings.sync_channel_mask = c.sync_channel_mask;
    core::settings.sync_level = c.sync_level;
    core::settings.invert_inputs = c.invert ? 1 : 0;
    core::settings.sync_mode = c.sync_mode;
    acquire::acquire_state.sample_delay = c.sample_delay;

    const ScopeSetup s = acquire::scope_prepare();

    EXPECT_EQ(s.inversion_mask, c.inversion_mask);
    EXPECT_EQ(s.sync_mask, c.sync_mask);
    EXPECT_EQ(s.level_pattern, c.level_pattern);
    EXPECT_EQ(s.opposite_pattern, c.opposite_pattern);
    EXPECT_EQ(s.wait_limit, c.wait_limit);
    EXPECT_EQ(s.waits_for_sync, c.waits);
    EXPECT_EQ(acquire::acquire_state.sample_delay, c.delay_after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScopeSetupCases,
    ::testing::Values(
        // time/div 0: the wait limit from the delay at entry, the delay raised to 1.
        SetupCase{"lpt_a_level0_delay0", false, 0x0F, 0x01, 0, false, 3, 0, 0x00, 0x08, 0x00, 0x08,
                  4000, true, 1},
        SetupCase{"lpt_b_level1_inverted", false, 0x0F, 0x02, 1, true, 2, 20000, 0x0F, 0x10, 0x10,
                  0x00, 9000, true, 20000},
        SetupCase{"com_c_level1", true, 0x0F, 0x04, 1, false, 3, 7, 0x00, 0x40, 0x40, 0x00, 4001,
                  true, 7},
        // The sync channel switched off: no sync bit, both patterns 0.
        SetupCase{"sync_channel_off", false, 0x0B, 0x04, 1, false, 3, 0, 0x00, 0x00, 0x00, 0x00,
                  4000, true, 1},
        SetupCase{"free_running", false, 0x0F, 0x01, 0, true, 1, 100, 0x0F, 0x08, 0x00, 0x08, 4025,
                  false, 100}),
    [](const ::testing::TestParamInfo<SetupCase>& info) { return std::string(info.param.name); });

TEST_F(AcquireTest, TheRaisedDelayStaysForTheNextRecording) {
    use_lpt("const:0");
    enable_channels(0x0F);
    acquire::scope_prepare();
    record();
    EXPECT_EQ(acquire::acquire_state.sample_delay, 1);
    EXPECT_EQ(acquire::acquire_state.last_recording.loop, acquire::CaptureLoop::delay_masked);
}

// A burst reads the port 32 times, a delay after each read, and keeps the
// register bits above the channels (here LPT status bit 7, idle high).
TEST_F(AcquireTest, ABurstIsThirtyTwoReadsShiftedAndInvertedButNotMasked) {
    for (const bool invert : {false, true}) {
        SCOPED_TRACE(invert ? "inverted" : "plain");
        platform::clock_init(true);
        use_lpt("counter:100000");
        enable_channels(0x0F);
        core::settings.invert_inputs = invert ? 1 : 0;
        acquire::acquire_state.sample_delay = 40;
        const ScopeSetup s = acquire::scope_prepare();
        const platform::machine_ns_t start = platform::machine_time_ns();

        acquire::scope_burst(s);

        const platform::machine_ns_t per_sample =
            platform::PORT_READ_COST_NS + 40 * platform::DELAY_ITERATION_COST_NS;
        EXPECT_EQ(platform::machine_time_ns() - start, 32 * per_sample);
        for (int k = 0; k < 32; ++k) {
            const uint8_t lines = counter_at(start + k * per_sample, 100000);
            EXPECT_EQ(acquire::acquire_state.live_buffer[k], 0x10 | (invert ? lines ^ 0x0F : lines))
                << "sample " << k;
        }
        platform::bios_reset();
    }
}

struct WaitCase {
    const char* name;
    const char* scene;
    uint8_t channels;
    uint8_t sync_level;
    uint16_t sync_mode;
    int reads;  // in units of (wait limit + 1), plus `extra`
    int extra;
};

class ScopeWaits : public AcquireTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(ScopeWaits, EachPhaseGivesUpAfterTheWaitLimit) {
    const WaitCase& c = GetParam();
    use_lpt(c.scene);
    enable_channels(c.channels);
    core::settings.sync_channel_mask = 0x01;
    core::settings.sync_level = c.sync_level;
    core::settings.sync_mode = c.sync_mode;
    const ScopeSetup s = acquire::scope_prepare();
    const platform::machine_ns_t start = platform::machine_time_ns();

    acquire::scope_wait_for_sync(s);

    const uint64_t reads = (platform::machine_time_ns() - start) / platform::PORT_READ_COST_NS;
    EXPECT_EQ(reads, uint64_t(c.reads) * (s.wait_limit + 1) + c.extra);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ScopeWaits,
    ::testing::Values(
        // Sync channel A switched off: both phases run to the limit, the display free-runs.
        WaitCase{"sync_channel_off", "counter:1000", 0x0E, 1, 3, 2, 0},
        WaitCase{"sync_channel_off_wait_any", "const:F", 0x0E, 0, 2, 2, 0},
        // A quiet line at the level waited through first, then one read of the other phase.
        WaitCase{"quiet_low_level0", "const:0", 0x0F, 0, 3, 1, 1},
        WaitCase{"quiet_high_level1", "const:1", 0x0F, 1, 3, 1, 1},
        // At the other level: the first phase ends at once, the second runs out.
        WaitCase{"quiet_high_level0", "const:1", 0x0F, 0, 3, 1, 1},
        // "Авт": no wait at all.
        WaitCase{"auto", "const:0", 0x0F, 0, 1, 0, 0}),
    [](const ::testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

// A square wave on the sync channel: each burst starts just after the edge
// that ends the opposite level, so the first live sample shows sync_level's
// line: high for 1, low for 0; the trigger reads the raw line, so with the
// inputs inverted the drawn first sample is the other way round.
TEST_F(AcquireTest, WithASquareWaveEveryBurstBeginsAtTheChosenEdge) {
    struct Case {
        uint8_t sync_level;
        bool invert;
        uint8_t first;
    };
    for (const Case c :
         {Case{1, false, 1}, Case{0, false, 0}, Case{1, true, 0}, Case{0, true, 1}}) {
        SCOPED_TRACE(std::to_string(c.sync_level) + (c.invert ? " inverted" : ""));
        use_lpt("counter:1000");  // A: 1 kHz, a level every 500 reads
        enable_channels(0x0F);
        core::settings.sync_mode = core::SYNC_MODE_WAIT_SYNC;
        core::settings.sync_level = c.sync_level;
        core::settings.invert_inputs = c.invert ? 1 : 0;
        const ScopeSetup s = acquire::scope_prepare();
        for (int burst = 0; burst < 6; ++burst) {
            acquire::scope_wait_for_sync(s);
            acquire::scope_burst(s);
            const uint8_t* live = acquire::acquire_state.live_buffer;
            EXPECT_EQ(live[0] & 1, c.first) << "burst " << burst;
            // 32 samples of 1010 ns lie well inside one level of 500 us.
            for (int k = 1; k < 32; ++k) ASSERT_EQ(live[k] & 1, live[0] & 1) << k;
        }
        platform::bios_reset();
    }
}

}  // namespace
}  // namespace acquire_test
