/*
 * Moves capture bytes between file descriptors and the format readers and writers through
 * fixed-size buffers. On the way in, a ByteStream gives a reader bytes that may already have been
 * peeked at, pick_channels maps the file's channels to sample bits, and an Emitter gathers samples
 * for the sink until the sink refuses more. On the way out, a WriteBuffer collects text and
 * remembers its first failure, so a writer can put many pieces and ask check once. Samples and
 * text still held in either buffer go out through flush, which has to come last.
 */
#include "core/capture_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/file_replace.h"
#include "platform/printable_text.h"

namespace core {

const char* const DEFAULT_CHANNEL_NAMES[MAX_CAPTURE_CHANNELS] = {"A", "B", "C", "D",
                                                                 "E", "F", "G", "H"};

// The cast to unsigned char matters: tolower is undefined for the negative values a signed char
// gives bytes from 80h up.
std::string lower_text(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Walks the head a character at a time and gives up at the first byte that is neither blank nor
// printable. An empty or all-blank head gives false, as `seen` stays unset.
bool looks_like_text(const uint8_t* head, size_t count) {
    const std::string_view text(reinterpret_cast<const char*>(head), count);
    bool seen = false;
    for (size_t at = 0; at < count;) {
        const uint8_t c = head[at];
        if (c == '\t' || c == '\n' || c == '\r' || c == ' ') {
            ++at;
            continue;
        }
        size_t bytes = platform::printable_char_bytes(text, at);
        if (c == '\\') bytes = 1;
        // The head may end inside a character.
        if (bytes == 0 && c >= 0xC2 && c <= 0xF4 && count - at < 4) {
            // Skips the continuation bytes after a lead byte. With a head ending in E2 82, `cut`
            // reaches `count`, so the verdict rests on what came before; if another byte stops it
            // earlier, the sequence is malformed and the head is no text.
            size_t cut = at + 1;
            while (cut < count && (head[cut] & 0xC0) == 0x80) ++cut;
            if (cut == count) return seen;
        }
        if (bytes == 0) return false;
        seen = true;
        at += bytes;
    }
    return seen;
}

// --- reading ------------------------------------------------------------------

ByteStream::~ByteStream() {
    if (owned_ && fd_ >= 0) ::close(fd_);
}

// End of file and a read error both give false; failed() tells them apart. A buffer full of unread
// bytes would leave a read of zero bytes, which looks like the end, so callers ask only when there
// is room to gain.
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
        // A large read with nothing held goes straight into `out`, not
        // through the buffer: a raw capture is read with one copy, the kernel's.
        if (pos_ == end_ && count - done >= buffer_.size()) {
            const ssize_t n = ::read(fd_, out + done, count - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) failed_ = true;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
            continue;
        }
        if (pos_ == end_ && !fill()) break;
        const size_t take = std::min(count - done, end_ - pos_);
        std::memcpy(out + done, buffer_.data() + pos_, take);
        pos_ += take;
        done += take;
    }
    return done;
}

size_t ByteStream::peek(size_t count, const uint8_t*& head) {
    // Without this cap, a request larger than the buffer could not be met and would keep asking a
    // full buffer for more.
    count = std::min(count, buffer_.size());
    while (end_ - pos_ < count && fill()) {
    }
    // Taken after the filling, which may move the unread bytes to the buffer's start. The pointer
    // holds until the stream is next read, peeked or moved.
    head = buffer_.data() + pos_;
    return std::min(count, end_ - pos_);
}

ByteStream& standard_input() {
    static ByteStream in(STDIN_FILENO, false);
    return in;
}

bool ByteStream::tell(uint64_t& offset) const {
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at < 0) return false;
    // The descriptor is ahead of the reader by the bytes still buffered: with 65536 read and 100
    // consumed, 65536 - 65436 = 100.
    offset = static_cast<uint64_t>(at) - (end_ - pos_);
    return true;
}

bool ByteStream::seek(uint64_t offset) {
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return false;
    // The buffered bytes belong to the old position and must go, or they would be read before
    // those at `offset`.
    pos_ = end_ = 0;
    failed_ = false;
    return true;
}

int temporary_file() {
    const char* dir = std::getenv("TMPDIR");
    const std::string folder = dir != nullptr && dir[0] != '\0' ? dir : "/tmp";
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // These errors mean unnamed files are not supported here; others, such as a missing folder, go
    // back to the caller in errno.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    // A file system without unnamed files: a named one, unlinked at once.
    std::string name = folder + "/kvtool-XXXXXX";
    // mkostemp replaces the X's in `name` itself, so the unlink below removes the file really
    // made.
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
    return fd;
}

std::unique_ptr<ByteStream> keep_aside(ByteStream& in, const std::string& path, CaptureInfo& info,
                                       std::string& error) {
    const std::string what = path == "-" ? std::string("standard input") : path;
    const int kept = temporary_file();
    if (kept < 0) {
        error = what + ": no temporary file to read it from (" + std::strerror(errno) + ")";
        note_failure(info, ReadReason::no_temporary_file);
        return nullptr;
    }
    // The stream owns the descriptor from here on, so each early return below closes it and the
    // file vanishes.
    auto stream = std::make_unique<ByteStream>(kept, true);
    std::vector<uint8_t> chunk(CAPTURE_CHUNK);
    size_t n;
    // Reads through the stream, not its descriptor, so bytes already peeked at are kept too.
    while ((n = in.read(chunk.data(), chunk.size())) > 0) {
        if (!write_all(kept, chunk.data(), n)) {
            error = what + ": cannot keep it aside (" + std::strerror(errno) + ")";
            note_failure(info, ReadReason::no_temporary_file);
            return nullptr;
        }
    }
    if (in.failed()) {
        error = what + ": read error";
        note_failure(info, ReadReason::read_error);
        return nullptr;
    }
    // Writing left the descriptor's offset at the end of the file.
    if (!stream->seek(0)) {
        error = what + ": cannot read it again (" + std::strerror(errno) + ")";
        note_failure(info, ReadReason::read_error);
        return nullptr;
    }
    return stream;
}

// Fills the buffer to a chunk's end, hands it on and repeats: with 262000 samples held and 1000 to
// add, 144 complete the chunk of 262144 and 856 start the next.
bool Emitter::put(uint8_t sample, uint64_t count) {
    while (count > 0 && !stopped_) {
        const size_t take =
            static_cast<size_t>(std::min<uint64_t>(count, CAPTURE_CHUNK - buffer_.size()));
        buffer_.insert(buffer_.end(), take, sample);
        emitted_ += take;
        count -= take;
        if (buffer_.size() == CAPTURE_CHUNK && !flush()) return false;
    }
    return !stopped_;
}

// The hook is dropped after its first run, and runs before the sink sees a sample. A refusal by
// the sink is final: `stopped_` keeps later samples from it.
bool Emitter::hand_on(const uint8_t* samples, size_t count) {
    if (start_) {
        start_();
        start_ = nullptr;
    }
    stopped_ = !sink_(samples, count);
    return !stopped_;
}

bool Emitter::put_chunk(const uint8_t* samples, size_t count) {
    // Samples put singly come before this chunk, so they leave first. An empty chunk does not
    // reach the sink.
    if (!flush() || count == 0) return !stopped_;
    emitted_ += count;
    return hand_on(samples, count);
}

bool Emitter::flush() {
    if (!buffer_.empty() && !stopped_) hand_on(buffer_.data(), buffer_.size());
    buffer_.clear();
    return !stopped_;
}

// With names D0, D1, D2 and "3,D0" asked for, bits_of becomes {2, 0, 1}: D2 sets bit 0 and D0 bit
// 1. The names in `info` follow the order asked for.
bool pick_channels(const std::vector<std::string>& names, const ReadOptions& options,
                   std::vector<uint8_t>& bits_of, CaptureInfo& info, std::string& error) {
    bits_of.assign(names.size(), 0);
    info.channel_names.clear();
    if (options.channels.empty()) {
        if (names.size() > MAX_CAPTURE_CHANNELS) {
            error = "the file has " + std::to_string(names.size()) +
                    " channels; pick at most 8 with --channels";
            note_failure(info, ReadReason::too_many_channels, {std::to_string(names.size())});
            return false;
        }
        for (size_t i = 0; i < names.size(); ++i) {
            bits_of[i] = static_cast<uint8_t>(1u << i);
            info.channel_names.push_back(names[i]);
        }
        return true;
    }
    // Keeps the shift by `k` below within a byte.
    if (options.channels.size() > MAX_CAPTURE_CHANNELS) {
        error = "at most 8 channels can be picked";
        note_failure(info, ReadReason::too_many_picked);
        return false;
    }
    for (size_t k = 0; k < options.channels.size(); ++k) {
        const std::string& want = options.channels[k];
        int found = -1;
        // A name wins over a number, so a channel called "2" is found by its name wherever it
        // stands; among equal names the first is taken.
        for (size_t i = 0; i < names.size() && found < 0; ++i)
            if (names[i] == want) found = static_cast<int>(i);
        uint64_t number = 0;
        if (found < 0 && parse_u64(want, number) && number >= 1 && number <= names.size())
            found = static_cast<int>(number - 1);
        if (found < 0) {
            std::string list;
            for (const std::string& n : names)
                list += (list.empty() ? "" : ", ") + platform::printable_text(n);
            error = "no channel \"" + platform::printable_text(want) +
                    "\" in the file (it has: " + list + ")";
            // The failure keeps the name as it was asked for, while `error` has it made printable.
            note_failure(info, ReadReason::no_such_channel, {want});
            return false;
        }
        bits_of[static_cast<size_t>(found)] |= static_cast<uint8_t>(1u << k);
        info.channel_names.push_back(names[static_cast<size_t>(found)]);
    }
    return true;
}

// --- writing ------------------------------------------------------------------

void WriteBuffer::put(const char* s, size_t n) {
    // The buffer may pass its 64 KiB mark before it is flushed, but stays below twice that, as
    // both parts are shorter than 65536.
    if (n < (1 << 16)) {
        text_.append(s, n);
        if (text_.size() >= (1 << 16)) flush();
        return;
    }
    // A long run goes out as it is, not through the buffer.
    if (!flush()) return;
    // What was buffered has gone out just above, which keeps the bytes in order.
    if (std::fwrite(s, 1, n, out_) != n) {
        errno_ = errno;
        failed_ = true;
    }
}

void WriteBuffer::put_number(uint64_t value) {
    // The largest 64-bit value has 20 digits, so the conversion cannot run out of room.
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    (void)ec;
    put(digits, static_cast<size_t>(end - digits));
}

bool WriteBuffer::flush() {
    if (failed_) return false;
    if (!text_.empty() && std::fwrite(text_.data(), 1, text_.size(), out_) != text_.size()) {
        // errno is saved at once, since later calls may change it before check words the reason.
        errno_ = errno;
        failed_ = true;
    }
    text_.clear();
    return !failed_;
}

// Knows only of writes already tried, so a writer flushes before its last check.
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
    // Names beyond the eighth are dropped, as a sample has one bit for each channel.
    if (o.channel_names.size() > MAX_CAPTURE_CHANNELS) o.channel_names.resize(MAX_CAPTURE_CHANNELS);
    return o;
}

}  // namespace core
