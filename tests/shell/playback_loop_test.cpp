// Playback through a loop-back plug: the output port's data lines feed the
// simulated probe's inputs (sim:loop), and after every sample put out the test
// reads the inputs back, recording what the lines really carried. Virtual time
// makes the pace exact.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kit/event.h"
#include "platform/bios.h"
#include "platform/clock.h"
#include "platform/ports.h"
#include "shell/playback.h"

namespace {

using platform::io_port_t;
using shell::PlaybackEnd;
using shell::PlaybackRequest;

constexpr io_port_t LPT1_DATA = 0x378;
constexpr io_port_t LPT1_STATUS = 0x379;

// What the loop-back plug shows on the input lines after each sample.
std::vector<uint8_t> lines_seen;
// Press the right button once this many samples have gone out (0: never).
uint64_t press_after = 0;

void read_back(uint32_t, uint8_t) {
    const uint8_t status = platform::port_read(LPT1_STATUS);
    lines_seen.push_back(static_cast<uint8_t>((status >> platform::LPT_INPUT_SHIFT) & 0x0F));
    if (press_after != 0 && shell::playback_state.samples_played == press_after) {
        kit::right_press_count.fetch_add(1);
    }
}

class PlaybackLoop : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::bios_reset();
        platform::clock_init(true);
        std::string error;
        ASSERT_TRUE(platform::port_map_sim(LPT1_DATA, platform::PortKind::parallel, "loop", error))
            << error;
        shell::playback_reset();
        kit::clear_right_presses();
        lines_seen.clear();
        press_after = 0;
    }
    void TearDown() override {
        shell::playback_reset();
        kit::clear_right_presses();
        platform::bios_reset();
    }

    static PlaybackRequest request(const std::vector<uint8_t>& samples, uint8_t channel_mask,
                                   uint16_t sample_delay = 0, bool repeat = false) {
        PlaybackRequest r;
        r.samples = samples.data();
        r.length = static_cast<uint16_t>(samples.size());
        r.channel_mask = channel_mask;
        r.sample_delay = sample_delay;
        r.repeat = repeat;
        r.output_port = LPT1_DATA;
        return r;
    }
};

struct ChannelCase {
    const char* name;
    std::vector<uint8_t> samples;
    uint8_t channel_mask;
    std::vector<uint8_t> expected;  // what the lines carry, sample by sample
};

const ChannelCase CHANNEL_CASES[] = {
    {"all_four",
     {0x0, 0x1, 0x3, 0x7, 0xF, 0xE, 0xC, 0x8, 0x0},
     0x0F,
     {0x0, 0x1, 0x3, 0x7, 0xF, 0xE, 0xC, 0x8, 0x0}},
    {"a_and_c_only", {0x0, 0x1, 0x2, 0x4, 0x8, 0xF}, 0x05, {0x0, 0x1, 0x0, 0x4, 0x0, 0x5}},
    {"d_only", {0xF, 0x7, 0x8}, 0x08, {0x8, 0x0, 0x8}},
    // A mask saved with every bit set still drives only the four lines.
    {"mask_ff_high_bits", {0xF3, 0x30, 0x0C}, 0xFF, {0x3, 0x0, 0xC}},
    {"no_channel", {0xF, 0xA, 0x5}, 0x00, {0x0, 0x0, 0x0}},
};

class PlaybackChannels : public PlaybackLoop, public ::testing::WithParamInterface<ChannelCase> {};

TEST_P(PlaybackChannels, LoopBackShowsWhatWasPlayed) {
    const ChannelCase& c = GetParam();
    shell::playback_state.observer = read_back;
    EXPECT_EQ(shell::play_samples(request(c.samples, c.channel_mask)), PlaybackEnd::finished);
    EXPECT_EQ(lines_seen, c.expected);
    EXPECT_EQ(shell::playback_state.samples_played, c.samples.size());
    // The lines keep the last sample once the playback is over.
    EXPECT_EQ((platform::port_read(LPT1_STATUS) >> platform::LPT_INPUT_SHIFT) & 0x0F,
              c.expected.back());
}

INSTANTIATE_TEST_SUITE_P(Cases, PlaybackChannels, ::testing::ValuesIn(CHANNEL_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlaybackLoop, RepeatsFromTheStartUntilTheRightButton) {
    const std::vector<uint8_t> samples{0x1, 0x2, 0x4, 0x8, 0x3};
    shell::playback_state.observer = read_back;
    press_after = 2 * samples.size() + 3;  // in the third pass, after its third sample
    EXPECT_EQ(shell::play_samples(request(samples, 0x0F, 5, true)), PlaybackEnd::stopped);
    EXPECT_EQ(shell::playback_state.samples_played, press_after);
    std::vector<uint8_t> expected;
    for (int pass = 0; pass < 2; ++pass)
        expected.insert(expected.end(), samples.begin(), samples.end());
    expected.insert(expected.end(), samples.begin(), samples.begin() + 3);
    EXPECT_EQ(lines_seen, expected);
}

TEST_F(PlaybackLoop, RightButtonStopsASinglePassToo) {
    std::vector<uint8_t> samples(1000, 0x5);
    shell::playback_state.observer = read_back;
    press_after = 10;
    EXPECT_EQ(shell::play_samples(request(samples, 0x0F)), PlaybackEnd::stopped);
    EXPECT_EQ(shell::playback_state.samples_played, 10u);
}

TEST_F(PlaybackLoop, APressBeforeTheStartDoesNotStopIt) {
    const std::vector<uint8_t> samples{0x1, 0x2, 0x3};
    kit::right_press_count.store(1);
    EXPECT_EQ(shell::play_samples(request(samples, 0x0F)), PlaybackEnd::finished);
    EXPECT_EQ(shell::playback_state.samples_played, samples.size());
}

// One sample per sample_delay passes of the delay loop, at least one: the
// machine time a playback takes is exactly its port writes and delay passes.
TEST_F(PlaybackLoop, PacesOneSamplePerSampleDelay) {
    struct Pace {
        uint16_t sample_delay;
        uint64_t passes;
    };
    const Pace paces[] = {{0, 1}, {1, 1}, {190, 190}, {20000, 20000}};
    const std::vector<uint8_t> samples(100, 0x3);
    for (const Pace& p : paces) {
        SCOPED_TRACE(p.sample_delay);
        const platform::machine_ns_t start = platform::machine_time_ns();
        EXPECT_EQ(shell::play_samples(request(samples, 0x0F, p.sample_delay)),
                  PlaybackEnd::finished);
        const platform::machine_ns_t per_sample =
            platform::PORT_WRITE_COST_NS + p.passes * platform::DELAY_ITERATION_COST_NS;
        EXPECT_EQ(platform::machine_time_ns() - start, samples.size() * per_sample);
    }
}

TEST_F(PlaybackLoop, NothingToPlayLeavesTheLinesAlone) {
    const std::vector<uint8_t> first{0x9};
    ASSERT_EQ(shell::play_samples(request(first, 0x0F)), PlaybackEnd::finished);

    const std::vector<uint8_t> samples{0x6, 0x6};
    PlaybackRequest empty = request(samples, 0x0F);
    empty.length = 0;
    EXPECT_EQ(shell::play_samples(empty), PlaybackEnd::nothing_to_play);
    PlaybackRequest no_port = request(samples, 0x0F);
    no_port.output_port = 0;
    EXPECT_EQ(shell::play_samples(no_port), PlaybackEnd::nothing_to_play);
    PlaybackRequest no_buffer = request(samples, 0x0F);
    no_buffer.samples = nullptr;
    EXPECT_EQ(shell::play_samples(no_buffer), PlaybackEnd::nothing_to_play);

    EXPECT_EQ(shell::playback_state.samples_played, 0u);
    EXPECT_EQ((platform::port_read(LPT1_STATUS) >> platform::LPT_INPUT_SHIFT) & 0x0F, 0x9);
}

// The longest recording plays whole: 60000 samples, every one of them seen.
TEST_F(PlaybackLoop, PlaysAFullBuffer) {
    std::vector<uint8_t> samples(60000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<uint8_t>((i * 7 + i / 13) & 0x0F);
    shell::playback_state.observer = read_back;
    EXPECT_EQ(shell::play_samples(request(samples, 0x0F)), PlaybackEnd::finished);
    EXPECT_EQ(lines_seen, samples);
}

}  // namespace
