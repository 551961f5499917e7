// The panel's "   Запись  ": the acquisition's recording with what the
// command does around it, the hourglass, the view shown from the new buffer's
// start with its length, and the automatic decode.
#include "shell/record_command.h"

#include <gtest/gtest.h>

#include "kit/event.h"
#include "kit/graphics.h"
#include "kit/pointer.h"
#include "kit/session.h"
#include "shell/scope_command.h"
#include "shell/shell_state.h"
#include "tests/acquire/acquire_fixture.h"
#include "view/view.h"

namespace acquire_test {
namespace {

using acquire::RecordingEnd;
constexpr size_t N = core::SAMPLE_COUNT;

// The acquisition's machine with the screen, the view and the kit's own
// right-button count in place, recording through the panel's command.
class RecordCommandTest : public AcquireTest {
  protected:
    void SetUp() override {
        AcquireTest::SetUp();
        ASSERT_EQ(kit::graphics_start("VGA640x480x16"), kit::StartResult::ok);
        view::view_reset();
        acquire::acquire_state.stop_button = shell::right_button_stop();
    }
    void TearDown() override {
        // The automatic decode a test put in place ends with it.
        shell::shell_state.auto_decode = nullptr;
        kit::graphics_end();
        AcquireTest::TearDown();
    }
    void record() override { shell::record_command(nullptr, nullptr); }
};

struct WaitAbortCase {
    const char* name;
    const char* scene;
    uint16_t sync_mode;
    uint8_t channels;
    uint8_t sync_channel_mask;
};

class AcquireAbortInTheWait : public RecordCommandTest,
                              public ::testing::WithParamInterface<WaitAbortCase> {};

TEST_P(AcquireAbortInTheWait, LeavesTheWholeBufferZeroWithoutThePass) {
    const WaitAbortCase& c = GetParam();
    use_lpt(c.scene);
    enable_channels(c.channels);
    core::settings.sync_mode = c.sync_mode;
    core::settings.skip_count = 1;
    core::settings.sync_channel_mask = c.sync_channel_mask;
    core::settings.invert_inputs = 1;  // a pass would have turned the zeros into ones
    reset_tick_log(3);

    record();

    EXPECT_EQ(acquire::acquire_state.last_recording.end, RecordingEnd::aborted_wait);
    EXPECT_EQ(count_equal(0, N, 0x00), N);
    EXPECT_EQ(view::view_state.record_length, 0);
    EXPECT_GE(platform::machine_time_ns(), platform::tick_time_ns(3));
    EXPECT_LT(platform::machine_time_ns(), platform::tick_time_ns(4));
}

INSTANTIATE_TEST_SUITE_P(
    Waits, AcquireAbortInTheWait,
    ::testing::Values(WaitAbortCase{"quiet_input", "const:5", 2, 0x0F, 1},
                      // The sync channel C is switched off: nothing can ever trigger.
                      WaitAbortCase{"sync_channel_off", "counter:1000", 3, 0x0B, 4},
                      WaitAbortCase{"no_channel_on", "counter:1000", 2, 0x00, 1}),
    [](const ::testing::TestParamInfo<WaitAbortCase>& info) {
        return std::string(info.param.name);
    });

// --- Delta mode.

struct QuietDeltaCase {
    const char* name;
    const char* scene;
    bool invert;
    uint8_t sample0;
    uint8_t rest;
    uint16_t record_length;
};

class AcquireQuietDelta : public RecordCommandTest,
                          public ::testing::WithParamInterface<QuietDeltaCase> {};

TEST_P(AcquireQuietDelta, HoldsOneStateUntilTheButton) {
    const QuietDeltaCase& c = GetParam();
    use_lpt(c.scene);
    enable_channels(0x0F);
    core::settings.delta_recording = 1;
    core::settings.invert_inputs = c.invert ? 1 : 0;
    reset_tick_log(2);

    record();

    EXPECT_EQ(acquire::acquire_state.last_recording.end, RecordingEnd::aborted_capture);
    EXPECT_EQ(acquire::acquire_state.last_recording.samples_stored, 1);
    EXPECT_EQ(buffer[0], c.sample0);
    EXPECT_EQ(count_equal(1, N, c.rest), N - 1);
    EXPECT_EQ(view::view_state.record_length, c.record_length);
}

INSTANTIATE_TEST_SUITE_P(Inputs, AcquireQuietDelta,
                         ::testing::Values(QuietDeltaCase{"high", "const:5", false, 0x05, 0x00, 1},
                                           QuietDeltaCase{"low", "const:0", false, 0x00, 0x00, 0},
                                           // The empty tail reads as the inversion mask.
                                           QuietDeltaCase{"inverted", "const:5", true, 0x0A, 0x0F,
                                                          1}),
                         [](const ::testing::TestParamInfo<QuietDeltaCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(RecordCommandTest, DeltaModeOnABusyInputStoresSixtyThousandDistinctStates) {
    use_lpt("counter:100000");  // a new state every 5 us, read every 1 us
    enable_channels(0x0F);
    core::settings.delta_recording = 1;
    core::settings.sync_mode = core::SYNC_MODE_WAIT_ANY;
    core::settings.skip_count = 3;

    record();

    // Sample 0 is the first state after the trigger (the third change: 2 -> 3).
    EXPECT_EQ(buffer[0], 3);
    EXPECT_EQ(acquire::acquire_state.last_recording.end, RecordingEnd::complete);
    EXPECT_EQ(acquire::acquire_state.last_recording.samples_stored, N);
    for (size_t i = 1; i < N; ++i) {
        ASSERT_EQ(buffer[i], (buffer[i - 1] + 1) & 0x0F) << "at " << i;
    }
    EXPECT_EQ(view::view_state.record_length, N - 1);
    // Five reads a state: the capture took about 60000 x 5 us, not more.
    EXPECT_LT(platform::machine_time_ns(), (N + 3) * 5000 + 20000);
}

// --- The end of a recording.

TEST_F(RecordCommandTest, AnAbortedCaptureLeavesAnInvertedTailHigh) {
    use_lpt("const:F");
    enable_channels(0x0B);
    core::settings.invert_inputs = 1;
    acquire::acquire_state.sample_delay = 1000;
    reset_tick_log(1);

    record();

    const size_t stored = acquire::acquire_state.last_recording.samples_stored;
    ASSERT_GT(stored, 0u);
    ASSERT_LT(stored, N);
    EXPECT_EQ(count_equal(0, stored, 0x00), stored);
    EXPECT_EQ(count_equal(stored, N, 0x0B), N - stored);
    EXPECT_EQ(view::view_state.record_length, stored);
}

TEST_F(RecordCommandTest, RecordingLengthIsTheLastChange) {
    use_lpt("counter:1000");
    enable_channels(0x0F);

    record();

    // 60000 samples of 1 us: the counter's last step inside them.
    size_t last = 0;
    for (size_t i = 1; i < N; ++i) {
        if (buffer[i] != buffer[i - 1]) last = i;
    }
    ASSERT_GT(last, 59000u);
    EXPECT_EQ(view::view_state.record_length, last);
    EXPECT_EQ(view::view_state.view_start, 0);
}

TEST_F(RecordCommandTest, ThePointerIsAnHourglassWhileRecording) {
    use_lpt("const:0");
    enable_channels(0x0F);
    static platform::PointerShape seen = platform::PointerShape::arrow;
    platform::timer_set_handler([] { seen = platform::mouse_shape(); });
    acquire::acquire_state.sample_delay = 1000;

    record();

    EXPECT_EQ(seen, platform::PointerShape::hourglass);
    EXPECT_EQ(platform::mouse_shape(), platform::PointerShape::arrow);
}

int decodes = 0;
void count_decode() {
    ++decodes;
}

TEST_F(RecordCommandTest, AutoDecodeRunsOnlyWhenTheOptionIsOn) {
    use_lpt("const:0");
    enable_channels(0x0F);
    shell::shell_state.auto_decode = count_decode;
    decodes = 0;
    record();
    EXPECT_EQ(decodes, 0);
    core::settings.auto_decode = 1;
    record();
    EXPECT_EQ(decodes, 1);
}

TEST_F(RecordCommandTest, WithoutASampleBufferNothingHappens) {
    use_lpt("const:0");
    core::core_state.sample_buffer = nullptr;
    record();
    EXPECT_EQ(platform::mouse_shape(), platform::PointerShape::arrow);
}
// --- The oscilloscope, on the same machine.

TEST_F(RecordCommandTest, TheScopeRunsUntilTheRightButtonAndLeavesNoPressBehind) {
    use_lpt("counter:1000");
    enable_channels(0x0F);
    core::settings.sync_mode = core::SYNC_MODE_WAIT_SYNC;
    reset_tick_log(4);  // the right button at the fourth tick

    shell::scope_command(nullptr, nullptr);

    EXPECT_GE(platform::machine_time_ns(), platform::tick_time_ns(4));
    // Noticed within one burst and two wait phases of at most 4001 reads each.
    EXPECT_LT(platform::machine_time_ns(), platform::tick_time_ns(4) + 9000000);
    EXPECT_EQ(kit::right_presses(), 0);
    EXPECT_EQ(platform::mouse_shape(), platform::PointerShape::arrow);
    EXPECT_FALSE(kit::pointer_state.current.active);
    // time/div 0 became a delay of 1, for the next recording too.
    EXPECT_EQ(acquire::acquire_state.sample_delay, 1);
    record();
    EXPECT_EQ(acquire::acquire_state.last_recording.end, RecordingEnd::complete);
}

}  // namespace
}  // namespace acquire_test
