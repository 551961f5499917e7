/*
 * Diverts standard output into an in-memory file during a windowed start, then restores it and
 * replays the bytes there. startup_report_begin opens the capture, and
 * startup_report_screen_opened or startup_report_ended closes it through release(). One mutex
 * guards the shared state, and a kept_fd of -1 means no capture is running, so nothing is
 * collected or shown.
 */
#include "platform/startup_report.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

namespace platform {

namespace {

struct StartupReport {
    std::mutex mutex;
    int kept_fd = -1;    // the memory file standard output goes to meanwhile
    int output_fd = -1;  // standard output as the program was given it
    std::string title;
    ShowMessage show = nullptr;
    std::string notes;  // what startup_report_note wrote meanwhile
};

StartupReport report;

// Reads the memory file from its start.
std::string read_kept(int fd) {
    std::string text;
    char buffer[4096];
    off_t at = 0;
    for (;;) {
        // Standard output shares this file's offset, so pread is used: startup_report_text can
        // read in mid-capture without moving where the next output lands.
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
        at += n;
    }
    return text;
}

void write_all_fd(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        // A pipe may take only part of the text, so each pass resumes at `done`; errors other than
        // an interrupting signal drop the rest.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
}

// Puts standard output back and passes on what it took meanwhile. Holds the lock.
std::string release() {
    if (report.kept_fd < 0) return {};
    // Text still in the stdio buffer must reach the memory file before it is read, or it would be
    // missing from the result.
    std::fflush(stdout);
    const std::string text = read_kept(report.kept_fd);
    ::dup2(report.output_fd, STDOUT_FILENO);
    ::close(report.output_fd);
    ::close(report.kept_fd);
    report.kept_fd = report.output_fd = -1;
    write_all_fd(STDOUT_FILENO, text);
    return text;
}

}  // namespace

void startup_report_begin(bool window_wanted, bool scripted, const std::string& title,
                          ShowMessage show) {
    std::lock_guard lock(report.mutex);
    // A second call during a capture would save the memory file as the real output, so it is
    // ignored.
    if (!window_wanted || scripted || report.kept_fd >= 0 || ::isatty(STDOUT_FILENO)) return;
    const int kept = ::memfd_create("startup-output", MFD_CLOEXEC);
    if (kept < 0) return;
    std::fflush(stdout);
    // The copy is numbered 3 or higher, clear of the standard descriptors.
    const int output = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (output < 0 || ::dup2(kept, STDOUT_FILENO) < 0) {
        if (output >= 0) ::close(output);
        ::close(kept);
        return;
    }
    report.kept_fd = kept;
    report.output_fd = output;
    report.title = title;
    report.show = show;
}

void startup_report_note(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    std::lock_guard lock(report.mutex);
    if (report.kept_fd >= 0) report.notes += line + "\n";
}

void startup_report_screen_opened() {
    std::lock_guard lock(report.mutex);
    release();
    report.notes.clear();
}

void startup_report_ended(int code) {
    std::string text, title;
    ShowMessage show = nullptr;
    {
        std::lock_guard lock(report.mutex);
        if (report.kept_fd < 0) return;
        text = release() + report.notes;
        report.notes.clear();
        title = report.title;
        show = report.show;
    }
    if (code == 0 || text.empty()) return;
    // Runs after the lock is released, so a note written while the window is up cannot deadlock on
    // the mutex.
    if (show != nullptr) show(title, text);
}

std::string startup_report_text() {
    std::lock_guard lock(report.mutex);
    if (report.kept_fd < 0) return {};
    std::fflush(stdout);
    return read_kept(report.kept_fd) + report.notes;
}

}  // namespace platform
