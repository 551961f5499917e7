#include "tools/match_windows.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace tools {

MatchWindows::MatchWindows(uint64_t pre, uint64_t post, bool every, WindowOutput& output)
    : pre_(pre),
      post_(post),
      every_(every),
      output_(output),
      ring_(static_cast<size_t>(ring_bytes(pre))) {}

bool MatchWindows::feed(const uint8_t* samples, size_t count,
                        const std::function<void(const uint8_t*, size_t)>& decode) {
    while (count > 0 && !done_ && !failed()) {
        const size_t n = std::min(count, PIECE_SAMPLES);
        // Into the ring first: a match the decoder finds in these samples
        // has all of them to write from.
        size_t at = static_cast<size_t>(fed_ % ring_.size());
        const size_t first_part = std::min(n, ring_.size() - at);
        std::memcpy(ring_.data() + at, samples, first_part);
        if (first_part < n) std::memcpy(ring_.data(), samples + first_part, n - first_part);
        fed_ += n;
        decode(samples, n);
        pump();
        samples += n;
        count -= n;
    }
    return !failed();
}

void MatchWindows::match(uint64_t first, uint64_t last) {
    ++matches_;
    if (done_ || failed()) return;
    // Only the first match's window, unless every match is kept.
    if (!every_ && (open_ || windows_ > 0)) return;
    const uint64_t start = first > pre_ ? first - pre_ : 0;
    const uint64_t most = std::numeric_limits<uint64_t>::max();
    const uint64_t end = last >= most - post_ ? most : last + post_ + 1;
    if (open_) {
        // Overlapping windows are one file.
        if (start < window_.end) {
            window_.end = std::max(window_.end, end);
            return;
        }
        // This match begins after the open window's end, so the ring holds
        // all of that window: written whole before the next one opens.
        if (!write_held() || !close_window(0)) return;
    }
    const uint64_t oldest = oldest_held();
    window_ = Window{};
    window_.clipped = start < oldest ? oldest - start : 0;
    window_.first = std::max({start, oldest, last_end_});
    window_.next = window_.first;
    window_.end = std::max(end, window_.first);
    open_ = true;
    ++windows_;
    if (!output_.open(windows_, window_.first, error_)) open_ = false;
}

bool MatchWindows::write_held() {
    const uint64_t upto = std::min(fed_, window_.end);
    while (window_.next < upto) {
        const size_t at = static_cast<size_t>(window_.next % ring_.size());
        const size_t n =
            static_cast<size_t>(std::min<uint64_t>(upto - window_.next, ring_.size() - at));
        if (!output_.write(ring_.data() + at, n, error_)) {
            open_ = false;
            return false;
        }
        window_.next += n;
    }
    return true;
}

void MatchWindows::pump() {
    if (!open_ || !write_held()) return;
    if (window_.next < window_.end) return;
    if (!every_) {
        if (close_window(0)) done_ = true;
    } else if (oldest_held() >= window_.end) {
        // No match found from now on can begin a window before the ring's
        // oldest sample, which lies past this window.
        close_window(0);
    }
}

bool MatchWindows::close_window(uint64_t short_by) {
    open_ = false;
    last_end_ = window_.next;
    return output_.close(window_.next - window_.first, window_.clipped, short_by, error_);
}

bool MatchWindows::finish() {
    pump();
    if (open_) close_window(window_.end - window_.next);
    return !failed();
}

}  // namespace tools
