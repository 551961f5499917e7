// The handler of "Воспроизвед": what it takes from the rest of the program
// (the recording's length, the enabled channels below the channel count, the
// time/div delay, "Цикл-воспроизведение", the output port) and the hourglass
// it shows while it plays. The output port is looped back to its inputs.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "acquire/acquire_state.h"
#include "core/hardware_config.h"
#include "core/settings.h"
#include "kit/event.h"
#include "platform/bios.h"
#include "platform/clock.h"
#include "platform/mouse.h"
#include "platform/ports.h"
#include "shell/playback.h"
#include "shell/shell_state.h"
#include "view/view_state.h"

namespace {

constexpr platform::io_port_t LPT1_DATA = 0x378;
constexpr platform::io_port_t LPT1_STATUS = 0x379;

// One entry for each sample put out, in step with shapes_seen. Both sit at namespace scope because
// look, a free function, fills them; they outlive a test, so SetUp empties them.
std::vector<uint8_t> lines_seen;
std::vector<platform::PointerShape> shapes_seen;
// Number of samples after which look presses the right button; 0 means no press.
uint64_t press_after = 0;

// Runs after each sample, once samples_played already counts it. The comparison is for equality,
// so a playback gets at most one press, in the middle of play_samples' work, where a user's press
// would come.
void look(uint32_t, uint8_t) {
    // Reads the inputs, not the byte passed in, so a test sees what reached the lines. The shift
    // brings the four input bits down to bits 0-3 and the mask drops the rest.
    lines_seen.push_back(static_cast<uint8_t>(
        (platform::port_read(LPT1_STATUS) >> platform::LPT_INPUT_SHIFT) & 0x0F));
    shapes_seen.push_back(platform::mouse_shape());
    if (press_after != 0 && shell::playback_state.samples_played == press_after) {
        kit::right_press_count.fetch_add(1);
    }
}

class PlaybackCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::bios_reset();
        // Virtual time, so that TakesTheTimeDivDelay can compare durations for equality.
        platform::clock_init(true);
        std::string error;
        ASSERT_TRUE(platform::port_map_sim(LPT1_DATA, platform::PortKind::parallel, "loop", error))
            << error;
        core::settings_reset();
        core::settings_set_defaults();
        core::hardware_config_reset();
        core::hardware_config.output_port = LPT1_DATA;
        core::hardware_config.channel_count = 4;
        acquire::acquire_reset();
        view::view_reset();
        buffer.assign(core::SAMPLE_BUFFER_BYTES, 0);
        // The i / 7 term breaks the 16-sample period of i * 3, so a shifted or wrongly wrapped
        // playback shows. Sample 100 is (300 + 14) & 0x0F = 0Ah, while sample 0 is 0.
        for (size_t i = 0; i < 300; ++i) buffer[i] = static_cast<uint8_t>((i * 3 + i / 7) & 0x0F);
        // The program only borrows this pointer: buffer must not be resized while a test runs.
        core::core_state.sample_buffer = buffer.data();
        shell::playback_reset();
        shell::playback_state.observer = look;
        kit::clear_right_presses();
        lines_seen.clear();
        shapes_seen.clear();
        press_after = 0;
        platform::mouse_set_shape(platform::PointerShape::arrow);
    }
    void TearDown() override {
        // Dropped here because buffer dies with the fixture, right after TearDown.
        core::core_state.sample_buffer = nullptr;
        shell::playback_reset();
        view::view_reset();
        acquire::acquire_reset();
        core::hardware_config_reset();
        core::settings_reset();
        kit::clear_right_presses();
        platform::bios_reset();
    }

    // The first count samples as the lines should carry them, with channels outside mask low.
    // count must stay within buffer.
    std::vector<uint8_t> expected(size_t count, uint8_t mask) const {
        std::vector<uint8_t> out;
        for (size_t i = 0; i < count; ++i) out.push_back(buffer[i] & mask);
        return out;
    }

    std::vector<uint8_t> buffer;
};

TEST_F(PlaybackCommand, PlaysTheRecordedLengthWithTheHourglass) {
    view::view_state.record_length = 250;
    shell::playback_command(nullptr, nullptr);
    EXPECT_EQ(shell::playback_state.last_end, shell::PlaybackEnd::finished);
    EXPECT_EQ(lines_seen, expected(250, 0x0F));
    // Without this the loop below would pass on an empty list.
    ASSERT_FALSE(shapes_seen.empty());
    for (platform::PointerShape s : shapes_seen) EXPECT_EQ(s, platform::PointerShape::hourglass);
    EXPECT_EQ(platform::mouse_shape(), platform::PointerShape::arrow);
}

// Channels switched off and channels the probe does not have stay low, even
// with a mask whose every bit is set.
TEST_F(PlaybackCommand, OnlyEnabledChannelsBelowTheChannelCountAreDriven) {
    // lines is channel_mask cut to the lowest channel_count bits: for {3, 0x0C} it is 0x07 & 0x0C
    // = 0x04. In the last case nothing is left, yet 120 zero samples still go out.
    const struct {
        uint8_t channel_count;
        uint8_t channel_mask;
        uint8_t lines;
    } cases[] = {
        {4, 0xFF, 0x0F}, {2, 0xFF, 0x03}, {4, 0x06, 0x06}, {3, 0x0C, 0x04}, {1, 0x0E, 0x00}};
    view::view_state.record_length = 120;
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.channel_count) * 1000 + c.channel_mask);
        // look appends, and SetUp runs once for the whole table, so each case has to start from an
        // empty list.
        lines_seen.clear();
        core::hardware_config.channel_count = c.channel_count;
        core::settings.channel_mask = c.channel_mask;
        shell::playback_command(nullptr, nullptr);
        EXPECT_EQ(lines_seen, expected(120, c.lines));
    }
}

// "Цикл-воспроизведение" starts again from sample 0 until the right button.
TEST_F(PlaybackCommand, LoopOptionRepeatsUntilTheRightButton) {
    view::view_state.record_length = 100;
    core::settings.loop_playback = 1;
    // Three full passes of 100 and 45 samples of the fourth, so the stop falls inside a pass and
    // not at its end.
    press_after = 345;
    shell::playback_command(nullptr, nullptr);
    EXPECT_EQ(shell::playback_state.last_end, shell::PlaybackEnd::stopped);
    // No sample may follow the press: the list ends with the 345th, which is buffer[44].
    ASSERT_EQ(lines_seen.size(), 345u);
    for (size_t i = 0; i < lines_seen.size(); ++i) EXPECT_EQ(lines_seen[i], buffer[i % 100]) << i;
    EXPECT_EQ(platform::mouse_shape(), platform::PointerShape::arrow);
}

// The pace is the time/div control's: one sample per sample_delay passes.
TEST_F(PlaybackCommand, TakesTheTimeDivDelay) {
    view::view_state.record_length = 200;
    acquire::acquire_state.sample_delay = 500;
    // With no observer, no read-back falls inside the measured span; the sum below counts only
    // port writes and delay passes.
    shell::playback_state.observer = nullptr;
    const platform::machine_ns_t start = platform::machine_time_ns();
    shell::playback_command(nullptr, nullptr);
    EXPECT_EQ(platform::machine_time_ns() - start,
              200 * (platform::PORT_WRITE_COST_NS + 500 * platform::DELAY_ITERATION_COST_NS));
}

// An empty recording, or no output port, plays nothing and leaves the lines.
TEST_F(PlaybackCommand, NothingRecordedNothingPlayed) {
    view::view_state.record_length = 0;
    shell::playback_command(nullptr, nullptr);
    EXPECT_EQ(shell::playback_state.last_end, shell::PlaybackEnd::nothing_to_play);
    // A length above zero leaves the missing port as the only reason to refuse the second call.
    view::view_state.record_length = 10;
    core::hardware_config.output_port = 0;
    shell::playback_command(nullptr, nullptr);
    EXPECT_EQ(shell::playback_state.last_end, shell::PlaybackEnd::nothing_to_play);
    // The list is not cleared between the two calls, so this covers both.
    EXPECT_TRUE(lines_seen.empty());
    EXPECT_EQ(platform::mouse_shape(), platform::PointerShape::arrow);
}

}  // namespace
