/*
 * Checks the path from the channel flags to the stored sample. The first tests set the global
 * settings and port configuration by hand and compare the masks: unpack_channel_mask spreads
 * channel_mask over the flags, and update_channel_masks packs them again and moves the result to
 * the register's bits. The later ones make a whole recording from a constant scene on a simulated
 * port and expect the same value in every sample. The state is global, so each test resets or sets
 * what it depends on.
 */
#include "acquire/channel_masks.h"

#include <gtest/gtest.h>

#include "acquire_fixture.h"

namespace acquire_test {
namespace {

// The last three fields are the expected results. Both channel masks count from bit 0 for the
// first channel, while read_mask and sync_mask hold register bits, port_shift higher. In
// lpt_a_and_c the flags 1,0,1,0 give 0x05, shifted by 3 that is 0x28, and sync channel 0x04
// becomes 0x20.
struct MaskCase {
    const char* name;
    uint8_t port_mask;
    uint8_t port_shift;
    uint8_t channel_count;
    uint8_t flags[4];
    uint8_t sync_channel_mask;
    uint8_t channel_mask;
    uint8_t read_mask;
    uint8_t sync_mask;
};

class AcquireChannelMasks : public ::testing::TestWithParam<MaskCase> {
  protected:
    void SetUp() override {
        core::settings_set_defaults();
        core::hardware_config_reset();
        acquire::acquire_reset();
    }
};

TEST_P(AcquireChannelMasks, FollowTheFlagsAndThePortKind) {
    const MaskCase& c = GetParam();
    core::hardware_config.port_mask = c.port_mask;
    core::hardware_config.port_shift = c.port_shift;
    core::hardware_config.channel_count = c.channel_count;
    core::settings.sync_channel_mask = c.sync_channel_mask;
    for (int i = 0; i < 4; ++i) acquire::acquire_state.channel_flags[i] = c.flags[i];
    // Flags above the channel count must not leak into the mask.
    for (int i = 4; i < acquire::CHANNEL_FLAG_COUNT; ++i)
        acquire::acquire_state.channel_flags[i] = 1;

    acquire::update_channel_masks();

    // channel_mask is a result here, not an input: the flags replace the default that SetUp put in
    // the settings.
    EXPECT_EQ(core::settings.channel_mask, c.channel_mask);
    EXPECT_EQ(acquire::acquire_state.read_mask, c.read_mask);
    EXPECT_EQ(acquire::acquire_state.sync_mask, c.sync_mask);
}

// A sync channel that is off or beyond the count gives sync_mask 0. In sync_channel_off the flags
// 1,1,0,1 pack to 0x0B, which lacks the sync bit 0x04, yet the other channels are still read: 0x0B
// shifted by 3 is 0x58.
INSTANTIATE_TEST_SUITE_P(
    Ports, AcquireChannelMasks,
    ::testing::Values(
        // Status bits 3-6; the busy bit 7 is admitted by the port mask but no channel reaches it.
        MaskCase{"lpt_all", 0x1F, 3, 4, {1, 1, 1, 1}, 1, 0x0F, 0x78, 0x08},
        MaskCase{"com_all", 0x0F, 4, 4, {1, 1, 1, 1}, 1, 0x0F, 0xF0, 0x10},
        MaskCase{"address_all", 0xFF, 0, 4, {1, 1, 1, 1}, 8, 0x0F, 0x0F, 0x08},
        MaskCase{"lpt_a_and_c", 0x1F, 3, 4, {1, 0, 1, 0}, 4, 0x05, 0x28, 0x20},
        // Only bit 0 of a flag counts.
        MaskCase{"flag_bit0_only", 0x1F, 3, 4, {3, 2, 0xFE, 1}, 1, 0x09, 0x48, 0x08},
        MaskCase{"two_channels", 0x0F, 4, 2, {1, 1, 1, 1}, 1, 0x03, 0x30, 0x10},
        MaskCase{"sync_channel_off", 0x1F, 3, 4, {1, 1, 0, 1}, 4, 0x0B, 0x58, 0x00},
        MaskCase{"sync_above_count", 0x0F, 4, 2, {1, 1, 1, 1}, 4, 0x03, 0x30, 0x00},
        MaskCase{"nothing_enabled", 0x1F, 3, 4, {0, 0, 0, 0}, 1, 0x00, 0x00, 0x00},
        // A count beyond the four probe lines is held to four.
        MaskCase{"count_beyond_four", 0xFF, 0, 9, {1, 1, 1, 1}, 1, 0x0F, 0x0F, 0x01},
        // Shifts the configuration never gives: nothing reaches a register bit.
        MaskCase{"shift_out_of_byte", 0xFF, 40, 4, {1, 1, 1, 1}, 1, 0x0F, 0x00, 0x00}),
    [](const ::testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

TEST(AcquireUnpackChannelMask, SetsOneFlagPerOfferedChannel) {
    core::hardware_config_reset();
    acquire::acquire_reset();
    core::hardware_config.channel_count = 3;
    // 7 is a marker that unpacking never writes, so a flag still holding it was left alone. The
    // low three bits of 0xFA are 010: flag 1 becomes 1, flags 0 and 2 become 0, and flags 3-7 keep
    // the 7.
    for (auto& f : acquire::acquire_state.channel_flags) f = 7;
    core::settings.channel_mask = 0xFA;  // C on, A and B off; bits 3-7 beyond the count

    acquire::unpack_channel_mask();

    const uint8_t expected[acquire::CHANNEL_FLAG_COUNT] = {0, 1, 0, 7, 7, 7, 7, 7};
    for (int i = 0; i < acquire::CHANNEL_FLAG_COUNT; ++i) {
        EXPECT_EQ(acquire::acquire_state.channel_flags[i], expected[i]) << "channel " << i;
    }
    // Packing again drops the bits beyond the count. The leftover 7s have bit 0 set, but with
    // three channels they are not looked at, so 0xFA comes back as 0x02.
    acquire::update_channel_masks();
    EXPECT_EQ(core::settings.channel_mask, 0x02);
}

// The inversion mask is taken straight from settings.channel_mask, with no update_channel_masks
// before it, and stays in channel positions.
TEST(AcquireInversionMask, CoversOnlyEnabledChannelsAndOnlyWhenAskedFor) {
    core::settings_set_defaults();
    core::hardware_config_reset();
    core::hardware_config.port_mask = 0x0F;
    core::settings.channel_mask = 0x05;
    EXPECT_EQ(acquire::compute_inversion_mask(), 0x00);
    core::settings.invert_inputs = 1;
    EXPECT_EQ(acquire::compute_inversion_mask(), 0x05);
}

// The stored samples of a whole recording, for each way of reaching the probe.
struct SampleCase {
    const char* name;
    char port;  // 'L' LPT1, 'C' COM1, 'N' numeric address
    const char* scene;
    uint8_t channel_mask;
    bool invert;
    // Expected value of every stored sample, with the first channel in bit 0 whatever the port's
    // shift.
    uint8_t sample;
};

class AcquireSampleFormula : public AcquireTest,
                             public ::testing::WithParamInterface<SampleCase> {};

TEST_P(AcquireSampleFormula, EverySampleOfARecording) {
    const SampleCase& c = GetParam();
    switch (c.port) {
        case 'L':
            use_lpt(c.scene);
            break;
        case 'C':
            use_com(c.scene);
            break;
        default:
            use_address(c.scene);
            break;
    }
    enable_channels(c.channel_mask);
    core::settings.invert_inputs = c.invert ? 1 : 0;

    record();

    // The fixture fills the buffer with 0xAA, which no case expects, so a slot the recording
    // missed lowers the count.
    EXPECT_EQ(count_equal(0, core::SAMPLE_COUNT, c.sample), core::SAMPLE_COUNT)
        << "sample 0 is " << int(buffer[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Ports, AcquireSampleFormula,
    ::testing::Values(SampleCase{"lpt_lines", 'L', "const:5", 0x0F, false, 0x05},
                      SampleCase{"lpt_all_high", 'L', "const:F", 0x0F, false, 0x0F},
                      SampleCase{"lpt_inverted", 'L', "const:5", 0x0F, true, 0x0A},
                      SampleCase{"lpt_disabled_b", 'L', "const:F", 0x0D, false, 0x0D},
                      SampleCase{"lpt_disabled_inverted", 'L', "const:0", 0x05, true, 0x05},
                      SampleCase{"com_lines", 'C', "const:9", 0x0F, false, 0x09},
                      SampleCase{"com_disabled_inverted", 'C', "const:9", 0x03, true, 0x02},
                      SampleCase{"address_lines", 'N', "const:6", 0x0F, false, 0x06},
                      SampleCase{"address_disabled_inverted", 'N', "const:F", 0x0C, true, 0x00},
                      SampleCase{"nothing_enabled_inverted", 'L', "const:F", 0x00, true, 0x00}),
    [](const ::testing::TestParamInfo<SampleCase>& info) { return std::string(info.param.name); });

TEST_F(AcquireTest, SyncMaskFollowsTheSettingsRecord) {
    use_lpt("const:0");
    enable_channels(0x0F);
    core::settings.sync_channel_mask = 0x02;
    // enable_channels only unpacks the flags, so the new sync channel reaches sync_mask through
    // this call. On the LPT port 0x02 moves up three bits to 0x10.
    acquire::update_channel_masks();
    EXPECT_EQ(acquire::acquire_state.sync_mask, 0x10);
}

}  // namespace
}  // namespace acquire_test
