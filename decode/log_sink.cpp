#include "decode/log_sink.h"

namespace decode {

void log_vprintf(LogSink& sink, const char* format, va_list args) {
    char line[256];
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

void FileSink::write(std::string_view text) {
    if (text.empty() || file_ == nullptr) return;
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) failed_ = true;
}

}  // namespace decode
