/*
 * Carries out the slow paths of a buffered text sink, the line formatters above it and two sinks
 * that pass text on. Held text reaches take through drain; text as long as the whole buffer goes
 * there straight from spill. The numbering sink writes into the buffer of the sink behind it where
 * that has room, and through its write otherwise.
 */
#include "decode/log_sink.h"

#include <charconv>

namespace decode {

void LogSink::drain() {
    if (next_ == begin_) return;
    const std::string_view held(begin_, static_cast<size_t>(next_ - begin_));
    next_ = begin_;
    take(held);
}

// What is held goes first, so the text keeps its order. Without a buffer the capacity is 0, the
// comparison fails and the text is taken at once.
void LogSink::spill(std::string_view text) {
    drain();
    if (text.size() < static_cast<size_t>(end_ - begin_)) {
        std::memcpy(next_, text.data(), text.size());
        next_ += text.size();
        return;
    }
    take(text);
}

LogSink::Room LogSink::make_room(size_t size) {
    // An empty Room sends the caller to write(). A sink without a buffer gives it for any size
    // above 0.
    if (size > static_cast<size_t>(end_ - begin_)) return {};
    drain();
    return {next_, end_};
}

void log_vprintf(LogSink& sink, const char* format, va_list args) {
    char line[256];
    // The first vsnprintf uses up the list it is given, so it gets the copy; args stays fresh for
    // the second pass, needed from 256 characters on.
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(line, sizeof line, format, copy);
    va_end(copy);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof line) {
        sink.write(std::string_view(line, static_cast<size_t>(n)));
        return;
    }
    std::string long_line(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(long_line.data(), long_line.size(), format, args);
    long_line.pop_back();
    sink.write(long_line);
}

void log_printf(LogSink& sink, const char* format, ...) {
    va_list args;
    va_start(args, format);
    log_vprintf(sink, format, args);
    va_end(args);
}

LogLine& LogLine::number(uint64_t value) {
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    (void)ec;
    return text(std::string_view(digits, static_cast<size_t>(end - digits)));
}

void FileSink::take(std::string_view text) {
    if (text.empty() || file_ == nullptr || failed_) return;
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) failed_ = true;
}

void NumberedSink::take(std::string_view text) {
    // A line (or the part of one) at a time, its number and text copied
    // straight into the buffer of the sink it goes to where that has one.
    constexpr size_t NUMBER_ROOM = 21;  // 20 digits and the space
    while (!text.empty()) {
        const void* end = std::memchr(text.data(), '\n', text.size());
        const size_t size =
            end == nullptr ? text.size()
                           : static_cast<size_t>(static_cast<const char*>(end) - text.data()) + 1;
        // line_start_ outlasts the call, so a line that comes in several pieces gets one number,
        // from the sample set at its first piece.
        const bool numbered = line_start_ && event_sample() != NO_SAMPLE;
        if (const Room room = out_.room(NUMBER_ROOM + size); room.at != nullptr) {
            char* at = room.at;
            if (numbered) {
                at = std::to_chars(at, room.end, event_sample()).ptr;
                *at++ = ' ';
            }
            std::memcpy(at, text.data(), size);
            out_.wrote(at + size);
        } else {
            if (numbered) log_line(out_, LogLine().number(event_sample()).character(' '));
            out_.write(text.substr(0, size));
        }
        line_start_ = end != nullptr;
        text.remove_prefix(size);
    }
}

void log_read_line(LogSink& sink, unsigned address, unsigned value, unsigned digits) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    // Sixteen bytes hold the 8 of "READ 65=", the newline and up to 7 digits.
    const LogSink::Room room = sink.room(16);
    if (room.at == nullptr) {
        log_line(
            sink,
            LogLine().text("READ ").hex(address).character('=').hex(value, digits).character('\n'));
        return;
    }
    char* at = room.at;
    std::memcpy(at, "READ ", 5);
    at[5] = DIGITS[(address >> 4) & 0xF];
    at[6] = DIGITS[address & 0xF];
    at[7] = '=';
    at += 8;
    for (unsigned d = digits; d-- > 0;) *at++ = DIGITS[(value >> (4 * d)) & 0xF];
    *at++ = '\n';
    sink.wrote(at);
}

}  // namespace decode
