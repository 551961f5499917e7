/*
 * Draws with the kit's primitives on a blank 640x480 screen and checks the result by reading
 * pixels back, singly with px or as totals with count_colour. The totals matter as much as the
 * single pixels, because they also catch stray or missing pixels that no coordinate check names.
 * Viewport and write mode are state shared by the drawing calls, so tests that switch to XOR go
 * back to replace before they finish.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "kit_fixture.h"

namespace kit_test {
namespace {

using KitGraphics = KitTest;

// The fixture has already started this mode, so the third call also shows that starting again
// while graphics are running succeeds. A null name must be refused like an unknown one.
TEST_F(KitGraphics, StartsOnlyTheNamedMode) {
    EXPECT_EQ(kit::graphics_start("VGA640x350x16"), kit::StartResult::unknown_mode);
    EXPECT_EQ(kit::graphics_start(nullptr), kit::StartResult::unknown_mode);
    EXPECT_EQ(kit::graphics_start("VGA640x480x16"), kit::StartResult::ok);
    EXPECT_EQ(platform::video_mode(), platform::VideoMode::vga_640x480x16);
    kit::graphics_end();
    EXPECT_EQ(platform::video_mode(), platform::VideoMode::text);
}

TEST_F(KitGraphics, PaletteSetsTheDac) {
    kit::set_palette(6, 35, 35, 35);
    platform::DacEntry e = platform::dac_get(6);
    EXPECT_EQ(e.red, 35);
    EXPECT_EQ(e.green, 35);
    EXPECT_EQ(e.blue, 35);
}

TEST_F(KitGraphics, FillBoxIsViewportRelativeAndClipped) {
    kit::set_viewport(100, 50, 109, 59, true);
    // With the offset this asks for x 95..104 and y 45..54; clipping leaves 100..104 by 50..54,
    // which is 5 * 5 = 25 pixels.
    kit::fill_box(-5, -5, 4, 4, 12);  // only the part inside the viewport lands
    EXPECT_EQ(count_colour({0, 0, 639, 479}, 12), 25);
    EXPECT_EQ(px(100, 50), 12);
    EXPECT_EQ(px(104, 54), 12);
    EXPECT_EQ(px(105, 54), 0);
    EXPECT_EQ(px(99, 50), 0);
    // Without clipping the offset stays, the viewport no longer limits.
    kit::set_viewport(100, 50, 109, 59, false);
    // Lands on x 98..99 of row 50, left of the viewport, where the clipped fill above had to leave
    // (99,50) at 0.
    kit::fill_box(-2, 0, -1, 0, 9);
    EXPECT_EQ(px(98, 50), 9);
    EXPECT_EQ(px(99, 50), 9);
}

TEST_F(KitGraphics, PrimitivesNeverDrawOffScreen) {
    kit::fill_box(-1000, -1000, 5000, 5000, 3);
    EXPECT_EQ(count_colour({0, 0, 639, 479}, 3), 640 * 480);
    // The line enters the screen at x 0 near y 167, so it cannot touch the corner pixel checked
    // below.
    kit::draw_line(-300, -10, 900, 700, 5);
    kit::draw_box(-1, -1, 640, 480, 6);  // wholly outside: nothing
    EXPECT_EQ(px(0, 0), 3);
}

TEST_F(KitGraphics, XorLineDrawnTwiceLeavesNoTrace) {
    kit::fill_box(0, 0, 99, 99, 7);
    kit::set_write_mode(platform::WriteMode::xor_);
    kit::draw_line(3, 90, 80, 7, 4);
    // The line spans 84 rows, so about that many pixels turn from 7 to 7 ^ 4 = 3; the second pass
    // gives 3 ^ 4 = 7 again.
    EXPECT_GT(count_colour({0, 0, 99, 99}, 7 ^ 4), 70);
    kit::draw_line(3, 90, 80, 7, 4);
    kit::set_write_mode(platform::WriteMode::replace);
    EXPECT_EQ(count_colour({0, 0, 99, 99}, 7), 100 * 100);
}

TEST_F(KitGraphics, BoxOutlineDrawsEachPixelOnce) {
    kit::set_write_mode(platform::WriteMode::xor_);
    kit::draw_box(10, 10, 20, 15, 1);
    kit::set_write_mode(platform::WriteMode::replace);
    // A pixel drawn twice in XOR would be back to 0.
    EXPECT_EQ(count_colour({10, 10, 20, 15}, 1), 2 * 11 + 2 * 4);
    EXPECT_EQ(px(15, 12), 0);
}

TEST_F(KitGraphics, ThreeDBoxLightEdgesOwnTheirCorners) {
    kit::draw_3d_box(10, 10, 19, 19, 15, 8, 2);
    EXPECT_EQ(px(10, 10), 15);
    EXPECT_EQ(px(19, 10), 8);  // top-right belongs to the dark right edge
    EXPECT_EQ(px(10, 19), 8);
    EXPECT_EQ(px(19, 19), 8);
    EXPECT_EQ(px(11, 11), 15);
    EXPECT_EQ(px(18, 18), 8);
    EXPECT_EQ(px(12, 12), 0);  // two pixels thick, inside untouched
    // The outer ring has 9 light pixels on top and 8 more down the left, as both end corners are
    // dark; the inner 8x8 ring gives 7 and 6.
    EXPECT_EQ(count_colour({10, 10, 19, 19}, 15), 9 + 8 + 7 + 6);
}

// The coordinates name the inside, 10 by 5 = 50 pixels of fill; the frame is added around it, dark
// at top left and light at bottom right, so callers must leave two pixels free on each side.
TEST_F(KitGraphics, SunkenWellIsTwoPixelsOutside) {
    kit::draw_sunken_well(20, 20, 29, 24, 7);
    EXPECT_EQ(px(18, 18), 8);
    EXPECT_EQ(px(19, 19), 8);
    EXPECT_EQ(px(31, 26), 15);
    EXPECT_EQ(px(30, 25), 15);
    EXPECT_EQ(count_colour({20, 20, 29, 24}, 7), 50);
}

TEST_F(KitGraphics, DottedBoxSkipsEveryOtherPixel) {
    kit::draw_dotted_box(0, 0, 8, 4, 1);
    EXPECT_EQ(px(0, 0), 1);
    EXPECT_EQ(px(1, 0), 0);
    EXPECT_EQ(px(2, 0), 1);
    EXPECT_EQ(px(0, 2), 1);
    EXPECT_EQ(px(0, 1), 0);
    EXPECT_EQ(px(8, 4), 1);
}

// Pictures as rows of '#' and '.', the way they look.
struct PictureCase {
    // Rows a picture does not use stay null, which lets the test stop if picture_size reports more
    // rows than are listed.
    kit::Picture picture;
    const char* rows[8];
};

const PictureCase PICTURES[] = {
    {kit::Picture::close_cross,
     {"##.....##", ".##...##.", "..##.##..", "...###...", "..##.##..", ".##...##.", "##.....##"}},
    {kit::Picture::arrow_up, {"...#...", "..###..", ".#####.", "#######"}},
    {kit::Picture::arrow_down, {"#######", ".#####.", "..###..", "...#..."}},
    {kit::Picture::triangle_left, {"...#", "..##", ".###", "####", ".###", "..##", "...#"}},
    {kit::Picture::triangle_right, {"#...", "##..", "###.", "####", "###.", "##..", "#..."}},
    {kit::Picture::bar, {"#", "#", "#", "#", "#", "#", "#", "#"}},
};

TEST_F(KitGraphics, PicturesLookAsDrawn) {
    for (const PictureCase& c : PICTURES) {
        kit::fill_box(0, 0, 30, 30, 0);
        kit::draw_picture(5, 6, c.picture, 14);
        kit::PictureSize size = kit::picture_size(c.picture);
        int set = 0;
        for (int r = 0; r < size.height; ++r) {
            ASSERT_NE(c.rows[r], nullptr);
            ASSERT_EQ(static_cast<int>(std::strlen(c.rows[r])), size.width);
            for (int col = 0; col < size.width; ++col) {
                bool on = c.rows[r][col] == '#';
                set += on;
                EXPECT_EQ(px(5 + col, 6 + r), on ? 14 : 0)
                    << "picture " << static_cast<int>(c.picture) << " row " << r << " col " << col;
            }
        }
        // The total over the cleared area must equal the '#' count, so nothing may be drawn
        // outside the picture's own cell either.
        EXPECT_EQ(count_colour({0, 0, 30, 30}, 14), set);
    }
}

TEST_F(KitGraphics, SaveAndRestoreScreenRoundTrip) {
    for (int i = 0; i < 50; ++i) kit::draw_line(0, i, 49, 49 - i, static_cast<uint8_t>(i % 16));
    uint8_t saved[50 * 50];
    kit::save_screen({0, 0, 49, 49}, saved);
    uint8_t before[50 * 50];
    // The comparison uses a separate copy, so it holds even if restoring were to change the saved
    // buffer. Pixels are one byte each, row by row: (3,2) is at 2 * 50 + 3 = 103.
    std::memcpy(before, saved, sizeof before);
    kit::fill_box(0, 0, 49, 49, 3);
    kit::restore_screen({0, 0, 49, 49}, saved);
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 50; ++x) ASSERT_EQ(px(x, y), before[y * 50 + x]);
    }
}

}  // namespace
}  // namespace kit_test
