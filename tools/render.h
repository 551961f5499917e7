#pragma once
// Traces drawn as the analyser draws them: a strip a channel, the trace in
// white on black, the channel letter in green on the window's blue, two
// pixels a sample (four zoomed).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct TraceImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // colour indices of the screen's palette
};

constexpr int RENDER_MAX_WIDTH = 65535;

// The most samples a picture RENDER_MAX_WIDTH wide holds.
size_t render_max_samples(bool zoom);

// `samples` (bit i = channel i) for `channels` strips (1-8), named by `names`,
// with `previous` the sample before the first (the first itself at the start
// of a capture), as the analyser takes the one before its screen. Samples
// beyond render_max_samples are not drawn.
TraceImage render_traces(const std::vector<uint8_t>& samples, uint8_t previous, unsigned channels,
                         const std::vector<std::string>& names, bool zoom);

}  // namespace tools
