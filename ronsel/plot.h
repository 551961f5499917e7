#pragma once
// The picture of a capture: each channel as a row of dots, on its high row
// where the line was 1 and on its low row where it was 0.
#include <array>
#include <cstdint>

#include "ronsel/probe.h"

namespace ronsel {

struct ChannelRows {
    int high_y = 0;
    int low_y = 0;
};
constexpr std::array<ChannelRows, CHANNEL_COUNT> CHANNEL_ROWS = {{
    {0, 20},
    {40, 60},
    {80, 100},
    {120, 140},
}};

// One dot at (x, y) in the ink colour; off the screen it is simply not drawn.
void put_dot(int x, int y);

// Every even index of the samples, at x = index: only the first 639 samples
// fall on the screen, the rest of the dots land beyond its right edge.
void draw_picture(const std::array<uint8_t, SAMPLE_COUNT>& samples);

}  // namespace ronsel
