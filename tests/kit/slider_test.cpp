#include <gtest/gtest.h>

#include <vector>

#include "kit_fixture.h"

namespace kit_test {
namespace {

std::vector<uint16_t> seen;
uint16_t* bound = nullptr;
uint16_t note_value(kit::Frame*, kit::Control* c) {
    seen.push_back(kit::slider_get(c));
    EXPECT_EQ(*bound, kit::slider_get(c));  // stored before the handler runs
    return 0;
}

class KitSlider : public KitTest {
  protected:
    void SetUp() override {
        KitTest::SetUp();
        seen.clear();
        bound = &time_div;
        panel = kit::window_create(0, 322, 389, 478);
        slider = kit::add_slider(panel, 240, 45, 128, kit::Orientation::horizontal, &time_div, 2000,
                                 1, note_value);
        kit::window_show(panel);
    }
    uint16_t time_div = 5;
    kit::Frame* panel = nullptr;
    kit::Control* slider = nullptr;
    // Screen pixels of the panel's slider: x 243..370, y 370..385.
    int x1() const { return slider->rect.x1; }
    int y() const { return slider->rect.y1 + 8; }
};

TEST_F(KitSlider, SitsWhereItWasPutWithArrowsAtBothEnds) {
    EXPECT_EQ(slider->rect.x1, 3 + 240);
    EXPECT_EQ(slider->rect.y1, 325 + 45);
    EXPECT_EQ(slider->rect.x2, 3 + 240 + 127);
    EXPECT_EQ(kit::rect_height(slider->rect), kit::SLIDER_THICKNESS);
    // Raised arrow boxes with black arrows; a dark track between them.
    EXPECT_EQ(px(x1(), slider->rect.y1), 15);
    EXPECT_GT(count_colour({x1(), slider->rect.y1, x1() + 15, slider->rect.y2}, 0), 8);
    EXPECT_GT(
        count_colour({slider->rect.x2 - 15, slider->rect.y1, slider->rect.x2, slider->rect.y2}, 0),
        8);
    EXPECT_EQ(px(x1() + 16 + 50, y()), 8);
}

TEST_F(KitSlider, ArrowsStepAndStopAtTheEnds) {
    click(x1() + 8, y());  // left arrow
    run_queue();
    EXPECT_EQ(time_div, 4);
    for (int i = 0; i < 6; ++i) click(x1() + 8, y());
    run_queue();
    EXPECT_EQ(time_div, 0);
    EXPECT_EQ(seen.back(), 0);
    kit::slider_set(slider, 1999);
    click(slider->rect.x2 - 8, y());
    click(slider->rect.x2 - 8, y());
    run_queue();
    EXPECT_EQ(time_div, 2000);
    // Clicks that change nothing at the ends tell nobody.
    EXPECT_EQ(seen.size(), 5u + 1u + 1u);
}

TEST_F(KitSlider, ProgramSetsAreClampedStoredAndReported) {
    kit::slider_set(slider, 65535);
    EXPECT_EQ(time_div, 2000);
    EXPECT_EQ(kit::slider_get(slider), 2000);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], 2000);
    // A smaller maximum brings the value down, telling the handler.
    kit::slider_set_maximum(slider, 745);
    EXPECT_EQ(time_div, 745);
    EXPECT_EQ(seen.back(), 745);
    size_t n = seen.size();
    kit::slider_set_maximum(slider, 59744);  // a larger one changes nothing
    EXPECT_EQ(time_div, 745);
    EXPECT_EQ(seen.size(), n);
}

TEST_F(KitSlider, ThumbFollowsTheValueAndTheDrag) {
    auto thumb_x = [&] {
        for (int x = x1() + 16; x < slider->rect.x2 - 16; ++x) {
            if (px(x, slider->rect.y1) == 15) return x;
        }
        return -1;
    };
    kit::slider_set(slider, 0);
    EXPECT_EQ(thumb_x(), x1() + 16);
    kit::slider_set(slider, 2000);
    EXPECT_EQ(thumb_x(), slider->rect.x2 - 16 - 15);
    // Take the thumb and drag it to the far left end and beyond.
    int grab = thumb_x() + 5;
    press(grab, y());
    move(grab - 40, y());
    move(-100, y());
    release(-100, y());
    run_queue();
    EXPECT_EQ(time_div, 0);
    EXPECT_EQ(thumb_x(), x1() + 16);
    // Halfway along the track.
    int travel = 128 - 32 - 16;
    press(x1() + 16 + 5, y());
    move(x1() + 16 + 5 + travel / 2, y());
    release(x1() + 16 + 5 + travel / 2, y());
    run_queue();
    EXPECT_EQ(time_div, 1000);
}

TEST_F(KitSlider, ClickOnTheTrackMovesTheThumbThere) {
    kit::slider_set(slider, 0);
    click(slider->rect.x2 - 16 - 4, y());  // near the far end of the track
    run_queue();
    EXPECT_EQ(time_div, 2000);
}

TEST_F(KitSlider, VerticalEdgeScrollBar) {
    uint16_t top = 0;
    bound = &top;
    kit::Frame* w = kit::window_create(390, 322, 636, 478);
    kit::window_set_title(w, "Декодер"_cp866);
    kit::Control* bar = kit::add_edge_scroll_bar(
        w, kit::Orientation::vertical, kit::rect_height(w->client), &top, 30, 3, note_value);
    kit::window_set_font(w, kit::FontId::f8x14);  // a later layout keeps the bar's room
    kit::window_show(w);
    EXPECT_EQ(bar->rect.x2, 636 - 3);
    EXPECT_EQ(bar->rect.y1, w->client.y1);
    EXPECT_EQ(bar->rect.y2, w->client.y2);
    // The client area ends short of the bar: clearing it leaves the bar.
    EXPECT_EQ(w->client.x2, bar->rect.x1 - 2);
    kit::window_clear(w);
    EXPECT_EQ(px(bar->rect.x1, bar->rect.y1), 15);
    click(bar->rect.x1 + 8, bar->rect.y2 - 8);  // down arrow, step 3
    click(bar->rect.x1 + 8, bar->rect.y2 - 8);
    run_queue();
    EXPECT_EQ(top, 6);
    click(bar->rect.x1 + 8, bar->rect.y1 + 8);
    run_queue();
    EXPECT_EQ(top, 3);
}

TEST_F(KitSlider, ZeroMaximumAndTinyLengthsDoNotFault) {
    uint16_t v = 9;
    bound = &v;
    kit::Control* s =
        kit::add_slider(panel, 0, 0, 5, kit::Orientation::vertical, &v, 0, 0, note_value);
    EXPECT_EQ(v, 0);
    click(s->rect.x1 + 3, s->rect.y1 + 3);
    click(s->rect.x1 + 3, s->rect.y2 - 3);
    press(s->rect.x1 + 3, s->rect.y1 + 17);
    move(s->rect.x1 + 3, s->rect.y1 + 400);
    release(0, 0);
    run_queue();
    EXPECT_EQ(v, 0);
}

}  // namespace
}  // namespace kit_test
