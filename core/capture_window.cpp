#include "core/capture_window.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "core/capture_io.h"

namespace core {

CaptureWindow capture_window;

namespace {

int64_t modified_ns_of(const struct stat& info) {
    return static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

std::string absolute_path(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char folder[PATH_MAX];
    if (::getcwd(folder, sizeof folder) == nullptr) return path;
    return std::string(folder) + "/" + path;
}

// Exactly `count` bytes from `offset`; false at an error or an early end.
bool read_at(int fd, uint8_t* out, size_t count, uint64_t offset) {
    while (count > 0) {
        const ssize_t n = ::pread(fd, out, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out += n;
        count -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

bool write_all(int fd, const uint8_t* data, size_t count) {
    while (count > 0) {
        const ssize_t n = ::write(fd, data, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        data += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

// The kept windows over samples [from, from + count) in `out`.
void lay_kept(uint64_t from, uint8_t* out, size_t count) {
    for (const KeptWindow& k : capture_window.kept) {
        const uint64_t begin = std::max(from, k.start);
        const uint64_t end = std::min(from + count, k.start + k.samples.size());
        if (begin >= end) continue;
        std::memcpy(out + (begin - from), k.samples.data() + (begin - k.start), end - begin);
    }
}

// The window at `start` as it stands: the file's samples and the kept ones.
bool window_samples(uint64_t start, std::vector<uint8_t>& samples) {
    samples.resize(WINDOW_SAMPLES);
    if (!read_at(capture_window.fd, samples.data(), samples.size(), start)) return false;
    lay_kept(start, samples.data(), samples.size());
    return true;
}

}  // namespace

void window_close() {
    if (capture_window.fd >= 0) ::close(capture_window.fd);
    capture_window = CaptureWindow{};
}

bool window_open_raw(int fd, const std::string& path, uint8_t* destination) {
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<uint64_t>(info.st_size) <= WINDOW_SAMPLES)
        return false;
    CaptureWindow opened;
    opened.fd = fd;
    opened.total = static_cast<uint64_t>(info.st_size);
    // Where the name leads now, whatever folder the program is in later.
    opened.path = absolute_path(path);
    opened.device = info.st_dev;
    opened.inode = info.st_ino;
    opened.size = static_cast<uint64_t>(info.st_size);
    opened.modified_ns = modified_ns_of(info);
    // The new capture is read as the open one; the old comes back when that fails.
    std::swap(opened, capture_window);
    if (window_read(0, destination) != WindowRead::read) {
        std::swap(opened, capture_window);
        return false;
    }
    if (opened.fd >= 0) ::close(opened.fd);
    return true;
}

int window_spool_file() {
    return temporary_file();
}

bool window_open_copy(int fd, uint64_t total, uint64_t rate_hz, uint8_t* destination) {
    if (fd < 0 || total <= WINDOW_SAMPLES) return false;
    CaptureWindow opened;
    opened.fd = fd;
    opened.own_copy = true;
    opened.total = total;
    opened.rate_hz = rate_hz;
    std::swap(opened, capture_window);
    if (window_read(0, destination) != WindowRead::read) {
        std::swap(opened, capture_window);
        return false;
    }
    if (opened.fd >= 0) ::close(opened.fd);
    return true;
}

bool window_file_unchanged() {
    const CaptureWindow& w = capture_window;
    if (w.fd < 0) return false;
    if (w.own_copy) return true;
    // The descriptor still reads the file opened even when its name now
    // leads elsewhere or nowhere; the user meant the name, so either is a change.
    struct stat held {
    }, named{};
    if (::fstat(w.fd, &held) != 0 || ::stat(w.path.c_str(), &named) != 0) return false;
    return static_cast<uint64_t>(held.st_size) == w.size && named.st_dev == w.device &&
           named.st_ino == w.inode && modified_ns_of(held) == w.modified_ns;
}

uint64_t window_start_within(uint64_t start) {
    const uint64_t total = capture_window.total;
    const uint64_t last = total > WINDOW_SAMPLES ? total - WINDOW_SAMPLES : 0;
    return std::min(start, last);
}

uint64_t window_start_centred(uint64_t sample) {
    const uint64_t half = WINDOW_SAMPLES / 2;
    return window_start_within(sample > half ? sample - half : 0);
}

WindowRead window_read(uint64_t start, uint8_t* destination) {
    if (capture_window.fd < 0 || destination == nullptr) return WindowRead::failed;
    if (!window_file_unchanged()) return WindowRead::changed;
    start = window_start_within(start);
    // Read aside first: a read that breaks off must not leave the buffer half
    // one window, half another.
    std::vector<uint8_t> samples;
    if (!window_samples(start, samples)) {
        // A file cut short between the check and the read is a change too.
        return window_file_unchanged() ? WindowRead::failed : WindowRead::changed;
    }
    std::memcpy(destination, samples.data(), samples.size());
    capture_window.start = start;
    capture_window.loaded = std::move(samples);
    return WindowRead::read;
}

void window_keep(const uint8_t* buffer) {
    CaptureWindow& w = capture_window;
    if (w.fd < 0 || buffer == nullptr || w.loaded.size() != WINDOW_SAMPLES ||
        std::memcmp(w.loaded.data(), buffer, WINDOW_SAMPLES) == 0)
        return;
    // Edited again: its new samples are the latest, over any it overlaps.
    w.kept.erase(std::remove_if(w.kept.begin(), w.kept.end(),
                                [&w](const KeptWindow& k) { return k.start == w.start; }),
                 w.kept.end());
    w.loaded.assign(buffer, buffer + WINDOW_SAMPLES);
    w.kept.push_back(KeptWindow{w.start, w.loaded});
    w.unsaved = true;
}

bool window_unsaved(const uint8_t* buffer) {
    const CaptureWindow& w = capture_window;
    if (w.fd < 0) return false;
    if (w.unsaved) return true;
    return buffer != nullptr && w.loaded.size() == WINDOW_SAMPLES &&
           std::memcmp(w.loaded.data(), buffer, WINDOW_SAMPLES) != 0;
}

bool window_reopen_saved(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 ||
        static_cast<uint64_t>(info.st_size) != capture_window.total) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    ::close(capture_window.fd);
    capture_window.fd = fd;
    capture_window.own_copy = false;
    capture_window.path = absolute_path(path);
    capture_window.device = info.st_dev;
    capture_window.inode = info.st_ino;
    capture_window.size = static_cast<uint64_t>(info.st_size);
    capture_window.modified_ns = modified_ns_of(info);
    capture_window.kept.clear();
    capture_window.unsaved = false;
    return true;
}

bool window_copy_range(uint64_t from, uint64_t count,
                       const std::function<bool(const uint8_t*, size_t)>& sink) {
    if (capture_window.fd < 0 || from > capture_window.total ||
        count > capture_window.total - from || !window_file_unchanged())
        return false;
    std::vector<uint8_t> chunk(CAPTURE_CHUNK);
    while (count > 0) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(count, chunk.size()));
        if (!read_at(capture_window.fd, chunk.data(), n, from)) return false;
        lay_kept(from, chunk.data(), n);
        if (!sink(chunk.data(), n)) return false;
        from += n;
        count -= n;
    }
    return true;
}

bool read_capture_window(const std::string& path, CaptureFormat format, const ReadOptions& options,
                         CaptureInfo& info, std::vector<uint8_t>& head, size_t keep,
                         const WindowProgress& progress, bool& opened, std::string& error) {
    head.clear();
    opened = false;
    int copy = -1;
    uint64_t read = 0;
    std::string copy_error;
    const SampleSink sink = [&](const uint8_t* samples, size_t count) {
        const size_t to_head = std::min(count, keep - std::min(keep, head.size()));
        const bool goes_on = copy >= 0 || count > to_head;
        head.insert(head.end(), samples, samples + to_head);
        if (goes_on) {
            if (copy < 0) {
                copy = temporary_file();
                if (copy < 0 || !write_all(copy, head.data(), head.size())) {
                    copy_error = std::string("no room for its copy (") + std::strerror(errno) + ")";
                    return false;
                }
            }
            if (!write_all(copy, samples + to_head, count - to_head)) {
                copy_error = std::string("no room for its copy (") + std::strerror(errno) + ")";
                return false;
            }
        }
        read += count;
        if (progress) progress(read);
        return true;
    };
    const bool ok = read_capture_stream(path, format, options, info, sink, error);
    if (!ok || !copy_error.empty()) {
        if (copy >= 0) ::close(copy);
        if (ok) {
            error = path + ": " + copy_error;
            note_failure(info, ReadReason::no_temporary_file);
        }
        head.clear();
        return false;
    }
    if (copy >= 0) {
        window_close();
        capture_window.fd = copy;
        capture_window.own_copy = true;
        capture_window.total = read;
        capture_window.rate_hz = info.rate_hz;
        capture_window.loaded = head;
        opened = true;
    }
    return true;
}

}  // namespace core
