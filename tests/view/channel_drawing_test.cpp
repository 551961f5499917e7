#include <gtest/gtest.h>

#include <random>

#include "view_fixture.h"

namespace view_test {
namespace {

constexpr platform::colour_t WHITE = 15;
constexpr platform::colour_t BLACK = 0;

// What a strip must show, worked out per pixel from the samples: in the cell
// of sample k the previous level runs through the whole cell; when the level
// changes, the edge stands in the cell's last column and the new level begins
// there.
struct Expected {
    platform::colour_t top, edge, bottom;
};
Expected expected_pixel(bool previous, bool now, bool last_column) {
    Expected e{};
    e.top = previous || (now && last_column) ? WHITE : BLACK;
    e.bottom = !previous || (!now && last_column) ? WHITE : BLACK;
    e.edge = previous != now && last_column ? WHITE : BLACK;
    return e;
}

class ChannelDrawingTest : public ViewTest {
  protected:
    // Checks every pixel of channel i's strip against the samples from view_start.
    void expect_strip(int channel, int x0, int columns, int cell, const uint8_t* samples,
                      bool previous) {
        const view::StripGeometry g = view::strip_geometry();
        const int y0 = g.trace_top(channel);
        const uint8_t mask = static_cast<uint8_t>(1u << channel);
        int bad = 0;
        for (int x = x0; x < x0 + columns && bad < 5; ++x) {
            const int k = (x - x0) / cell;
            const bool p = k == 0 ? previous : (samples[k - 1] & mask) != 0;
            const bool s = (samples[k] & mask) != 0;
            const Expected e = expected_pixel(p, s, (x - x0) % cell == cell - 1);
            for (int y = y0; y <= y0 + g.height - 8; ++y) {
                const platform::colour_t want = y == y0                  ? e.top
                                                : y == y0 + g.height - 8 ? e.bottom
                                                                         : e.edge;
                if (px(x, y) != want) {
                    ADD_FAILURE() << "channel " << channel << " pixel (" << x << ", " << y
                                  << ") is " << int(px(x, y)) << ", want " << int(want);
                    ++bad;
                    break;
                }
            }
        }
    }
    // The rows just outside the strip keep what was there.
    void expect_untouched_around(int channel, platform::colour_t colour) {
        const view::StripGeometry g = view::strip_geometry();
        for (int x = 112; x < 624; x += 7) {
            EXPECT_EQ(px(x, g.trace_top(channel) - 1), colour);
            EXPECT_EQ(px(x, g.trace_bottom(channel) + 1), colour);
        }
        EXPECT_EQ(px(111, g.trace_top(channel) + 3), colour);
        EXPECT_EQ(px(624, g.trace_top(channel) + 3), colour);
    }
};

struct ScaleCase {
    int channels;
    bool zoom;
};

TEST_F(ChannelDrawingTest, EveryPixelOfEveryStripFollowsTheSamples) {
    const ScaleCase cases[] = {{4, false}, {4, true}, {1, false}, {1, true}, {3, false}, {2, true}};
    std::mt19937 random(6);
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, zoom " << c.zoom);
        set_channels(c.channels);
        core::settings.zoom_x2 = c.zoom;
        // Runs of random length, so there are long levels and single-sample pulses.
        for (size_t i = 0; i < buffer.size();) {
            const uint8_t v = static_cast<uint8_t>(random());
            for (int n = random() % 6 + 1; n > 0 && i < buffer.size(); --n) buffer[i++] = v;
        }
        platform::video_set_mode(platform::VideoMode::vga_640x480x16);
        std::fill_n(platform::video.pixels.begin(), platform::video.pixels.size(), 1);
        view::view_state.view_start = 12345;
        view::draw_all_channels();
        const int cell = c.zoom ? 4 : 2;
        EXPECT_EQ(view::view_state.samples_on_screen, c.zoom ? 128 : 256);
        for (int i = 0; i < c.channels; ++i) {
            expect_strip(i, 112, 512, cell, &buffer[12345], (buffer[12344] >> i) & 1);
            expect_untouched_around(i, 1);
        }
    }
}

TEST_F(ChannelDrawingTest, FourStripsAndOneSitWhereTheLayoutPutsThem) {
    const struct {
        int channels;
        int tops[4];
        int height;
    } cases[] = {{4, {33, 81, 129, 177}, 40}, {1, {33}, 160}, {3, {33, 94, 155}, 53}};
    for (const auto& c : cases) {
        set_channels(c.channels);
        std::fill(buffer.begin(), buffer.end(), 0xFF);
        platform::video_set_mode(platform::VideoMode::vga_640x480x16);
        view::draw_all_channels();
        for (int i = 0; i < c.channels; ++i) {
            SCOPED_TRACE(testing::Message() << c.channels << " channels, strip " << i);
            // All high: the top row white, the other rows of the trace black.
            EXPECT_EQ(px(112, c.tops[i]), WHITE);
            EXPECT_EQ(px(623, c.tops[i]), WHITE);
            EXPECT_EQ(px(300, c.tops[i] + c.height - 8), BLACK);
            EXPECT_EQ(px(300, c.tops[i] - 1), BLACK);  // screen cleared, not drawn
        }
        EXPECT_EQ(view::strip_geometry().trace_bottom(c.channels - 1) - c.tops[c.channels - 1] + 1,
                  c.height - 7);
    }
}

TEST_F(ChannelDrawingTest, FirstCellShowsAnEdgeOnlyWhenTheSampleBeforeDiffers) {
    set_channels(1);
    buffer[0] = 1;  // high from the start: no edge in the first cell
    view::draw_channel(0);
    EXPECT_EQ(px(112, 33), WHITE);
    EXPECT_EQ(px(113, 34), BLACK);
    EXPECT_EQ(px(113, 185), BLACK);

    buffer[0] = 0;
    buffer[1] = 1;
    view::view_state.view_start = 1;  // a rise exactly at the first shown sample
    view::draw_channel(0);
    EXPECT_EQ(px(112, 33), BLACK);
    EXPECT_EQ(px(113, 33), WHITE);
    EXPECT_EQ(px(112, 185), WHITE);
    EXPECT_EQ(px(113, 185), WHITE);
    for (int y = 34; y < 185; ++y) ASSERT_EQ(px(113, y), WHITE) << y;
    EXPECT_EQ(px(112, 100), BLACK);
}

TEST_F(ChannelDrawingTest, EdgesAtEverySampleStandTwoOrFourPixelsApart) {
    set_channels(4);
    for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = (i & 1) ? 0x04 : 0;  // channel C
    for (bool zoom : {false, true}) {
        core::settings.zoom_x2 = zoom;
        view::view_state.view_start = 1;
        view::draw_all_channels();
        const int y = 129 + 10;
        const int step = zoom ? 4 : 2;
        for (int x = 112; x < 624; ++x) {
            ASSERT_EQ(px(x, y), (x - 112) % step == step - 1 ? WHITE : BLACK) << x;
        }
    }
}

TEST_F(ChannelDrawingTest, OnlyEnabledChannelsBelowTheChannelCountAreDrawn) {
    set_channels(2);
    std::fill(buffer.begin(), buffer.end(), 0xFE);  // A low, the rest high, bits 4-7 too
    acquire::acquire_state.channel_flags[1] = 0;
    std::fill_n(platform::video.pixels.begin(), platform::video.pixels.size(), 1);
    view::draw_all_channels();
    EXPECT_EQ(px(200, 33), BLACK);  // A: low
    EXPECT_EQ(px(200, 105), WHITE);
    EXPECT_EQ(px(200, 123), 1);  // B disabled: its strip untouched
    EXPECT_EQ(px(200, 195), 1);
    EXPECT_EQ(px(200, 213 + 20), 1);  // nothing below the last strip
}

TEST_F(ChannelDrawingTest, LastPositionOfAFullBufferDrawsTheGuardByteAsSample59999) {
    set_channels(4);
    buffer[59999] = 0x01;  // the rise of A is the very last sample
    buffer[60000] = 0x00;  // stale guard: would show a false fall
    view::view_state.editor_mode = 1;
    view::update_record_length();
    for (bool zoom : {false, true}) {
        SCOPED_TRACE(zoom);
        core::settings.zoom_x2 = zoom;
        view::view_refresh();
        view::set_position_slider(60000);
        EXPECT_EQ(view::view_state.view_start, zoom ? 59873 : 59745);
        view::draw_all_channels();
        EXPECT_EQ(buffer[60000], 0x01);
        const int cell = zoom ? 4 : 2;
        const int last = 623, sample_59999 = 623 - cell;
        // Sample 59999 rises in its cell; the last cell stays high with no edge.
        EXPECT_EQ(px(sample_59999, 50), WHITE);
        EXPECT_EQ(px(last, 33), WHITE);
        EXPECT_EQ(px(last - cell + 1, 33), WHITE);
        EXPECT_EQ(px(last, 50), BLACK);
        EXPECT_EQ(px(last, 65), BLACK);
    }
}

TEST_F(ChannelDrawingTest, LiveStripShowsTheBurstAtTwoPixelsPerSample) {
    set_channels(4);
    uint8_t* live = acquire::acquire_state.live_buffer;
    for (int k = 0; k < 32; ++k) live[k] = static_cast<uint8_t>(k >= 5 ? 0x02 : 0x00);
    view::draw_live_channel(1);
    expect_strip(1, 24, 64, 2, live, false);
    EXPECT_EQ(px(24 + 11, 81), WHITE);  // the rise in the right column of sample 5
    EXPECT_EQ(px(24 + 11, 90), WHITE);
    EXPECT_EQ(px(24 + 10, 90), BLACK);
    EXPECT_EQ(px(88, 81), BLACK);  // no wider than 64 pixels
    acquire::acquire_state.channel_flags[2] = 0;
    std::fill_n(live, 32, 0x04);
    view::draw_live_channel(2);
    EXPECT_EQ(px(30, 129), BLACK);  // disabled: not drawn
}

TEST_F(ChannelDrawingTest, ComposedRowsUseTheCellAndEdgeMasks) {
    const uint8_t rising[4] = {0, 1, 1, 0};
    view::TraceRows rows;
    view::compose_trace(rising, 4, 1, 0, false, rows);
    EXPECT_EQ(rows.bottom[0], 0xC0 | 0x30 | 0x01);
    EXPECT_EQ(rows.edge[0], 0x10 | 0x01);
    EXPECT_EQ(rows.top[0], 0x10 | 0x0C | 0x03);
    view::compose_trace(rising, 4, 1, 0, true, rows);
    EXPECT_EQ(rows.bottom[0], 0xF0 | 0x0F);
    EXPECT_EQ(rows.edge[0], 0x01);
    EXPECT_EQ(rows.top[0], 0x01);
    EXPECT_EQ(rows.top[1], 0xF0 | 0x0F);  // falls in the last cell
    EXPECT_EQ(rows.edge[1], 0x01);
    EXPECT_EQ(rows.bottom[1], 0x01);
}

}  // namespace
}  // namespace view_test
