/*
 * Checks the drawing calls by reading pixels back from the emulated screen. Each test sets its
 * video mode first, then looks both inside the drawn area and just beyond its edges.
 */
#include "platform/video.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;

TEST(Video, WritePixelRowSetsWhiteAndBlack) {
    video_set_mode(VideoMode::vga_640x480x16);
    put_pixel(8, 3, 4);
    const uint8_t bits[2] = {0xA0, 0x01};
    // The 2 counts bytes, sixteen pixels. The highest bit is leftmost: A0h lights pixels 8 and 10,
    // and the last bit of 01h lights 8 + 15 = 23.
    write_pixel_row(8, 3, 2, bits);
    EXPECT_EQ(get_pixel(8, 3), 15);
    EXPECT_EQ(get_pixel(9, 3), 0);
    EXPECT_EQ(get_pixel(10, 3), 15);
    EXPECT_EQ(get_pixel(23, 3), 15);
    EXPECT_EQ(get_pixel(22, 3), 0);
}

TEST(Video, CopyRowDownCopiesOnlyTheGivenWidthAndRows) {
    video_set_mode(VideoMode::vga_640x480x16);
    for (int x = 0; x < 32; ++x) put_pixel(x, 10, static_cast<colour_t>(x & 15));
    copy_row_down(8, 10, 16, 3);
    for (int r = 11; r <= 13; ++r) {
        EXPECT_EQ(get_pixel(7, r), 0);
        for (int x = 8; x < 24; ++x) EXPECT_EQ(get_pixel(x, r), x & 15);
        EXPECT_EQ(get_pixel(24, r), 0);
    }
    EXPECT_EQ(get_pixel(8 + 1, 14), 0);
}

TEST(Video, XorModeTogglesAndClipsOffScreen) {
    video_set_mode(VideoMode::vga_640x480x16);
    set_write_mode(WriteMode::xor_);
    put_pixel(5, 5, 15);
    put_pixel(5, 5, 3);
    // 15 xor 3 is 12; a plain write would leave 3.
    EXPECT_EQ(get_pixel(5, 5), 12);
    put_pixel(-1, 5, 15);
    put_pixel(640, 479, 15);
    // Both ends lie off the screen, so only columns 0 to 639 are drawn.
    hline(-20, 700, 479, 1);
    EXPECT_EQ(get_pixel(0, 479), 1);
    EXPECT_EQ(get_pixel(639, 479), 1);
}

TEST(Video, TwoColourModeIs200RowsWithWhiteForOne) {
    video_set_mode(VideoMode::cga_640x200x2);
    EXPECT_EQ(video.height, 200);
    EXPECT_EQ(dac_get(1).red, 63);
    put_pixel(0, 200, 1);  // below the screen: ignored
    EXPECT_EQ(get_pixel(0, 199), 0);
}

}  // namespace
