// The annotation rows on the frame buffer: the band's place for each channel
// count, and 60000 one-sample boxes (noise on a clock line) drawn in their
// cells only, nothing outside the band's rows and the trace columns.
#include "view/annotation_rows.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "view_fixture.h"

namespace view_test {
namespace {

// The whole screen but the rows of the band's boxes within the trace columns.
std::vector<uint8_t> outside_band(const view::AnnotationBand& band) {
    std::vector<uint8_t> pixels;
    const int y2 = band.row_y(band.rows - 1) + view::ANNOTATION_BOX_HEIGHT - 1;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (!(y >= band.first_y && y <= y2 && x >= 112 && x <= 623))
                pixels.push_back(platform::get_pixel(x, y));
    return pixels;
}

TEST_F(ViewTest, TheBandLiesBetweenTheLastStripAndTheStatusLine) {
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        set_channels(n);
        const view::AnnotationBand band = view::annotation_band();
        EXPECT_EQ(band.rows, n == 4 ? 2 : 3);
        EXPECT_GT(band.first_y, view::strip_geometry().separator_y() + 1);
        EXPECT_LT(band.row_y(band.rows - 1) + view::ANNOTATION_BOX_HEIGHT - 1, 277);
    }
    set_channels(4);
    EXPECT_EQ(view::annotation_band().first_y, 234);
}

TEST_F(ViewTest, SixtyThousandOneSampleBoxesStayInTheirCells) {
    build_windows();
    const view::AnnotationBand band = view::annotation_band();
    const std::vector<uint8_t> before = outside_band(band);
    std::vector<view::AnnotationBox> boxes(view::SAMPLE_COUNT);
    for (uint32_t i = 0; i < view::SAMPLE_COUNT; ++i) {
        boxes[i].first = boxes[i].last = i;
        boxes[i].fill = static_cast<uint8_t>(i % 2 ? 4 : 14);
        boxes[i].ink = 15;
        std::snprintf(boxes[i].text, sizeof boxes[i].text, "noise");
        std::snprintf(boxes[i].short_text, sizeof boxes[i].short_text, "!");
    }
    view::show_annotation_rows(true);
    view::set_annotation_boxes(boxes);
    EXPECT_TRUE(view::annotation_rows_shown());
    for (const bool zoom : {false, true}) {
        core::settings.zoom_x2 = zoom;
        for (const uint16_t start : {0, 1, 777, 59744}) {
            SCOPED_TRACE(start);
            view::view_state.view_start = start;
            view::draw_all_channels();
            const int cell = zoom ? 4 : 2;
            for (int k = 0; k < 512 / cell; ++k) {
                const uint8_t want = (start + k) % 2 ? 4 : 14;
                for (int dx = 0; dx < cell; ++dx) {
                    // All fill at 2 pixels; at 4 a border in ink and the fill between.
                    const uint8_t at = platform::get_pixel(112 + k * cell + dx, band.row_y(0));
                    EXPECT_EQ(at, cell == 2 || (dx > 0 && dx < 3) ? want : 15) << k << " " << dx;
                }
            }
            EXPECT_EQ(outside_band(band), before);
        }
    }
    // Off: the band goes back to the window's blue, and the screen is as before.
    view::show_annotation_rows(false);
    EXPECT_FALSE(view::annotation_rows_shown());
    for (int y = band.first_y; y < band.first_y + 10; ++y)
        EXPECT_EQ(platform::get_pixel(300, y), 1);
    core::settings.zoom_x2 = 0;
}

}  // namespace
}  // namespace view_test
