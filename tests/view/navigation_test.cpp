/*
 * Drives the position of the waveform view by direct calls, keys and mouse clicks, and checks
 * where it ends up, what the status row prints and which pixels the strips show. The tests start
 * from a recording whose last change is at sample 1000, with the view at 0. Keys and clicks are
 * only queued, so a result may be read after run_queue() and not before. The expected numbers come
 * from one rule: the largest position is the record length less the samples on screen plus one, so
 * that the last change stands in the last column.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "view_fixture.h"

namespace view_test {
namespace {

namespace scan = platform::scan;

class NavigationTest : public ViewTest {
  protected:
    // The base fixture comes first, then the samples, then the windows that hold the slider and
    // the status row, and last the refresh that computes length and maximum from those samples.
    void SetUp() override {
        ViewTest::SetUp();
        fill_recording(1000);
        build_windows();
        refresh_after_new_data();
    }
    // What every writer of the buffer does afterwards.
    void refresh_after_new_data() {
        // The length is computed from the buffer before view_refresh(), which derives the slider's
        // maximum from the stored length and does not scan the samples again.
        view::set_position_slider(0);
        view::update_record_length();
        view::view_refresh();
    }
    uint16_t start() const { return view::view_state.view_start; }
    void press_key(uint8_t scan_code, uint8_t shift = 0) {
        key(scan_code, shift);
        run_queue();
    }
    // The status number at `column` shows exactly the glyphs of "%05u" of `value`:
    // compared with the same text printed into the same cells.
    void expect_status_number(int column, unsigned value) {
        // The shown pixels are read before the wanted text is printed over the same cells, five
        // glyphs of 8 by 14 pixels. The wanted number stays on the screen afterwards, so a second
        // check of the same column proves something only if the view has redrawn it in between.
        kit::Frame* w = view::view_state.waveform_window;
        const int x0 = kit::cell_x(w, column), y0 = kit::cell_y(w, view::STATUS_ROW);
        std::vector<uint8_t> shown, wanted;
        for (int y = y0; y < y0 + 14; ++y)
            for (int x = x0; x < x0 + 40; ++x) shown.push_back(px(x, y));
        // The text state is global. It is put back so that later output by the view does not
        // inherit this window, cursor or opaque setting.
        const kit::TextState saved = kit::text_state;
        kit::set_output_window(w);
        kit::text_set_opaque(true);
        kit::text_goto(column, view::STATUS_ROW);
        kit::text_printf("%05u", value);
        kit::text_state = saved;
        for (int y = y0; y < y0 + 14; ++y)
            for (int x = x0; x < x0 + 40; ++x) wanted.push_back(px(x, y));
        EXPECT_EQ(shown, wanted) << "column " << column << " does not show " << value;
    }
};

TEST_F(NavigationTest, LengthThousandGivesMaximum745AndEndShowsTheLastChange) {
    // The length is the index of the last change, 1000, and 256 samples fit on the screen: 1000 -
    // 255 = 745.
    EXPECT_EQ(view::view_state.record_length, 1000);
    EXPECT_EQ(view::view_state.slider_maximum, 745);
    EXPECT_EQ(kit::slider_maximum(view::view_state.position_slider), 745);
    expect_status_number(view::LENGTH_COLUMN, 1000);
    press_key(scan::END);
    EXPECT_EQ(start(), 745);
    expect_status_number(view::START_COLUMN, 745);
    // Sample 999 (the fall) in column 254, sample 1000 (the rise) in column 255.
    EXPECT_EQ(px(112 + 2 * 254, 33), 15);
    EXPECT_EQ(px(112 + 2 * 254 + 1, 50), 15);
    EXPECT_EQ(px(112 + 2 * 254 + 1, 65), 15);
    EXPECT_EQ(px(112 + 2 * 255, 65), 15);
    EXPECT_EQ(px(112 + 2 * 255, 33), 0);
    EXPECT_EQ(px(112 + 2 * 255 + 1, 50), 15);
    EXPECT_EQ(px(112 + 2 * 255 + 1, 33), 15);
    press_key(scan::HOME);
    EXPECT_EQ(start(), 0);
    expect_status_number(view::START_COLUMN, 0);
}

TEST_F(NavigationTest, EditorLengthGivesTheFullRangeInBothScales) {
    view::view_state.editor_mode = 1;
    refresh_after_new_data();
    // 60000 - 255 = 59745, and zoomed, with 128 samples on screen, 60000 - 127 = 59873.
    EXPECT_EQ(view::view_state.slider_maximum, 59745);
    expect_status_number(view::LENGTH_COLUMN, 60000);
    core::settings.zoom_x2 = 1;
    view::view_refresh();
    EXPECT_EQ(view::view_state.slider_maximum, 59873);
    view::view_state.editor_mode = 0;
    std::fill(buffer.begin(), buffer.end(), 0);
    refresh_after_new_data();
    // Zoom is still on, so 0 - 127 would fall below zero. The maximum is held at 1 instead, not at
    // 0.
    EXPECT_EQ(view::view_state.record_length, 0);
    EXPECT_EQ(view::view_state.slider_maximum, 1);  // an empty recording
}

TEST_F(NavigationTest, ZoomKeepsThePositionUnlessItExceedsTheNewMaximum) {
    core::settings.zoom_x2 = 1;
    view::view_refresh();
    EXPECT_EQ(view::view_state.slider_maximum, 873);
    view::set_position_slider(800);
    view::view_state.view_mark = 850;
    view::view_refresh();
    EXPECT_EQ(start(), 800);
    EXPECT_EQ(view::view_state.view_mark, 850);
    expect_status_number(view::MARK_COLUMN, 850);
    core::settings.zoom_x2 = 0;  // back: maximum 745, both come down
    view::view_refresh();
    // The two come down differently: a position above the maximum is clamped to it, while a mark
    // above it is reset to 0, even though sample 850 would still be on screen in 745 to 1000.
    EXPECT_EQ(start(), 745);
    EXPECT_EQ(view::view_state.view_mark, 0);
    expect_status_number(view::MARK_COLUMN, 0);
    expect_status_number(view::START_COLUMN, 745);
    view::set_position_slider(300);
    core::settings.zoom_x2 = 1;
    view::view_refresh();
    EXPECT_EQ(start(), 300);
    EXPECT_EQ(view::view_state.samples_on_screen, 128);
}

// Positions are in samples. `from` must not exceed the maximum of its scale, 745 or 873 zoomed, or
// the slider clamps it and the check before the key press fails.
struct KeyCase {
    const char* name;
    uint8_t scan_code;
    uint8_t shift;
    uint16_t from;
    bool zoom;
    uint16_t to;
};

TEST_F(NavigationTest, KeysMoveByTheirStepAndStopAtTheEnds) {
    // A page is one screen, 256 samples or 128 zoomed: 300 - 256 = 44, 300 - 128 = 172, and 800 +
    // 128 = 928 stops at 873. The arrow keys move by two samples, or by one where only one is
    // left.
    const KeyCase cases[] = {
        {"Page Up from 100", scan::PGUP, 0, 100, false, 0},
        {"Page Up from 300", scan::PGUP, 0, 300, false, 44},
        {"Page Up zoomed", scan::PGUP, 0, 300, true, 172},
        {"Page Down", scan::PGDN, 0, 100, false, 356},
        {"Page Down near the end", scan::PGDN, 0, 600, false, 745},
        {"Page Down zoomed near the end", scan::PGDN, 0, 800, true, 873},
        {"Right", scan::RIGHT, 0, 100, false, 102},
        {"Right at the end", scan::RIGHT, 0, 744, false, 745},
        {"Right with Ctrl held", scan::RIGHT, platform::SHIFT_CTRL, 10, false, 12},
        {"Left", scan::LEFT, 0, 100, false, 98},
        {"Left at 1", scan::LEFT, 0, 1, false, 0},
        {"Left at 0", scan::LEFT, 0, 0, false, 0},
        {"Home", scan::HOME, 0, 500, false, 0},
        {"End", scan::END, 0, 3, false, 745},
        {"Shift+F1: next change of A", scan::F1, platform::SHIFT_LEFT, 5, false, 10},
        {"Shift+F1 on a change", scan::F1, platform::SHIFT_LEFT, 10, false, 20},
        {"Shift+F2: B constant", scan::F1 + 1, platform::SHIFT_LEFT, 5, false, 5},
        {"F1 without Shift", scan::F1, 0, 5, false, 5},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The scale is set and refreshed before the position, because a start of 800 is reachable
        // only under the zoomed maximum.
        core::settings.zoom_x2 = c.zoom;
        view::view_refresh();
        view::set_position_slider(c.from);
        ASSERT_EQ(start(), c.from);
        press_key(c.scan_code, c.shift);
        EXPECT_EQ(start(), c.to);
        EXPECT_EQ(kit::slider_get(view::view_state.position_slider), c.to);
    }
}

TEST_F(NavigationTest, OneStepScrollsWaitForARetraceEach) {
    view::set_position_slider(100);
    const platform::machine_ns_t before = platform::machine_time_ns();
    for (int i = 0; i < 3; ++i) key(scan::RIGHT, 0, i > 0);
    run_queue();
    // The first wait may begin in the middle of a frame, so three waits guarantee only two full
    // frames. 16 ms is the frame time rounded down.
    EXPECT_EQ(start(), 106);
    // Three retraces of a 60 Hz display: at least two whole frames passed.
    EXPECT_GE(platform::machine_time_ns() - before, 2 * 16'000'000ull);
    const platform::machine_ns_t after = platform::machine_time_ns();
    press_key(scan::PGDN);  // pages do not wait
    // Exact equality is possible because machine time moves with waits and not with the work done.
    EXPECT_EQ(platform::machine_time_ns(), after);
}

TEST_F(NavigationTest, NextChangeFindsChangesOfTheMaskedChannelsOnly) {
    // B changes at 3000, A is constant from 1000, D changes at 50000.
    for (int i = 3000; i < view::SAMPLE_COUNT; ++i) buffer[i] |= 0x02;
    // The change of D also makes the jump to 3000 possible. With B's change as the last one the
    // length would be 3000, and the position would stop at 2745.
    for (int i = 50000; i < view::SAMPLE_COUNT; ++i) buffer[i] |= 0x08;
    refresh_after_new_data();
    view::set_position_slider(1000);
    view::find_next_change(0x01);
    // The rise of A at 1000 is at the current position and does not count: the search looks for a
    // later change, and finding none leaves the view where it is.
    EXPECT_EQ(start(), 1000);
    view::find_next_change(0x02);
    EXPECT_EQ(start(), 3000);
    view::find_next_change(0x00);  // no channel: nothing can change
    EXPECT_EQ(start(), 3000);
    // A change beyond the last position shows at the last position.
    for (int i = 59990; i < view::SAMPLE_COUNT; ++i) buffer[i] |= 0x04;
    refresh_after_new_data();
    view::set_position_slider(59000);
    EXPECT_EQ(view::view_state.slider_maximum, 59990 - 255);
    EXPECT_EQ(start(), 59000);
    view::find_next_change(0x04);
    // The target 59990 is clamped to 59735, which puts the change in the last column: 59735 + 255
    // = 59990.
    EXPECT_EQ(start(), 59735);
}

TEST_F(NavigationTest, ButtonsAndSliderMoveTheView) {
    view::set_position_slider(100);
    click(112, 310);  // scroll left
    run_queue();
    EXPECT_EQ(start(), 98);
    click(609, 310);  // scroll right
    run_queue();
    EXPECT_EQ(start(), 100);
    click(625, 310);  // next change of any enabled channel
    run_queue();
    // The scroll buttons move by two samples as the arrow keys do, the slider's own arrow by one,
    // and this button goes to the next change after the current position.
    EXPECT_EQ(start(), 110);
    click(625, 310);
    run_queue();
    EXPECT_EQ(start(), 120);
    click(592, 310);  // the slider's own right arrow: one sample
    run_queue();
    EXPECT_EQ(start(), 121);
    expect_status_number(view::START_COLUMN, 121);
    // A press on the next-change button that leaves it before the release
    // still jumps.
    move(625, 310);
    press(625, 310);
    move(500, 200);
    release(500, 200);
    run_queue();
    EXPECT_EQ(start(), 130);
    // The buttons are raised again afterwards.
    EXPECT_EQ(px(104, 302), 15);
    EXPECT_EQ(px(617, 302), 15);
}

TEST_F(NavigationTest, RefreshClampsAPositionBeyondTheNewLength) {
    view::view_state.editor_mode = 1;
    refresh_after_new_data();
    view::set_position_slider(30000);
    view::view_state.view_mark = 40000;
    view::view_state.editor_mode = 0;
    // The length must be renewed before the refresh. With the old 60000 still stored, 30000 would
    // count as a valid position and stay.
    view::update_record_length();  // a caller that keeps the position
    view::view_refresh();
    EXPECT_EQ(start(), 745);
    EXPECT_EQ(view::view_state.view_mark, 0);
    expect_status_number(view::START_COLUMN, 745);
    expect_status_number(view::MARK_COLUMN, 0);
    expect_status_number(view::LENGTH_COLUMN, 1000);
}

TEST_F(NavigationTest, NoLengthOrPositionReadsPastTheGuardByte) {
    // The buffer is exactly the block start-up allocates: a read past it is a fault.
    view::view_state.record_length = 65535;
    // A length above 60000 is treated as 60000. At 59745 the last column shows index 60000, the
    // guard byte, which is the last one that may be read.
    view::view_refresh();
    EXPECT_EQ(view::view_state.slider_maximum, 59745);
    view::set_position_slider(65535);
    view::find_next_change(0xFF);
    press_key(scan::END);
    press_key(scan::RIGHT);
    core::settings.zoom_x2 = 1;
    view::view_refresh();
    view::set_position_slider(65535);
    EXPECT_EQ(start(), 59873);
    press_key(scan::PGDN);
    // Page Down at the maximum changes no position and so may draw nothing. The direct call makes
    // the strips read up to the guard byte in this scale too.
    view::draw_all_channels();
    EXPECT_EQ(start(), 59873);
}

TEST_F(NavigationTest, PositionChangesRedrawOnlyWhenThePositionMoved) {
    view::set_position_slider(20);
    EXPECT_EQ(view::view_state.last_drawn_start, 20);
    // Paint over a strip: an unchanged position leaves the paint, a new one redraws.
    kit::fill_box(112, 33, 623, 65, 5);
    view::set_position_slider(20);
    EXPECT_EQ(px(300, 40), 5);
    view::set_position_slider(22);
    // Only the loss of the paint is checked, since the colour that replaces it depends on the
    // samples.
    EXPECT_NE(px(300, 40), 5);
}

}  // namespace
}  // namespace view_test
