#pragma once
// Where a decoder's lines go: one sink, so the analyser writes them into
// its log file and the tests and tools wherever they like.
//
// A dense bus gives a decoder a write for every data bit, so a write is no
// call through the sink's table: it is a copy into the sink's buffer (a sink
// that keeps one), handed on a buffer at a time. What a sink does with its
// text is `take`; `flush` hands on what is held (Decoder::finish does it).
//
// Each line can carry the sample where its event starts (`kvtool decode
// --samples`): the decoder says it with event_at before it writes, and a line
// takes the sample set when its first text is written, so a line that several
// events share (the bits of a byte, then its value; "S " of a START, then the
// select byte) carries the start of the first. Lines of no event (the header,
// the memory map) have NO_SAMPLE. NumberedSink writes the numbers.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace decode {

class LogSink {
  public:
    static constexpr uint64_t NO_SAMPLE = UINT64_MAX;

    virtual ~LogSink() = default;
    LogSink(const LogSink&) = delete;
    LogSink& operator=(const LogSink&) = delete;

    void write(std::string_view text) {
        if (text.size() <= static_cast<size_t>(end_ - next_)) {
            std::memcpy(next_, text.data(), text.size());
            next_ += text.size();
            return;
        }
        spill(text);
    }
    // Hands on what is held.
    virtual void flush() { drain(); }

    // For a decoder's inner loop, which keeps its place in a register: the
    // free part of the buffer, at least `size` bytes (what is held handed on
    // first where there is less), to be written from its start and then told
    // with wrote(end). None (nullptr) from a sink that takes each write as it
    // comes, and may look at each line's event: write to it with write().
    struct Room {
        char* at = nullptr;
        char* end = nullptr;
    };
    Room room(size_t size) {
        if (size <= static_cast<size_t>(end_ - next_)) return {next_, end_};
        return make_room(size);
    }
    // The text written at room()'s place ends at `end`.
    void wrote(char* end) { next_ = end; }

    // The sample where the event of the text that follows starts.
    void event_at(uint64_t sample) { event_sample_ = sample; }
    uint64_t event_sample() const { return event_sample_; }

  protected:
    LogSink() = default;
    // Text is held in `buffer` (of `size` bytes, the sink's own) and handed to
    // take a buffer at a time. Without a buffer every write is taken at once.
    void hold_in(char* buffer, size_t size) {
        begin_ = next_ = buffer;
        end_ = buffer + size;
    }
    void drain();
    virtual void take(std::string_view text) = 0;

  private:
    void spill(std::string_view text);
    Room make_room(size_t size);

    char* begin_ = nullptr;
    char* next_ = nullptr;
    char* end_ = nullptr;
    uint64_t event_sample_ = NO_SAMPLE;
};

// printf conventions into a sink: the decoders' rare lines.
void log_printf(LogSink& sink, const char* format, ...) __attribute__((format(printf, 2, 3)));
void log_vprintf(LogSink& sink, const char* format, va_list args);

// A line put together by hand and written at once: the decoders' frequent
// lines, hex digits without printf's parsing. At most CAPACITY characters;
// what goes beyond is dropped (the decoders' lines are within 28).
class LogLine {
  public:
    static constexpr size_t CAPACITY = 120;

    LogLine& text(std::string_view s) {
        const size_t n = s.size() < CAPACITY - size_ ? s.size() : CAPACITY - size_;
        std::memcpy(text_ + size_, s.data(), n);
        size_ += n;
        return *this;
    }
    LogLine& character(char c) {
        if (size_ < CAPACITY) text_[size_++] = c;
        return *this;
    }
    // `digits` upper-case hex digits of `value` (printf's %0NX for a value that fits).
    LogLine& hex(unsigned value, unsigned digits = 2) {
        static constexpr char DIGITS[] = "0123456789ABCDEF";
        for (unsigned d = digits; d-- > 0;) character(DIGITS[(value >> (4 * d)) & 0xF]);
        return *this;
    }
    LogLine& number(uint64_t value);
    std::string_view view() const { return {text_, size_}; }

  private:
    char text_[CAPACITY];
    size_t size_ = 0;
};

inline void log_line(LogSink& sink, const LogLine& line) {
    sink.write(line.view());
}

// "READ 65=37\n", a memory's read of the cell at a two-digit address
// (`digits` of the value): straight into the sink's buffer where it keeps
// one, the hex from a table; a dense bus gives a line every few dozen samples.
void log_read_line(LogSink& sink, unsigned address, unsigned value, unsigned digits);

// Into an open stream (left open), a buffer of text at a time. A failed
// write is remembered. What is held when the sink goes is dropped: flush it
// (Decoder::finish does) while the stream is open.
class FileSink final : public LogSink {
  public:
    explicit FileSink(std::FILE* file) : file_(file) { hold_in(buffer_, sizeof buffer_); }
    bool failed() const { return failed_; }

  protected:
    void take(std::string_view text) override;

  private:
    std::FILE* file_;
    bool failed_ = false;
    char buffer_[32 << 10];
};

// Into a string (tests, and whoever wants the text whole), at once.
class StringSink final : public LogSink {
  public:
    const std::string& text() const { return text_; }

  protected:
    void take(std::string_view text) override { text_.append(text); }

  private:
    std::string text_;
};

// Each line of an event into `out` with the sample where the event starts
// in front of it, "1234567 START"; lines of no event as they are.
class NumberedSink final : public LogSink {
  public:
    explicit NumberedSink(LogSink& out) : out_(out) {}
    void flush() override { out_.flush(); }

  protected:
    void take(std::string_view text) override;

  private:
    LogSink& out_;
    bool line_start_ = true;
};

}  // namespace decode
