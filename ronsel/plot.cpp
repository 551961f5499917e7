/*
 * Turns captured samples into four rows of dots, one column per sample index.
 */
#include "ronsel/plot.h"

#include "platform/video.h"
#include "ronsel/console.h"

namespace ronsel {

void put_dot(int x, int y) {
    platform::put_pixel(x, y, INK);
}

void draw_picture(const std::array<uint8_t, SAMPLE_COUNT>& samples) {
    for (int i = 0; i < SAMPLE_COUNT; i += 2) {
        const uint8_t sample = samples[static_cast<size_t>(i)];
        for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
            const ChannelRows rows = CHANNEL_ROWS[static_cast<size_t>(channel)];
            const bool high = (sample & CHANNEL_BITS[static_cast<size_t>(channel)]) != 0;
            // A sample of 0x28 puts channels 1 and 3 on rows 0 and 80, 2 and 4 on 60 and 140.
            put_dot(i, high ? rows.high_y : rows.low_y);
        }
    }
    platform::video_touch();
}

}  // namespace ronsel
