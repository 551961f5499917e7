#include "core/capture_io.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace core {

const char* const DEFAULT_CHANNEL_NAMES[MAX_CAPTURE_CHANNELS] = {"A", "B", "C", "D",
                                                                 "E", "F", "G", "H"};

std::string lower_text(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// --- reading ------------------------------------------------------------------

ByteStream::~ByteStream() {
    if (owned_ && fd_ >= 0) ::close(fd_);
}

bool ByteStream::fill() {
    if (pos_ == end_) pos_ = end_ = 0;
    if (end_ == buffer_.size()) {
        // Room for more behind what is left: only peek asks for it.
        std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed_ = true;
        if (n <= 0) return false;
        end_ += static_cast<size_t>(n);
        return true;
    }
}

size_t ByteStream::read(uint8_t* out, size_t count) {
    size_t done = 0;
    while (done < count) {
        if (pos_ == end_ && !fill()) break;
        const size_t take = std::min(count - done, end_ - pos_);
        std::memcpy(out + done, buffer_.data() + pos_, take);
        pos_ += take;
        done += take;
    }
    return done;
}

size_t ByteStream::peek(size_t count, const uint8_t*& head) {
    count = std::min(count, buffer_.size());
    while (end_ - pos_ < count && fill()) {
    }
    head = buffer_.data() + pos_;
    return std::min(count, end_ - pos_);
}

ByteStream& standard_input() {
    static ByteStream in(STDIN_FILENO, false);
    return in;
}

bool Emitter::hand_on(const uint8_t* samples, size_t count) {
    if (start_) {
        start_();
        start_ = nullptr;
    }
    stopped_ = !sink_(samples, count);
    return !stopped_;
}

bool Emitter::put_chunk(const uint8_t* samples, size_t count) {
    if (!flush() || count == 0) return !stopped_;
    emitted_ += count;
    return hand_on(samples, count);
}

bool Emitter::flush() {
    if (!buffer_.empty() && !stopped_) hand_on(buffer_.data(), buffer_.size());
    buffer_.clear();
    return !stopped_;
}

bool pick_channels(const std::vector<std::string>& names, const ReadOptions& options,
                   std::vector<int>& bit_of, CaptureInfo& info, std::string& error) {
    bit_of.assign(names.size(), -1);
    info.channel_names.clear();
    if (options.channels.empty()) {
        if (names.size() > MAX_CAPTURE_CHANNELS) {
            error = "the file has " + std::to_string(names.size()) +
                    " channels; pick at most 8 with --channels";
            return false;
        }
        for (size_t i = 0; i < names.size(); ++i) {
            bit_of[i] = static_cast<int>(i);
            info.channel_names.push_back(names[i]);
        }
        return true;
    }
    if (options.channels.size() > MAX_CAPTURE_CHANNELS) {
        error = "at most 8 channels can be picked";
        return false;
    }
    for (size_t k = 0; k < options.channels.size(); ++k) {
        const std::string& want = options.channels[k];
        int found = -1;
        for (size_t i = 0; i < names.size() && found < 0; ++i)
            if (names[i] == want) found = static_cast<int>(i);
        uint64_t number = 0;
        if (found < 0 && parse_u64(want, number) && number >= 1 && number <= names.size())
            found = static_cast<int>(number - 1);
        if (found < 0) {
            std::string list;
            for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
            error = "no channel \"" + want + "\" in the file (it has: " + list + ")";
            return false;
        }
        bit_of[static_cast<size_t>(found)] = static_cast<int>(k);
        info.channel_names.push_back(names[static_cast<size_t>(found)]);
    }
    return true;
}

// --- writing ------------------------------------------------------------------

void WriteBuffer::put(const char* s, size_t n) {
    if (n < (1 << 16)) {
        text_.append(s, n);
        if (text_.size() >= (1 << 16)) flush();
        return;
    }
    // A long run goes out as it is, not through the buffer.
    if (!flush()) return;
    if (std::fwrite(s, 1, n, out_) != n) {
        errno_ = errno;
        failed_ = true;
    }
}

void WriteBuffer::put_number(uint64_t value) {
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    (void)ec;
    put(digits, static_cast<size_t>(end - digits));
}

bool WriteBuffer::flush() {
    if (failed_) return false;
    if (!text_.empty() && std::fwrite(text_.data(), 1, text_.size(), out_) != text_.size()) {
        errno_ = errno;
        failed_ = true;
    }
    text_.clear();
    return !failed_;
}

bool WriteBuffer::check(std::string& error) const {
    if (!failed_) return true;
    error = "write error";
    if (errno_ != 0) error += std::string(" (") + std::strerror(errno_) + ")";
    return false;
}

WriteOptions writer_options(const WriteOptions& options) {
    WriteOptions o = options;
    if (o.rate_hz == 0) o.rate_hz = 1000000;
    if (o.channel_names.empty())
        o.channel_names.assign(DEFAULT_CHANNEL_NAMES, DEFAULT_CHANNEL_NAMES + 4);
    if (o.channel_names.size() > MAX_CAPTURE_CHANNELS) o.channel_names.resize(MAX_CAPTURE_CHANNELS);
    return o;
}

}  // namespace core
