/*
 * Draws samples with draw_picture and single pixels with put_dot, then reads the frame buffer back
 * and compares pixels. A sample's index is its x, only even ones give dots, and bits 3 to 6 choose
 * the high or low row of channels 1 to 4. The fixture clears the screen first, so that a lit pixel
 * comes from the test's own drawing.
 */
#include "ronsel/plot.h"

#include <gtest/gtest.h>

#include <vector>

#include "ronsel/console.h"
#include "screen_check.h"

namespace {

using namespace ronsel;
using namespace ronsel_test;

class RonselPlot : public testing::Test {
  protected:
    void SetUp() override {
        platform::video_set_mode(platform::VideoMode::cga_640x200x2);
        console_clear();
    }
    // All zero is no blank picture: a sample of 0x00 lights the low row of each channel.
    std::array<uint8_t, SAMPLE_COUNT> samples{};
};

struct RowsCase {
    uint8_t sample;
    std::array<int, 4> rows;  // the y of each channel's dots
};
void PrintTo(const RowsCase& c, std::ostream* os) {
    *os << "sample_" << int(c.sample);
}

class RonselPlotRows : public RonselPlot, public testing::WithParamInterface<RowsCase> {};

TEST_P(RonselPlotRows, EveryEvenSampleOnTheScreenIsOneDotPerChannel) {
    samples.fill(GetParam().sample);
    draw_picture(samples);
    const auto s = frame_buffer_screen();
    for (int y = 0; y < 200; ++y) {
        const bool dot_row =
            std::find(GetParam().rows.begin(), GetParam().rows.end(), y) != GetParam().rows.end();
        int dots = 0;
        for (int x = 0; x < 640; ++x) {
            const bool want = dot_row && x % 2 == 0;
            EXPECT_EQ(s.at(x, y), want ? 1 : 0) << "x " << x << " y " << y;
            dots += s.at(x, y);
        }
        EXPECT_EQ(dots, dot_row ? 320 : 0) << "row " << y;
    }
}

// 0x10 sets bit 4, so only channel 2 moves up, from row 60 to 40. 0x87 draws as 0x00 does, because
// bits 0 to 2 and 7 have no dot.
INSTANTIATE_TEST_SUITE_P(
    Samples, RonselPlotRows,
    testing::Values(RowsCase{0x08, {0, 60, 100, 140}}, RowsCase{0x78, {0, 40, 80, 120}},
                    RowsCase{0x87, {20, 60, 100, 140}}, RowsCase{0x00, {20, 60, 100, 140}},
                    RowsCase{0xFF, {0, 40, 80, 120}}, RowsCase{0x10, {20, 40, 100, 140}},
                    RowsCase{0x20, {20, 60, 80, 140}}, RowsCase{0x40, {20, 60, 100, 120}}));

TEST_F(RonselPlot, EachDotShowsItsOwnSampleAndOddSamplesAreSkipped) {
    // The even samples step through all 16 combinations of the four lines: i = 10 gives 5 << 3 =
    // 0x28, channels 1 and 3 high.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<uint8_t>(((i / 2) % 16) << 3);
    // Odd samples would set every line high if they were drawn.
    for (size_t i = 1; i < samples.size(); i += 2) samples[i] = 0x78;
    draw_picture(samples);
    EXPECT_TRUE(
        picture_is(frame_buffer_screen(), std::vector<uint8_t>(samples.begin(), samples.end())));
}

TEST_F(RonselPlot, SamplesBeyondTheRightEdgeDrawNothing) {
    samples.fill(0x00);
    // High samples past the edge would light the high rows if x wrapped around.
    for (size_t i = 640; i < samples.size(); ++i) samples[i] = 0x78;
    draw_picture(samples);
    const auto s = frame_buffer_screen();
    EXPECT_EQ(lit_pixels(s), 4 * 320);
    for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(s.at(638, CHANNEL_ROWS[ch].low_y), 1);
    for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(s.at(639, CHANNEL_ROWS[ch].low_y), 0);
}

TEST_F(RonselPlot, DotsOutsideTheScreenAreIgnored) {
    put_dot(-1, 0);
    put_dot(640, 0);
    put_dot(0, 200);
    put_dot(10000, 140);
    put_dot(0, -5);
    EXPECT_EQ(lit_pixels(frame_buffer_screen()), 0);
    // The last pixel of the screen has to light, so the bounds check must not cut off too much.
    put_dot(639, 199);
    EXPECT_EQ(frame_buffer_screen().at(639, 199), 1);
}

}  // namespace
