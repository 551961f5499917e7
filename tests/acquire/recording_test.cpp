#include "acquire/recording.h"

#include <gtest/gtest.h>

#include "acquire_fixture.h"

namespace acquire_test {
namespace {

using acquire::CaptureLoop;
using acquire::RecordingEnd;
constexpr size_t N = core::SAMPLE_COUNT;

// --- Which loop runs: the delay per sample, whether ticks wait, whether the button ends it.

struct LoopCase {
    uint16_t sample_delay;
    bool interrupts_off;
    uint32_t delay_passes;  // delay-loop passes after each sample
    bool ticks_held;        // interrupts disabled during the capture
    bool abortable;
};

class AcquireCaptureLoops : public AcquireTest, public ::testing::WithParamInterface<LoopCase> {
  protected:
    // Machine time of a whole recording of a constant input.
    platform::machine_ns_t timed_recording(uint16_t sample_delay, bool interrupts_off) {
        platform::clock_init(true);
        reset_tick_log();
        acquire::acquire_state.sample_delay = sample_delay;
        core::settings.interrupts_off = interrupts_off ? 1 : 0;
        record();
        return platform::machine_time_ns();
    }
};

TEST_P(AcquireCaptureLoops, DelayTicksAndAbortFollowTheDelayAndTheOption) {
    const LoopCase& c = GetParam();
    use_lpt("const:F");
    enable_channels(0x0F);

    const platform::machine_ns_t bare = timed_recording(0, false);
    const platform::machine_ns_t t = timed_recording(c.sample_delay, c.interrupts_off);
    EXPECT_EQ(t - bare, (N - 1) * c.delay_passes * platform::DELAY_ITERATION_COST_NS);

    // The first tick fell inside the capture; it ran late only if interrupts were off.
    ASSERT_GE(tick_log.runs.load(), 1);
    const platform::machine_ns_t late = tick_log.run_ns[0] - platform::tick_time_ns(1);
    EXPECT_EQ(late > 1000000, c.ticks_held) << "first tick ran " << late << " ns late";
    EXPECT_EQ(count_equal(0, N, 0x0F), N);

    // The right button at the first tick.
    platform::clock_init(true);
    reset_tick_log(1);
    record();
    const auto& outcome = acquire::acquire_state.last_recording;
    if (c.abortable) {
        EXPECT_EQ(outcome.end, RecordingEnd::aborted_capture);
        const size_t stored = outcome.samples_stored;
        // Stopped at the tick: each sample costs one read and the delay.
        const size_t per_sample =
            platform::PORT_READ_COST_NS + c.delay_passes * platform::DELAY_ITERATION_COST_NS;
        EXPECT_NEAR(double(stored), double(platform::tick_time_ns(1) / per_sample), 2.0);
        EXPECT_EQ(count_equal(0, stored, 0x0F), stored);
        EXPECT_EQ(count_equal(stored, N, 0x00), N - stored);
    } else {
        EXPECT_EQ(outcome.end, RecordingEnd::complete);
        EXPECT_EQ(outcome.samples_stored, N);
        EXPECT_EQ(count_equal(0, N, 0x0F), N);
    }
}

INSTANTIATE_TEST_SUITE_P(
    TimeDiv, AcquireCaptureLoops,
    ::testing::Values(LoopCase{0, false, 0, true, false},      // time/div 0
                      LoopCase{0, true, 0, true, false},       //   whatever the option says
                      LoopCase{190, false, 190, true, false},  // time/div 19
                      LoopCase{190, true, 190, true, false},
                      LoopCase{200, false, 184, false, true},  // time/div 20: pays for the test
                      LoopCase{200, true, 200, true, false},   //   unless interrupts are off
                      LoopCase{20000, false, 19984, false, true}),
    [](const ::testing::TestParamInfo<LoopCase>& info) {
        return "delay" + std::to_string(info.param.sample_delay) +
               (info.param.interrupts_off ? "_interrupts_off" : "");
    });

TEST(AcquireSelectCaptureLoop, DeltaModeWinsOverTheDelay) {
    EXPECT_EQ(acquire::select_capture_loop(true, 0, true), CaptureLoop::delta);
    EXPECT_EQ(acquire::select_capture_loop(true, 500, false), CaptureLoop::delta);
    EXPECT_EQ(acquire::select_capture_loop(false, 1, false), CaptureLoop::delay_masked);
    EXPECT_EQ(acquire::select_capture_loop(false, 199, false), CaptureLoop::delay_masked);
    EXPECT_EQ(acquire::select_capture_loop(false, 200, false), CaptureLoop::delay_polling);
}

TEST_F(AcquireTest, AnEarlierPressDoesNotEndTheNextRecording) {
    use_lpt("const:3");
    enable_channels(0x0F);
    acquire::acquire_state.sample_delay = 200;
    platform::mouse_hw_button(platform::MouseButton::right, true);
    platform::mouse_hw_button(platform::MouseButton::right, false);
    ASSERT_NE(right_presses(), 0);
    record();
    EXPECT_EQ(acquire::acquire_state.last_recording.end, RecordingEnd::complete);
    EXPECT_EQ(count_equal(0, N, 0x03), N);
}

// --- The trigger wait, on a counter: A toggles every 500 us, B every 1 ms, C every 2 ms.

struct TriggerCase {
    const char* name;
    uint16_t sync_mode;
    uint16_t skip_count;
    uint8_t sync_channel_mask;
    uint8_t sample0;
    uint8_t sample1;
};

class AcquireTriggerWait : public AcquireTest, public ::testing::WithParamInterface<TriggerCase> {};

TEST_P(AcquireTriggerWait, StartsAtTheNthChange) {
    const TriggerCase& c = GetParam();
    use_lpt("counter:1000");
    enable_channels(0x0F);
    core::settings.sync_mode = c.sync_mode;
    core::settings.skip_count = c.skip_count;
    core::settings.sync_channel_mask = c.sync_channel_mask;

    record();

    EXPECT_EQ(acquire::acquire_state.last_recording.end, RecordingEnd::complete);
    EXPECT_EQ(buffer[0], c.sample0);
    EXPECT_EQ(buffer[1], c.sample1);
    // 1 us a sample: the counter steps every 500 samples from sample 1 on.
    size_t run = 1;
    while (run + 1 < N && buffer[run + 1] == c.sample1) ++run;
    EXPECT_LE(run, 500u);
    EXPECT_EQ(buffer[run + 1], (c.sample1 + 1) & 0x0F);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, AcquireTriggerWait,
    ::testing::Values(TriggerCase{"auto_ignores_skip", 1, 5, 1, 0, 0},
                      TriggerCase{"any_skip0_starts_at_once", 2, 0, 1, 0, 0},
                      TriggerCase{"sync_skip0_starts_at_once", 3, 0, 1, 0, 0},
                      TriggerCase{"unknown_mode_is_auto", 9, 3, 1, 0, 0},
                      // Sample 0 is the state read at the start of the last pass, just before
                      // the final change; sample 1 the state after it.
                      TriggerCase{"any_third_change", 2, 3, 1, 2, 3},
                      TriggerCase{"sync_a_first_change", 3, 1, 1, 0, 1},
                      // Only changes of C count: at 2 ms (3 -> 4) and at 4 ms (7 -> 8).
                      TriggerCase{"sync_c_second_change", 3, 2, 4, 4, 8}),
    [](const ::testing::TestParamInfo<TriggerCase>& info) { return std::string(info.param.name); });

// --- Delta mode.

TEST_F(AcquireTest, DeltaModeKeepsOnlyEnabledChannels) {
    use_lpt("counter:100000");
    enable_channels(0x04);  // only C: one change every 4 counter steps
    core::settings.delta_recording = 1;

    record();

    for (size_t i = 1; i < N; ++i) ASSERT_EQ(buffer[i], buffer[i - 1] ^ 0x04) << "at " << i;
}

// --- The resolved sampling port reads exactly as the bus does.

struct PathCase {
    const char* name;
    platform::PortKind kind;
    platform::io_port_t base;
    platform::io_port_t address;
    acquire::ReadPath path;
};

class AcquireSamplingPortPaths : public AcquireTest,
                                 public ::testing::WithParamInterface<PathCase> {};

TEST_P(AcquireSamplingPortPaths, GiveTheSameValuesAtTheSameCost) {
    const PathCase& c = GetParam();
    map(c.base, c.kind, "counter:200000");
    const acquire::SamplingPort port = acquire::resolve_sampling_port(c.address);
    EXPECT_EQ(port.path, c.path);

    uint8_t bus[64];
    platform::clock_init(true);
    for (uint8_t& v : bus) v = platform::port_read(c.address);
    const platform::machine_ns_t bus_time = platform::machine_time_ns();
    platform::clock_init(true);
    for (size_t i = 0; i < sizeof bus; ++i) {
        ASSERT_EQ(acquire::sampling_port_read(port), bus[i]) << "read " << i;
    }
    EXPECT_EQ(platform::machine_time_ns(), bus_time);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, AcquireSamplingPortPaths,
    ::testing::Values(PathCase{"lpt_status", platform::PortKind::parallel, LPT_BASE, LPT_BASE + 1,
                               acquire::ReadPath::sim_parallel},
                      PathCase{"lpt_control", platform::PortKind::parallel, LPT_BASE, LPT_BASE + 2,
                               acquire::ReadPath::sim_idle},
                      PathCase{"com_modem_status", platform::PortKind::serial, COM_BASE,
                               COM_BASE + 6, acquire::ReadPath::sim_serial},
                      PathCase{"com_line_status", platform::PortKind::serial, COM_BASE,
                               COM_BASE + 5, acquire::ReadPath::sim_idle},
                      PathCase{"single_address", platform::PortKind::single, RAW_ADDRESS,
                               RAW_ADDRESS, acquire::ReadPath::sim_single},
                      PathCase{"nothing_there", platform::PortKind::parallel, LPT_BASE, 0x2F9,
                               acquire::ReadPath::unmapped}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace acquire_test
