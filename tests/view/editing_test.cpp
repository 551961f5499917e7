// The editing operations over a whole buffer: buffer in, buffer out.
#include "view/editing.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr size_t N = view::EDIT_SAMPLE_COUNT;
using Buffer = std::vector<uint8_t>;

// A buffer whose samples are `head`, then `fill` to the end.
Buffer buffer_of(const Buffer& head, uint8_t fill = 0) {
    Buffer b(N, fill);
    std::copy(head.begin(), head.end(), b.begin());
    return b;
}

// `count` samples of `value`, appended.
Buffer& run(Buffer& b, size_t count, uint8_t value) {
    b.insert(b.end(), count, value);
    return b;
}

struct EditCase {
    const char* name;
    std::function<void(uint8_t*)> edit;
    Buffer in;
    Buffer out;
};

class Editing : public ::testing::TestWithParam<EditCase> {};

TEST_P(Editing, RewritesTheWholeBufferInPlace) {
    const EditCase& c = GetParam();
    ASSERT_EQ(c.in.size(), N);
    ASSERT_EQ(c.out.size(), N);
    Buffer b = c.in;
    c.edit(b.data());
    for (size_t i = 0; i < N; ++i) ASSERT_EQ(int(b[i]), int(c.out[i])) << "sample " << i;
}

auto invert(uint8_t mask) {
    return [mask](uint8_t* s) { view::invert_channels(s, mask); };
}
auto permute(uint8_t mask) {
    return [mask](uint8_t* s) { view::permute_channels(s, mask); };
}
void compress(uint8_t* s) {
    view::compress_samples(s);
}
// The stretch as the command runs it once the question is past.
auto stretch(uint8_t mask) {
    return [mask](uint8_t* s) { view::stretch_samples(s, view::last_enabled_change(s, mask)); };
}

Buffer alternating() {
    Buffer b(N);
    for (size_t i = 0; i < N; ++i) b[i] = i % 2 ? 0x0F : 0x00;
    return b;
}

// Samples 0 .. last of a ramp, then the ramp's last value to the end.
Buffer ramp_to(size_t last) {
    Buffer b(N);
    for (size_t i = 0; i < N; ++i) b[i] = static_cast<uint8_t>(std::min(i, last) % 7 + 1);
    return b;
}
Buffer doubled(const Buffer& in, size_t last) {
    Buffer b = in;
    for (size_t k = 0; k <= last; ++k) b[2 * k] = b[2 * k + 1] = in[k];
    return b;
}

Buffer compress_in() {
    Buffer b;
    run(b, 10, 0x00);
    run(b, 10, 0x01);
    return buffer_of(b);
}
Buffer compress_out() {
    Buffer b;
    run(b, 6, 0x00);
    run(b, 5, 0x01);
    return buffer_of(b);
}

// A buffer of random bytes, bits 4-7 included, as a loaded file may hold.
Buffer noise() {
    Buffer b(N);
    uint32_t x = 12345;
    for (auto& v : b) v = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 16);
    return b;
}
Buffer noise_xor(uint8_t mask) {
    Buffer b = noise();
    for (auto& v : b) v ^= mask;
    return b;
}

const Buffer A_TO_D = buffer_of({0x01, 0x02, 0x04, 0x08});

INSTANTIATE_TEST_SUITE_P(
    Cases, Editing,
    ::testing::Values(
        EditCase{"invert_all", invert(0x0F), A_TO_D, buffer_of({0x0E, 0x0D, 0x0B, 0x07}, 0x0F)},
        EditCase{"invert_a_and_c_only", invert(0x05), noise(), noise_xor(0x05)},
        // The default mask of a new settings file enables bits 4-7 too.
        EditCase{"invert_default_mask", invert(0xFF), noise(), noise_xor(0xFF)},
        EditCase{"permute_rotates_a_to_d", permute(0x0F), A_TO_D,
                 buffer_of({0x08, 0x01, 0x02, 0x04})},
        EditCase{"permute_swaps_a_and_c", permute(0x05), buffer_of({0x01, 0x04, 0x05, 0x0A, 0x0B}),
                 buffer_of({0x04, 0x01, 0x05, 0x0A, 0x0E})},
        EditCase{"permute_one_channel_changes_nothing", permute(0x02), noise(), noise()},
        EditCase{"permute_no_channel_changes_nothing", permute(0x00), noise(), noise()},
        EditCase{"permute_default_mask_rotates_all_eight", permute(0xFF),
                 buffer_of({0x01, 0x80, 0x81}), buffer_of({0x80, 0x40, 0xC0})},
        EditCase{"compress_runs_of_ten", compress, compress_in(), compress_out()},
        EditCase{"compress_alternating_unchanged", compress, alternating(), alternating()},
        EditCase{"compress_all_equal", compress, buffer_of({}, 0x05), buffer_of({}, 0x05)},
        EditCase{"stretch_last_change_100", stretch(0x0F), ramp_to(100),
                 doubled(ramp_to(100), 100)},
        EditCase{"stretch_last_change_29998", stretch(0x0F), ramp_to(29998),
                 doubled(ramp_to(29998), 29998)},
        // Past the question's "Да": only the first 30000 samples survive, doubled.
        EditCase{"stretch_last_change_40000", stretch(0x0F), ramp_to(40000),
                 doubled(ramp_to(40000), 29999)},
        // No change in the enabled channels: only sample 1 becomes a copy of sample 0.
        EditCase{"stretch_without_a_change", stretch(0x01), buffer_of({0x02, 0x04, 0x06}),
                 buffer_of({0x02, 0x02, 0x06})}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

TEST(EditingProperties, TwoInversionsAndAsManyPermutationsAsChannelsGiveTheBufferBack) {
    Buffer b = noise();
    view::invert_channels(b.data(), 0x0B);
    view::invert_channels(b.data(), 0x0B);
    EXPECT_EQ(b, noise());
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(view::permute_channels(b.data(), 0x0B));
    EXPECT_EQ(b, noise());
    EXPECT_FALSE(view::permute_channels(b.data(), 0x00));
}

TEST(EditingProperties, TheLastEnabledChangeLooksOnlyAtEnabledChannels) {
    Buffer b = buffer_of({0x00, 0x01, 0x03});
    b[500] = 0x02;                                            // a change of B alone
    EXPECT_EQ(view::last_enabled_change(b.data(), 0x01), 3);  // A falls at 3
    EXPECT_EQ(view::last_enabled_change(b.data(), 0x02), 501);
    EXPECT_EQ(view::last_enabled_change(b.data(), 0x00), 0);
    Buffer last(N, 0);
    last[N - 1] = 1;
    EXPECT_EQ(view::last_enabled_change(last.data(), 0x0F), N - 1);
}

}  // namespace
