#pragma once
// What `kvtool record --until` keeps of a recording: around each match of
// the decoded traffic, a window of the `pre` samples before the match's first
// sample, the match, and the `post` samples after its last. The samples pass
// through a ring of fixed size on their way, so a recording of any length
// costs the same memory; a window is written from the ring as its samples
// come, into the window output (a file each, kvtool's).
//
// The decoder reports a match some samples after its last one (a UART frame
// is known at the next edge, an SPI transfer when its select ends): the ring
// holds LAG_SAMPLES beyond `pre` for that, and a match whose window begins
// before the oldest sample still held gets the samples the ring has (its
// `clipped` count says how many it lacks). Windows that overlap are one: a
// match whose window begins at or before the end of the last one lengthens
// it. So that a match reported late still finds the window it overlaps, a
// window is closed only once the ring has moved past its end, or when the
// recording ends.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tools {

// Where the windows go: one window at a time, opened, its samples in order,
// closed. False (with `error`) ends the keeping: nothing more is written.
class WindowOutput {
  public:
    virtual ~WindowOutput() = default;
    WindowOutput() = default;
    WindowOutput(const WindowOutput&) = delete;
    WindowOutput& operator=(const WindowOutput&) = delete;

    // Window `number` (from 1) begins at sample `first`.
    virtual bool open(uint64_t number, uint64_t first, std::string& error) = 0;
    virtual bool write(const uint8_t* samples, size_t count, std::string& error) = 0;
    // The window ends after `count` samples, `clipped` of its `pre` lacking
    // (they were older than the ring) and `short_by` of its `post` (the
    // recording ended first).
    virtual bool close(uint64_t count, uint64_t clipped, uint64_t short_by, std::string& error) = 0;
};

class MatchWindows {
  public:
    // The samples the ring holds beyond `pre` for a match reported late.
    static constexpr uint64_t LAG_SAMPLES = uint64_t{1} << 22;
    // The samples decoded at a time: each piece is in the ring before the
    // decoder sees it.
    static constexpr size_t PIECE_SAMPLES = size_t{1} << 16;

    // `every`: every match's window (the logger); else the first only, and
    // done() once it is written.
    MatchWindows(uint64_t pre, uint64_t post, bool every, WindowOutput& output);
    MatchWindows(const MatchWindows&) = delete;
    MatchWindows& operator=(const MatchWindows&) = delete;

    // The ring's size for `pre`: what --pre's limit is reckoned on.
    static uint64_t ring_bytes(uint64_t pre) { return pre + LAG_SAMPLES + PIECE_SAMPLES; }

    // The next samples of the recording; `decode` is called for each piece
    // once it is in the ring, and reports the matches it finds with match().
    // False once the output failed (error()).
    bool feed(const uint8_t* samples, size_t count,
              const std::function<void(const uint8_t*, size_t)>& decode);
    // A match from its first to its last sample (at or before the samples fed).
    void match(uint64_t first, uint64_t last);
    // The recording has ended (or was stopped): the open window is closed
    // with what it has. False when the output failed.
    bool finish();

    // The first match's window is whole (not `every`): the recording may stop.
    bool done() const { return done_; }
    uint64_t matches() const { return matches_; }
    uint64_t windows() const { return windows_; }
    const std::string& error() const { return error_; }
    bool failed() const { return !error_.empty(); }

  private:
    struct Window {
        uint64_t first = 0;  // the first sample of the window
        uint64_t end = 0;    // one past its last (the match's last + post + 1)
        uint64_t next = 0;   // the next sample to write
        uint64_t clipped = 0;
    };
    // Writes what the ring has of the open window; closes it once it is
    // whole and no later match can reach it.
    void pump();
    // Writes what the ring has of the open window; false when the output failed.
    bool write_held();
    bool close_window(uint64_t short_by);
    uint64_t oldest_held() const { return fed_ > ring_.size() ? fed_ - ring_.size() : 0; }

    uint64_t pre_, post_;
    bool every_;
    WindowOutput& output_;
    std::vector<uint8_t> ring_;
    uint64_t fed_ = 0;  // samples put in the ring
    bool open_ = false;
    Window window_;
    uint64_t last_end_ = 0;  // one past the last sample of the windows closed
    uint64_t matches_ = 0, windows_ = 0;
    bool done_ = false;
    std::string error_;
};

}  // namespace tools
