#include "shell/line_samples.h"

#include <cstring>

namespace shell {

void LineSampleSink::take(std::string_view text) {
    if (text.empty()) return;
    // The sink keeps no buffer of its own, so each write comes here with the
    // sample that was set for it: every line that begins in it is its event's.
    out_.write(text);
    const char* at = text.data();
    const char* const end = at + text.size();
    while (at < end) {
        if (line_start_) samples_.push_back(event_sample());
        const void* feed = std::memchr(at, '\n', static_cast<size_t>(end - at));
        if (feed == nullptr) {
            line_start_ = false;
            return;
        }
        at = static_cast<const char*>(feed) + 1;
        line_start_ = true;
    }
}

uint64_t line_sample(const std::vector<uint64_t>& samples, size_t line) {
    return line < samples.size() ? samples[line] : decode::LogSink::NO_SAMPLE;
}

}  // namespace shell
