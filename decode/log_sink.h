#pragma once
// Where a decoder's log lines go: one sink, so the analyser writes them into
// its log file and the tests and tools wherever they like.
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace decode {

class LogSink {
  public:
    virtual ~LogSink() = default;
    virtual void write(std::string_view text) = 0;
};

// printf conventions into a sink: what every decoder writes with.
void log_printf(LogSink& sink, const char* format, ...) __attribute__((format(printf, 2, 3)));
void log_vprintf(LogSink& sink, const char* format, va_list args);

// Into an open stream (left open). A failed write is remembered.
class FileSink final : public LogSink {
  public:
    explicit FileSink(std::FILE* file) : file_(file) {}
    void write(std::string_view text) override;
    bool failed() const { return failed_; }

  private:
    std::FILE* file_;
    bool failed_ = false;
};

// Into a string (tests, and whoever wants the text whole).
class StringSink final : public LogSink {
  public:
    void write(std::string_view text) override { text_.append(text); }
    const std::string& text() const { return text_; }

  private:
    std::string text_;
};

}  // namespace decode
