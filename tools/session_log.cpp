/*
 * Stamps a decoded log line by line and writes it to a descriptor. SessionLogSink cuts the text it
 * takes at newlines, puts the event's sample and the UTC time before each line, and passes both on
 * to its inner sink. DescriptorSink writes what it is given until a write fails.
 */
#include "tools/session_log.h"

#include <sys/time.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>

#include "tools/spool.h"

namespace tools {

namespace {

// "2027-01-05T05:12:06.123456Z " into `at` (at least 28 bytes).
char* put_wall_clock(char* at) {
    struct timeval now {};
    ::gettimeofday(&now, nullptr);
    struct tm utc {};
    ::gmtime_r(&now.tv_sec, &utc);
    // 20 characters and a terminator, which the first microsecond digit then overwrites.
    const size_t n = std::strftime(at, 21, "%Y-%m-%dT%H:%M:%S.", &utc);
    at += n;
    long micros = static_cast<long>(now.tv_usec);
    // Filled from the last digit back, which keeps leading zeros: 1234 becomes 001234.
    for (int d = 5; d >= 0; --d, micros /= 10) at[d] = static_cast<char>('0' + micros % 10);
    at += 6;
    *at++ = 'Z';
    *at++ = ' ';
    return at;
}

}  // namespace

void DescriptorSink::take(std::string_view text) {
    if (failure_ != 0) return;
    uint64_t written = 0;
    if (!write_all(fd_, reinterpret_cast<const uint8_t*>(text.data()), text.size(), written))
        failure_ = errno != 0 ? errno : EIO;
}

void SessionLogSink::take(std::string_view text) {
    constexpr size_t PREFIX_ROOM = 21 + 28;  // the sample, its space, the time and its space
    while (!text.empty()) {
        const void* end = std::memchr(text.data(), '\n', text.size());
        const size_t size =
            end == nullptr ? text.size()
                           : static_cast<size_t>(static_cast<const char*>(end) - text.data()) + 1;
        char prefix[PREFIX_ROOM];
        char* at = prefix;
        // A line can arrive in pieces: "READ 65" gets the prefix, and a later "=37" with its
        // newline gets an empty one.
        if (line_start_) {
            if (event_sample() == NO_SAMPLE) {
                *at++ = '-';
                *at++ = ' ';
            } else {
                at = std::to_chars(at, prefix + sizeof prefix, event_sample()).ptr;
                *at++ = ' ';
            }
            at = put_wall_clock(at);
        }
        out_.write(std::string_view(prefix, static_cast<size_t>(at - prefix)));
        out_.write(text.substr(0, size));
        line_start_ = end != nullptr;
        text.remove_prefix(size);
    }
}

}  // namespace tools
