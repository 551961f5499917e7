/*
 * Checks the sync panel by its pixels and by the settings its clicks change. Tests build the
 * windows, queue clicks and run the queue, then compare core::settings with the colours on screen:
 * 10 marks the chosen letter or edge symbol, 9 the others.
 */
#include <gtest/gtest.h>

#include "view_fixture.h"

namespace view_test {
namespace {

int count(const kit::Rect& r, platform::colour_t colour) {
    return kit_test::count_colour(r, colour);
}

class SyncPanelTest : public ViewTest {
  protected:
    kit::Rect letter(int channel) const {
        const int x = view::sync_letter_x(channel);
        return {x, 270, x + 7, 283};
    }
    // Every pixel of a symbol's three lines in `colour`.
    void expect_rising(platform::colour_t colour) {
        // Low on the left, up at x 37, high on the right; y grows downwards, so 307 is the low
        // level. The falling symbol mirrors this 30 pixels further right.
        for (int x = 30; x <= 37; ++x) EXPECT_EQ(px(x, 307), colour) << x;
        for (int y = 295; y <= 307; ++y) EXPECT_EQ(px(37, y), colour) << y;
        for (int x = 37; x <= 43; ++x) EXPECT_EQ(px(x, 295), colour) << x;
    }
    void expect_falling(platform::colour_t colour) {
        for (int x = 60; x <= 67; ++x) EXPECT_EQ(px(x, 295), colour) << x;
        for (int y = 295; y <= 307; ++y) EXPECT_EQ(px(67, y), colour) << y;
        for (int x = 67; x <= 73; ++x) EXPECT_EQ(px(x, 307), colour) << x;
    }
};

// Neighbouring letters stand 80 / channels pixels apart in whole numbers, so three channels give
// 26: 20, 46, 72. No window is needed, since only the channel count matters.
TEST_F(SyncPanelTest, LettersStandAtTheirColumnsForEveryChannelCount) {
    const struct {
        int channels;
        int xs[4];
    } cases[] = {{4, {17, 37, 57, 77}}, {3, {20, 46, 72}}, {2, {25, 65}}, {1, {40}}};
    for (const auto& c : cases) {
        set_channels(c.channels);
        for (int i = 0; i < c.channels; ++i) EXPECT_EQ(view::sync_letter_x(i), c.xs[i]);
    }
}

TEST_F(SyncPanelTest, PanelShowsTheLabelTheChosenChannelAndTheChosenEdge) {
    // Bit 2 is channel C, hence i == 2 below. Both settings must be in place before build_windows
    // paints the panel from them.
    core::settings.sync_channel_mask = 0x04;
    core::settings.sync_level = 0;
    build_windows();
    EXPECT_GT(count({25, 252, 25 + 7 * 8, 265}, 7), 30);  // "Синхро:"
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(count(letter(i), i == 2 ? 10 : 9), 10);
        EXPECT_EQ(count(letter(i), i == 2 ? 9 : 10), 0);
    }
    expect_rising(10);
    expect_falling(9);
}

TEST_F(SyncPanelTest, ClicksPickTheChannelUnderThePointerAndTheEdge) {
    build_windows();
    const struct {
        // With four channels each column is 20 wide from x 10: (29 - 10) / 20 = 0 but (30 - 10) /
        // 20 = 1, so the pair 29 and 30 pins the border between A and B.
        int x;
        uint8_t mask;
    } channel_clicks[] = {{10, 0x01}, {29, 0x01}, {30, 0x02}, {55, 0x04}, {88, 0x08}};
    for (const auto& c : channel_clicks) {
        SCOPED_TRACE(c.x);
        click(c.x, 278);
        run_queue();
        // A click replaces the mask instead of adding to it: 0x01 becomes 0x02, not 0x03.
        EXPECT_EQ(core::settings.sync_channel_mask, c.mask);
        for (int i = 0; i < 4; ++i) {
            EXPECT_GT(count(letter(i), (c.mask >> i) & 1 ? 10 : 9), 10) << i;
            EXPECT_EQ(count(letter(i), (c.mask >> i) & 1 ? 9 : 10), 0) << i;
        }
    }
    click(60, 300);  // the right part of the edge area: falling
    run_queue();
    EXPECT_EQ(core::settings.sync_level, 1);
    expect_rising(9);
    expect_falling(10);
    click(53, 300);
    run_queue();
    EXPECT_EQ(core::settings.sync_level, 0);
    expect_rising(10);
    expect_falling(9);
}

TEST_F(SyncPanelTest, TwoChannelsSplitTheLetterAreaInHalves) {
    // The count must be set before the windows are built for it. Columns are now 40 wide, so the
    // border lies between 49 and 50.
    set_channels(2);
    build_windows();
    click(49, 278);
    run_queue();
    EXPECT_EQ(core::settings.sync_channel_mask, 0x01);
    click(50, 278);
    run_queue();
    EXPECT_EQ(core::settings.sync_channel_mask, 0x02);
    click(88, 278);  // (88 - 10) / 40 = 1: never a channel that is not there
    run_queue();
    EXPECT_EQ(core::settings.sync_channel_mask, 0x02);
}

}  // namespace
}  // namespace view_test
