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

// Where each pixel column of a zoomed-out picture ends, in samples from the
// first drawn: every N samples, or a window of samples spread over a number
// of columns as evenly as whole samples go (each column the floor or the
// ceiling of window / columns).
struct ColumnSplit {
    uint64_t every = 0;  // N; 0 for a window spread
    uint64_t window = 0;
    uint64_t columns = 0;

    uint64_t end_of(uint64_t column) const {
        const uint64_t n = column + 1;
        if (every != 0) return n > UINT64_MAX / every ? UINT64_MAX : n * every;
        if (columns == 0) return UINT64_MAX;
        // n <= columns <= 65535: n * (window % columns) stays far below 2^64.
        return n * (window / columns) + n * (window % columns) / columns;
    }
};

// The columns of a zoomed-out picture from a capture's samples as they come,
// in chunks of any length: `window` samples from sample `start` (the one
// before it, or the first itself at the capture's start, the level before
// the first column), split by `split`, at most `max_columns` of them.
//
// A column is one run of samples: a channel changed in it where its bit is
// not the same in all of them and the sample before, so a run costs an OR and
// an AND of 8 samples at a time, not a branch a sample (a whole capture in
// one picture reads at the speed of the file).
class ColumnScan {
  public:
    ColumnScan(const ColumnSplit& split, uint64_t start, uint64_t window, size_t max_columns)
        : split_(split),
          start_(start),
          window_(window),
          max_columns_(max_columns),
          column_end_(split.end_of(0)) {}

    // The next `count` samples; false once no more are wanted: the window is
    // drawn, or a sample came after the widest picture's last column
    // (too_wide).
    bool feed(const uint8_t* samples, size_t count);
    // The columns, the last one too when the samples ended inside it.
    std::vector<TraceColumn> finish();
    bool too_wide() const { return too_wide_; }

  private:
    ColumnSplit split_;
    uint64_t start_, window_;
    size_t max_columns_;
    uint64_t column_end_;
    uint64_t seen_ = 0;
    uint8_t previous_ = 0;
    TraceColumn column_;
    bool column_open_ = false, too_wide_ = false;
    std::vector<TraceColumn> columns_;
};

}  // namespace tools
