#include <gtest/gtest.h>

#include <string>

#include "platform/screenshot.h"
#include "view_fixture.h"

namespace view_test {
namespace {

using platform::operator""_cp866;

// Pixels of `colour` in a screen rectangle.
int count(const kit::Rect& r, platform::colour_t colour) {
    return kit_test::count_colour(r, colour);
}

// The global keys that ask for the left Shift: one next-change key per channel.
int shift_keys() {
    int n = 0;
    for (const kit::HotKey& k : kit::hotkey_state.keys) {
        n += k.in_use && k.frame == nullptr && (k.key_code >> 8) == platform::SHIFT_LEFT &&
             (k.key_code & 0xFF) >= platform::scan::F1 &&
             (k.key_code & 0xFF) < platform::scan::F1 + 8;
    }
    return n;
}

class WindowsTest : public ViewTest {
  protected:
    // The 8x14 cell of a channel letter in the channel window.
    kit::Rect letter_cell(int channel) const {
        const view::StripGeometry g = view::strip_geometry();
        const int y = 22 + g.height / 2 + channel * g.pitch;
        return {10, y, 17, y + 13};
    }
    void shot(const std::string& name) {
        std::string error;
        platform::screenshot_write(std::string(LA_BINARY_DIR) + "/" + name, error);
    }
};

TEST_F(WindowsTest, ChannelAndWaveformWindowsAsTheLayoutDrawsThem) {
    fill_recording(1000);
    build_windows();
    shot("view_windows.png");
    // Window edges: light blue top/left, blue bottom/right, blue inside.
    EXPECT_EQ(px(0, 22), 9);
    EXPECT_EQ(px(100, 320), 1);
    EXPECT_EQ(px(102, 22), 9);
    EXPECT_EQ(px(636, 320), 1);
    EXPECT_EQ(px(5, 27), 1);
    for (int i = 0; i < 4; ++i) {
        const int c = i * 48;
        SCOPED_TRACE(i);
        // Sunken strip boxes: blue top/left, light blue bottom/right, black inside.
        EXPECT_EQ(px(22, 28 + c), 1);
        EXPECT_EQ(px(90, 30 + 40 + c), 9);
        EXPECT_EQ(px(110, 28 + c), 1);
        EXPECT_EQ(px(626, 30 + 40 + c), 9);
        EXPECT_EQ(px(111, 29 + c), 0);
        EXPECT_EQ(px(625, 29 + 40 + c), 0);
        EXPECT_EQ(px(23, 29 + c), 0);
        // Letters in light green: every channel is on.
        EXPECT_GT(count(letter_cell(i), 10), 10);
        EXPECT_EQ(count(letter_cell(i), 9), 0);
    }
    EXPECT_EQ(shift_keys(), 4);
    // Separators at y 223 (black) and 224 (light blue) in both windows.
    EXPECT_EQ(px(2, 223), 0);
    EXPECT_EQ(px(98, 223), 0);
    EXPECT_EQ(px(3, 224), 9);
    EXPECT_EQ(px(104, 223), 0);
    EXPECT_EQ(px(634, 223), 0);
    EXPECT_EQ(px(633, 224), 9);
    EXPECT_EQ(px(104, 224), 1);
    // Strips drawn from the data at start: A toggles every 10 samples.
    EXPECT_EQ(px(112, 65), 15);       // low first
    EXPECT_EQ(px(112 + 21, 50), 15);  // the rise in the last column of sample 10
    // The position bar: the slider from x 120 to 600, the three buttons.
    ASSERT_NE(view::view_state.position_slider, nullptr);
    EXPECT_EQ(view::view_state.position_slider->rect.x1, 120);
    EXPECT_EQ(view::view_state.position_slider->rect.x2, 600);
    EXPECT_EQ(view::view_state.position_slider->rect.y1, 302);
    EXPECT_EQ(view::view_state.scroll_left_button->rect.x1, 104);
    EXPECT_EQ(view::view_state.scroll_right_button->rect.x2, 617);
    EXPECT_EQ(view::view_state.next_change_button->rect.x2, 633);
    EXPECT_EQ(view::view_state.next_change_button->rect.y2, 318);
    // The next-change button's bar: colour 0 at x 626, y 306..313.
    for (int y = 306; y <= 313; ++y) EXPECT_EQ(px(626, y), 0) << y;
    EXPECT_EQ(px(626, 305), 7);
    // Triangles 7 rows high from 5 below the top: widths 1,2,3,4,3,2,1.
    EXPECT_EQ(px(111, 307), 0);
    EXPECT_EQ(px(110, 307), 7);
    EXPECT_EQ(px(108, 310), 0);
    EXPECT_EQ(px(115, 307), 0);
    EXPECT_EQ(px(622, 310), 0);
    EXPECT_EQ(px(622, 307), 0);
    EXPECT_EQ(px(623, 307), 7);
}

TEST_F(WindowsTest, SwitchingAChannelBlanksOrRedrawsBothStripsAndRecoloursItsLetter) {
    std::fill(buffer.begin(), buffer.end(), 0x0F);
    std::fill_n(acquire::acquire_state.live_buffer, 32, 0x0F);
    build_windows();
    const int y0 = 81;  // channel B
    EXPECT_EQ(px(300, y0), 15);
    const kit::Rect area{6, 22 + 48 + 7, 89, 22 + 48 + 40 + 7};
    click(40, y0 + 10);
    run_queue();
    EXPECT_EQ(acquire::acquire_state.channel_flags[1], 0);
    EXPECT_EQ(core::settings.channel_mask, 0x0D);
    EXPECT_EQ(count({24, y0, 87, y0 + 32}, 15), 0);
    EXPECT_EQ(count({112, y0, 623, y0 + 32}, 15), 0);
    EXPECT_EQ(count(letter_cell(1), 10), 0);
    EXPECT_GT(count(letter_cell(1), 9), 10);
    EXPECT_EQ(px(300, 33), 15);  // the others stay
    EXPECT_GT(count(letter_cell(0), 10), 10);

    // Clicks at the edges of the area pick the channel under them; the top
    // edge of B's area still gives B.
    click(area.x1, area.y1 + 1);
    run_queue();
    EXPECT_EQ(acquire::acquire_state.channel_flags[1], 1);
    EXPECT_EQ(core::settings.channel_mask, 0x0F);
    EXPECT_EQ(px(300, y0), 15);
    EXPECT_EQ(px(30, y0), 15);
    EXPECT_GT(count(letter_cell(1), 10), 10);
    EXPECT_EQ(count(letter_cell(1), 9), 0);
}

TEST_F(WindowsTest, OneChannelGetsOneTallStrip) {
    set_channels(1);
    std::fill(buffer.begin(), buffer.end(), 0x01);
    build_windows();
    EXPECT_EQ(px(112, 33), 15);
    EXPECT_EQ(px(112, 185), 0);
    EXPECT_EQ(px(626, 190), 9);  // box bottom 30 + 160
    EXPECT_EQ(px(104, 211), 0);  // separator
    EXPECT_GT(count({10, 22 + 80, 17, 22 + 93}, 10), 10);
    // The one letter of the sync panel, chosen, at x 30 + 10.
    EXPECT_GT(count({40, 270, 47, 283}, 10), 10);
    EXPECT_EQ(shift_keys(), 1);
}

}  // namespace
}  // namespace view_test
