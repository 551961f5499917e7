#pragma once
// What the capture formats' readers and writers share (capture_raw.cpp,
// capture_vcd.cpp, capture_sr.cpp, capture_csv.cpp), and the entry points
// each gives the table of formats in capture_formats.cpp. Inside the core
// only: the rest of the programs use capture_formats.h.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/capture_formats.h"
#include "core/number_text.h"

namespace core {

constexpr size_t CAPTURE_CHUNK = 1 << 18;
// A file that asks for more samples than this is refused rather than read for hours.
constexpr uint64_t MAX_CAPTURE_SAMPLES = 1ull << 36;
extern const char* const DEFAULT_CHANNEL_NAMES[MAX_CAPTURE_CHANNELS];

std::string lower_text(std::string text);

// Whether the first bytes of a file read as text: printable characters
// (platform/printable_text.h), tabs and line ends, and at least one that is
// not blank; a UTF-8 sequence cut by the end of the head counts. No raw
// capture of the analyser does (its bytes are below 10h).
bool looks_like_text(const uint8_t* head, size_t count);

// The bytes of a capture being read, from a file descriptor, through a
// buffer: its head can be looked at first and is then read again as the
// stream's start (standard input is read once, so this is how its format is
// known by content).
class ByteStream {
  public:
    // `owned`: the descriptor is closed with the stream.
    ByteStream(int fd, bool owned) : fd_(fd), owned_(owned) {}
    ~ByteStream();
    ByteStream(const ByteStream&) = delete;
    ByteStream& operator=(const ByteStream&) = delete;

    int get() {
        if (pos_ == end_ && !fill()) return EOF;
        return buffer_[pos_++];
    }
    // Up to `count` bytes; fewer only at the end or on a read error.
    size_t read(uint8_t* out, size_t count);
    // The next `count` bytes (fewer at the end), left to be read.
    size_t peek(size_t count, const uint8_t*& head);
    bool failed() const { return failed_; }
    int fd() const { return fd_; }
    // Where the next byte read lies in the file, and a jump there: for a
    // file that can be read again (not a pipe). False when it cannot.
    bool tell(uint64_t& offset) const;
    bool seek(uint64_t offset);

  private:
    // Reads more into the buffer, after what is there; false at the end.
    bool fill();

    int fd_;
    bool owned_;
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(1 << 16);
    size_t pos_ = 0, end_ = 0;
    bool failed_ = false;
};

// Standard input as one stream for the whole process: what format_of_file
// looked at is read again by the reader.
ByteStream& standard_input();

// Collects samples and hands them on a chunk at a time.
class Emitter {
  public:
    using StartHook = std::function<void()>;
    explicit Emitter(const SampleSink& sink) : sink_(sink) { buffer_.reserve(CAPTURE_CHUNK); }
    // False once the sink wants no more.
    bool put(uint8_t sample) {
        buffer_.push_back(sample);
        ++emitted_;
        if (buffer_.size() == CAPTURE_CHUNK && !flush()) return false;
        return !stopped_;
    }
    // `count` samples of one value: a long steady stretch goes a chunk at a time.
    bool put(uint8_t sample, uint64_t count);
    // A whole chunk at once, straight to the sink (raw captures).
    bool put_chunk(const uint8_t* samples, size_t count);
    bool flush();
    uint64_t emitted() const { return emitted_; }
    bool stopped() const { return stopped_; }
    // Called once before the first chunk reaches the sink.
    void on_start(StartHook hook) { start_ = std::move(hook); }

  private:
    bool hand_on(const uint8_t* samples, size_t count);

    const SampleSink& sink_;
    std::vector<uint8_t> buffer_;
    uint64_t emitted_ = 0;
    bool stopped_ = false;
    StartHook start_;
};

// Which of the file's channels become bits 0.., from --channels (names, or
// numbers from 1) or the first eight: for each of the file's channels, the
// mask of our bits it sets (0: not taken; more than one bit when a channel
// is picked twice, "A,A").
bool pick_channels(const std::vector<std::string>& names, const ReadOptions& options,
                   std::vector<uint8_t>& bits_of, CaptureInfo& info, std::string& error);

// A file to hold a stream that must be read twice or at places of its
// choosing (standard input): unnamed where the file system allows, gone
// with its descriptor. -1 with errno.
int temporary_file();

// The rest of `in` kept aside in a temporary file, read from its start; null
// with a reason (noted in `info`).
// `path` as the readers have it: for messages, printable.
std::unique_ptr<ByteStream> keep_aside(ByteStream& in, const std::string& path, CaptureInfo& info,
                                       std::string& error);

// What a writer writes, through a buffer, with the first failure kept.
class WriteBuffer {
  public:
    explicit WriteBuffer(std::FILE* out) : out_(out) { text_.reserve(1 << 16); }
    void put(char c) {
        text_.push_back(c);
        if (text_.size() >= (1 << 16)) flush();
    }
    void put(const std::string& s) { put(s.data(), s.size()); }
    void put(const char* s, size_t n);
    void put_number(uint64_t value);
    bool flush();
    // True while every write has gone well; false with "write error (reason)".
    bool check(std::string& error) const;

  private:
    std::FILE* out_;
    std::string text_;
    int errno_ = 0;
    bool failed_ = false;
};

// Notes why a reading fails, for translations of its English `error`.
inline void note_failure(CaptureInfo& info, ReadReason reason,
                         std::vector<std::string> values = {}) {
    info.failure = ReadFailure{reason, std::move(values)};
}

// Channel names and rate as every writer takes them: A-D for no names, 1 MHz for no rate.
WriteOptions writer_options(const WriteOptions& options);

// The reader and the writer of each format, the rows of the table. A reader
// gets the capture's stream already open ("-": standard input) and `path`
// for its messages, made printable already (platform/printable_text.h); what
// it repeats of the file's own bytes it makes printable itself.

bool read_raw(ByteStream& in, const std::string& path, const ReadOptions& options,
              CaptureInfo& info, Emitter& out, std::string& error);
std::unique_ptr<CaptureWriter> make_raw_writer(std::FILE* out);

bool looks_like_vcd(const uint8_t* head, size_t count);
bool read_vcd(ByteStream& in, const std::string& path, const ReadOptions& options,
              CaptureInfo& info, Emitter& out, std::string& error);
std::unique_ptr<CaptureWriter> make_vcd_writer(std::FILE* out);

bool looks_like_sr(const uint8_t* head, size_t count);
bool read_sr(ByteStream& in, const std::string& path, const ReadOptions& options, CaptureInfo& info,
             Emitter& out, std::string& error);
std::unique_ptr<CaptureWriter> make_sr_writer(std::FILE* out);

bool looks_like_csv(const uint8_t* head, size_t count);
bool read_csv(ByteStream& in, const std::string& path, const ReadOptions& options,
              CaptureInfo& info, Emitter& out, std::string& error);
std::unique_ptr<CaptureWriter> make_csv_writer(std::FILE* out);

}  // namespace core
