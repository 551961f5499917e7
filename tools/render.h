#pragma once
// Traces drawn as the analyser draws them: a strip a channel, the trace in
// white on black, the channel's name in green on the window's blue, two
// pixels a sample (four zoomed); or zoomed out, many samples a pixel column,
// as a logic analyser's overview of a whole capture.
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
constexpr size_t RENDER_LABEL_CHARACTERS = 8;  // of a channel's name

// The labels of `channels` strips (1-8): each channel's name, or its letter
// beyond `names`, in code page 866, cut to RENDER_LABEL_CHARACTERS.
std::vector<std::string> render_labels(unsigned channels, const std::vector<std::string>& names);

// The most trace columns a picture RENDER_MAX_WIDTH wide holds beside
// `labels`, and beside the widest labels there are.
int render_max_columns(const std::vector<std::string>& labels);
int render_max_columns_any();

// `samples` (bit i = channel i), a strip for each of `labels`, with
// `previous` the sample before the first (the first itself at the start of a
// capture), as the analyser takes the one before its screen. Samples beyond
// render_max_columns are not drawn.
TraceImage render_traces(const std::vector<uint8_t>& samples, uint8_t previous,
                         const std::vector<std::string>& labels, bool zoom);

// One pixel column of a zoomed-out picture, bit i for channel i.
struct TraceColumn {
    uint8_t changed = 0;  // the level changed in it (from the sample before its first)
    uint8_t level = 0;    // the level at its end
};

// A pixel column each: a change inside is a line from the high row to the
// low, else the level. Columns beyond render_max_columns are not drawn.
TraceImage render_columns(const std::vector<TraceColumn>& columns,
                          const std::vector<std::string>& labels);

}  // namespace tools
