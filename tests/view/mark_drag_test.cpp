#include <gtest/gtest.h>

#include "view_fixture.h"

namespace view_test {
namespace {

class MarkDragTest : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        fill_recording(1000);
        build_windows();
        view::set_position_slider(0);
        view::update_record_length();
        view::view_refresh();
    }
    // The cursor line's pixels at screen x in every strip, as XOR of colour 4
    // over the trace below: none of them may be plain trace any more.
    int line_pixels(int x) const {
        const view::StripGeometry g = view::strip_geometry();
        int n = 0;
        for (int i = 0; i < g.channels; ++i) {
            for (int y = 30 + i * g.pitch; y <= 28 + g.height + i * g.pitch; ++y) {
                const platform::colour_t c = px(x, y);
                n += c == 4 || c == (15 ^ 4) || c == (1 ^ 4) || c == (9 ^ 4);
            }
        }
        return n;
    }
};

TEST_F(MarkDragTest, LineFollowsThePointerAndTheMarkIsTheSampleUnderIt) {
    view::set_position_slider(100);
    int seen_at_300 = -1, seen_at_301_after_move = -1;
    move(200, 100);
    press(200, 100);
    move(300, 100);
    probe([&] { seen_at_300 = line_pixels(301); });
    move(350, 150);
    probe([&] { seen_at_301_after_move = line_pixels(301); });
    release(350, 150);
    run_queue();
    // One pixel right of the pointer, down every strip (4 x 39 rows).
    EXPECT_EQ(seen_at_300, 4 * 39);
    EXPECT_EQ(seen_at_301_after_move, 0);  // moved on: the old line is gone
    EXPECT_EQ(view::view_state.view_mark, 100 + (350 - 112) / 2);
    EXPECT_EQ(line_pixels(351), 0);  // nothing stays after the release
    EXPECT_EQ(view::view_state.cursor_column, 0);
    EXPECT_EQ(platform::mouse_confinement().x2, 626);
    EXPECT_EQ(platform::mouse_confinement().y2, 478);
    EXPECT_EQ(platform::video.write_mode, platform::WriteMode::replace);
}

TEST_F(MarkDragTest, ZoomedMarkCountsFourPixelsPerSample) {
    core::settings.zoom_x2 = 1;
    view::view_refresh();
    view::set_position_slider(40);
    move(200, 100);
    press(200, 100);
    move(403, 100);
    release(403, 100);
    run_queue();
    EXPECT_EQ(view::view_state.view_mark, 40 + (403 - 112) / 4);
}

TEST_F(MarkDragTest, PointerAgainstAnEdgeScrollsAndTheMarkWaits) {
    view::set_position_slider(7);
    move(200, 100);
    press(200, 100);
    const uint16_t mark_inside = static_cast<uint16_t>(7 + (200 - 112) / 2);
    move(20, 100);  // beyond the left edge: held at 111
    move(20, 101);
    probe([&] { EXPECT_EQ(view::view_state.view_start, 3); });
    move(20, 102);
    move(20, 103);
    move(20, 104);
    release(20, 104);
    run_queue();
    EXPECT_EQ(view::view_state.view_start, 0);  // stops at 0
    EXPECT_EQ(view::view_state.view_mark, mark_inside);
    EXPECT_EQ(line_pixels(112), 0);

    view::set_position_slider(740);
    move(600, 100);
    press(600, 100);
    move(630, 100);
    move(630, 100);
    move(630, 100);
    release(630, 100);
    run_queue();
    EXPECT_EQ(view::view_state.view_start, 745);  // up to the maximum, no further
}

TEST_F(MarkDragTest, ReleaseOutsideTheWindowEndsTheDragCleanly) {
    move(300, 100);
    press(300, 100);
    move(639, 479);
    release(639, 479);
    key(platform::scan::RIGHT);  // the loop goes on afterwards
    run_queue();
    EXPECT_EQ(view::view_state.cursor_column, 0);
    EXPECT_GT(view::view_state.view_start, 0);
    EXPECT_FALSE(kit::event_state.left_down);
}

}  // namespace
}  // namespace view_test
