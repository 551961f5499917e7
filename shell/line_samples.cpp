#include "shell/line_samples.h"

#include <unistd.h>

#include <cstring>
#include <utility>

#include "core/capture_io.h"
#include "core/file_replace.h"

namespace shell {

LineSamples::~LineSamples() {
    clear();
}

LineSamples::LineSamples(LineSamples&& other) noexcept
    : recent_(std::move(other.recent_)),
      file_(std::exchange(other.file_, -1)),
      in_file_(std::exchange(other.in_file_, 0)) {}

LineSamples& LineSamples::operator=(LineSamples&& other) noexcept {
    if (this != &other) {
        clear();
        recent_ = std::move(other.recent_);
        file_ = std::exchange(other.file_, -1);
        in_file_ = std::exchange(other.in_file_, 0);
    }
    return *this;
}

void LineSamples::push(uint64_t sample) {
    recent_.push_back(sample);
    if (recent_.size() < LINES_IN_MEMORY) return;
    // Unnamed: nothing is left of it however the program ends.
    if (file_ < 0) file_ = core::temporary_file();
    // Without a file (no temporary folder, a full one) the lines stay in
    // memory: a jump is worth more than the room.
    if (file_ < 0) return;
    const size_t bytes = recent_.size() * sizeof recent_[0];
    if (!core::write_all(file_, reinterpret_cast<const uint8_t*>(recent_.data()), bytes)) return;
    in_file_ += recent_.size();
    recent_.clear();
}

uint64_t LineSamples::at(size_t line) const {
    if (line >= size()) return decode::LogSink::NO_SAMPLE;
    if (line >= in_file_) return recent_[line - in_file_];
    uint64_t sample = 0;
    const auto at = static_cast<off_t>(line * sizeof sample);
    if (::pread(file_, &sample, sizeof sample, at) != static_cast<ssize_t>(sizeof sample))
        return decode::LogSink::NO_SAMPLE;
    return sample;
}

void LineSamples::clear() {
    recent_.clear();
    recent_.shrink_to_fit();
    if (file_ >= 0) ::close(file_);
    file_ = -1;
    in_file_ = 0;
}

void LineSampleSink::take(std::string_view text) {
    if (text.empty()) return;
    // The sink keeps no buffer of its own, so each write comes here with the
    // sample that was set for it: every line that begins in it is its event's.
    out_.write(text);
    const char* at = text.data();
    const char* const end = at + text.size();
    while (at < end) {
        if (line_start_) samples_.push(event_sample());
        const void* feed = std::memchr(at, '\n', static_cast<size_t>(end - at));
        if (feed == nullptr) {
            line_start_ = false;
            return;
        }
        at = static_cast<const char*>(feed) + 1;
        line_start_ = true;
    }
}

}  // namespace shell
