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
#include "core/capture_window.h"
#include "core/file_replace.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "shell/capture_file_reasons.h"
#include "shell/dialogs.h"
#include "shell/shell_state.h"
#include "view/window_band.h"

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

// While another format is turned into the window's raw copy: a line on the
// screen once it has taken half a second, so a long reading is not taken for
// a hang. Machine time: a run in virtual time shows the same screens however
// fast the host reads.
core::WindowProgress reading_progress() {
    const platform::machine_ns_t began = platform::machine_time_ns();
    return [began, shown = platform::machine_ns_t{0}](uint64_t samples) mutable {
        constexpr platform::machine_ns_t QUIET_NS = 500000000, EVERY_NS = 100000000;
        const platform::machine_ns_t now = platform::machine_time_ns();
        if (now - began < QUIET_NS || (shown != 0 && now - shown < EVERY_NS)) return;
        shown = now;
        char text[80];
        std::snprintf(text, sizeof text, "Чтение файла: %llu отсчётов"_cp866,
                      static_cast<unsigned long long>(samples));
        view::draw_band_line(text);
    };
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
    // A capture longer than the buffer stays open, the buffer a window onto
    // it; only a buffer that holds a whole window can be one.
    const bool windowed = maximum == core::WINDOW_SAMPLES;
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
        bool opened_long = false;
        const bool read = windowed
                              ? core::read_capture_window(file_name, format, core::ReadOptions{},
                                                          capture_info, samples, maximum,
                                                          reading_progress(), opened_long, error)
                              : core::read_capture_samples(file_name, format, core::ReadOptions{},
                                                           capture_info, samples, error, maximum);
        if (!read) {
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
        // A short capture is all in the buffer: the long one open before goes.
        if (!opened_long) core::window_close();
        shell_state.sample_rate_hz = capture_info.rate_hz;
        if (!samples.empty()) std::memcpy(destination, samples.data(), samples.size());
        return static_cast<uint16_t>(samples.size());
    }
    if (windowed && static_cast<uint64_t>(info.st_size) > maximum) {
        // Read where it lies: the descriptor stays open with the capture.
        if (!core::window_open_raw(fd, file_name, destination)) {
            ::close(fd);
            return read_failed("Ошибка чтения файла"_cp866);
        }
        shell_state.sample_rate_hz = 0;
        return maximum;
    }
    const bool longer = info.st_size > maximum;
    const uint16_t count = longer ? maximum : static_cast<uint16_t>(info.st_size);
    // Read aside first: a file that breaks off part-way must not leave the
    // buffer half old recording, half new.
    std::vector<uint8_t> bytes(count);
    const bool complete = read_all(fd, bytes.data(), count);
    ::close(fd);
    if (!complete) return read_failed("Ошибка чтения файла"_cp866);
    core::window_close();
    if (count > 0) std::memcpy(destination, bytes.data(), count);
    // A raw file keeps no rate.
    shell_state.sample_rate_hz = 0;
    return count;
}

}  // namespace shell
