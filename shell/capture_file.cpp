#include "shell/capture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/capture_formats.h"
#include "core/file_replace.h"
#include "platform/text.h"
#include "shell/capture_file_reasons.h"
#include "shell/dialogs.h"
#include "shell/shell_state.h"

namespace shell {

using platform::operator""_cp866;

namespace {

// The file a write really replaces: the target of a symbolic link rather than
// the link, so the link stays and points at the new data.
std::string replaced_path(const char* file_name) {
    struct stat link_info {};
    if (::lstat(file_name, &link_info) == 0 && S_ISLNK(link_info.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(file_name, resolved) != nullptr) return resolved;
    }
    return file_name;
}

// Reads exactly `count` bytes; false at an error or an early end.
bool read_all(int fd, uint8_t* data, size_t count) {
    while (count > 0) {
        const ssize_t n = ::read(fd, data, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

uint16_t read_failed(const char* message_cp866) {
    message_box(message_cp866);
    shell_state.current_file_name[0] = '\0';
    return 0;
}

// "Ошибка чтения файла" and the reader's reason in the analyser's words (the
// panel names the file); the box breaks it onto its lines.
std::string unreadable_text(const core::ReadFailure& failure) {
    std::string text = "Ошибка чтения файла"_cp866;
    const std::string reason = read_reason_text(failure);
    if (!reason.empty()) text += '\n' + reason;
    return text;
}

// A message for a terminal: what came from the file may hold control
// characters, which are written as octal escapes ("\033") rather than sent to
// the terminal.
std::string terminal_text(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            out += c;
            continue;
        }
        char escape[5];
        std::snprintf(escape, sizeof escape, "\\%03o", byte);
        out += escape;
    }
    return out;
}

}  // namespace

int write_capture(const char* file_name, const uint8_t* data, uint16_t count) {
    if (count > CAPTURE_MAX_BYTES) count = CAPTURE_MAX_BYTES;
    if (file_name == nullptr || file_name[0] == '\0' || (data == nullptr && count > 0)) {
        message_box("Невозможно открыть файл"_cp866);
        return CAPTURE_NOT_WRITTEN;
    }
    const std::string path = replaced_path(file_name);
    struct stat old_info {};
    const bool exists = ::stat(path.c_str(), &old_info) == 0;
    if (exists && !S_ISREG(old_info.st_mode)) {
        // A directory or a device is nothing to replace a recording with.
        message_box("Невозможно открыть файл"_cp866);
        return CAPTURE_NOT_WRITTEN;
    }
    if (exists && confirm_box("Внимание"_cp866, "\x03Файл существует. Перезаписать ?"_cp866) != 1) {
        return CAPTURE_NOT_WRITTEN;
    }

    // The name says the format: a .sr, .vcd or .csv opens in the tools that
    // read those (the session and the VCD with the capture's rate); any other
    // name gets the raw bytes.
    const core::CaptureFormat format = core::format_from_name(file_name);
    std::string formatted;
    if (format != core::CaptureFormat::raw) {
        core::WriteOptions options;
        options.rate_hz = shell_state.sample_rate_hz;
        std::string error;
        static const uint8_t NO_SAMPLE = 0;
        if (!core::capture_bytes(format, data != nullptr ? data : &NO_SAMPLE, count, options,
                                 formatted, error)) {
            std::fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name,
                         terminal_text(file_name).c_str(), error.c_str());
            message_box("Ошибка записи файла"_cp866);
            return CAPTURE_NOT_WRITTEN;
        }
        data = reinterpret_cast<const uint8_t*>(formatted.data());
    }
    const size_t bytes = format != core::CaptureFormat::raw ? formatted.size() : count;
    switch (core::replace_file(path, data, bytes)) {
        case core::ReplaceResult::written:
            break;
        case core::ReplaceResult::not_created:
            message_box("Невозможно открыть файл"_cp866);
            return CAPTURE_NOT_WRITTEN;
        case core::ReplaceResult::not_written:
            message_box("Ошибка записи файла"_cp866);
            return CAPTURE_NOT_WRITTEN;
    }
    return CAPTURE_WRITTEN;
}

uint16_t read_capture(const char* file_name, uint8_t* destination, uint16_t maximum) {
    shell_state.samples_kept_of_longer = 0;
    // Without waiting: a named pipe would block the open until someone wrote
    // into it, and it is no capture file anyway.
    const int fd = file_name != nullptr && destination != nullptr
                       ? ::open(file_name, O_RDONLY | O_NONBLOCK | O_CLOEXEC)
                       : -1;
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fd >= 0) ::close(fd);
        return read_failed("Невозможно открыть файл"_cp866);
    }
    // Another analyser's recording (a sigrok session, a VCD), known by its
    // first bytes: its first channels become A-D. One that does not parse is
    // refused with the reader's reason; its bytes are no raw recording. A CSV
    // has no first bytes of its own: a .csv is one, as "Сохранить" writes it.
    uint8_t head[64];
    const ssize_t head_bytes = ::pread(fd, head, sizeof head, 0);
    core::CaptureFormat format =
        core::format_from_content(head, head_bytes > 0 ? static_cast<size_t>(head_bytes) : 0);
    if (format == core::CaptureFormat::raw &&
        core::format_from_name(file_name) == core::CaptureFormat::csv)
        format = core::CaptureFormat::csv;
    if (format != core::CaptureFormat::raw) {
        ::close(fd);
        std::vector<uint8_t> samples;
        core::CaptureInfo capture_info;
        std::string error;
        // One sample more than fits tells a capture that goes on beyond the buffer.
        if (!core::read_capture_samples(file_name, format, core::ReadOptions{}, capture_info,
                                        samples, error, size_t{maximum} + 1)) {
            // The reader's own words, with the file's name, for whoever
            // started the analyser from a terminal or a desktop's log.
            std::fprintf(stderr, "%s: %s\n", program_invocation_short_name,
                         terminal_text(error).c_str());
            return read_failed(unreadable_text(capture_info.failure).c_str());
        }
        // What was left out on the way (a VCD's buses) is no error: said on
        // standard error, as kvtool says it, the box stays for what failed.
        for (const std::string& warning : capture_info.warnings)
            std::fprintf(stderr, "%s: %s: warning: %s\n", program_invocation_short_name,
                         terminal_text(file_name).c_str(), warning.c_str());
        const bool longer = samples.size() > maximum;
        if (longer) samples.resize(maximum);
        shell_state.sample_rate_hz = capture_info.rate_hz;
        if (!samples.empty()) std::memcpy(destination, samples.data(), samples.size());
        if (longer) shell_state.samples_kept_of_longer = maximum;
        return static_cast<uint16_t>(samples.size());
    }
    const bool longer = info.st_size > maximum;
    const uint16_t count = longer ? maximum : static_cast<uint16_t>(info.st_size);
    // Read aside first: a file that breaks off part-way must not leave the
    // buffer half old recording, half new.
    std::vector<uint8_t> bytes(count);
    const bool complete = read_all(fd, bytes.data(), count);
    ::close(fd);
    if (!complete) return read_failed("Ошибка чтения файла"_cp866);
    if (count > 0) std::memcpy(destination, bytes.data(), count);
    if (longer) shell_state.samples_kept_of_longer = maximum;
    // A raw file keeps no rate.
    shell_state.sample_rate_hz = 0;
    return count;
}

void tell_samples_kept() {
    const unsigned kept = shell_state.samples_kept_of_longer;
    if (kept == 0) return;
    shell_state.samples_kept_of_longer = 0;
    char text[96];
    std::snprintf(text, sizeof text, "Файл длиннее %u отсчётов:\nзагружены первые %u"_cp866, kept,
                  kept);
    message_box(text);
}

}  // namespace shell
