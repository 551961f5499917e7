#include "core/file_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cstdio>

namespace core {

namespace {

// A name for the new file beside `path`, hidden from the file list.
std::string sibling_name(const std::string& path, unsigned attempt) {
    const size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return directory + "." + base + ".kalvero-" + std::to_string(::getpid()) + "-" +
           std::to_string(attempt);
}

// Creates the new file (a name of its own: two analysers saving at once must
// not write into one file). -1 when the directory takes no new file.
int create_sibling(const std::string& path, const mode_t* keep_mode, std::string& sibling) {
    constexpr unsigned ATTEMPTS = 100;
    for (unsigned attempt = 0; attempt < ATTEMPTS; ++attempt) {
        sibling = sibling_name(path, attempt);
        const int fd = ::open(sibling.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            if (keep_mode != nullptr) static_cast<void>(::fchmod(fd, *keep_mode));
            return fd;
        }
        if (errno != EEXIST) break;
    }
    sibling.clear();
    return -1;
}

// Overwrites a regular file where it is, then cuts it to the new length:
// until the write fails, the old bytes behind the new ones are still there.
ReplaceResult write_in_place(const std::string& path, const uint8_t* data, size_t count) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return ReplaceResult::not_created;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return ReplaceResult::not_created;
    }
    bool written = write_all(fd, data, count);
    written = written && ::ftruncate(fd, static_cast<off_t>(count)) == 0;
    written = ::fsync(fd) == 0 && written;
    written = ::close(fd) == 0 && written;
    return written ? ReplaceResult::written : ReplaceResult::not_written;
}

}  // namespace

ReplaceResult replace_file(const std::string& path, const uint8_t* data, size_t count) {
    std::string target = path;
    mode_t mode = 0;
    bool keep = false;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        if (S_ISLNK(info.st_mode)) {
            char resolved[PATH_MAX];
            struct stat named {};
            if (::realpath(path.c_str(), resolved) != nullptr && ::stat(resolved, &named) == 0 &&
                S_ISREG(named.st_mode)) {
                target = resolved;
                mode = named.st_mode & 07777;
                keep = true;
            }
        } else if (S_ISREG(info.st_mode)) {
            mode = info.st_mode & 07777;
            keep = true;
        }
    }
    std::string sibling;
    const int fd = create_sibling(target, keep ? &mode : nullptr, sibling);
    if (fd < 0) {
        // A folder that takes no new file (someone else's, an immutable one)
        // may still hold a file this user may write: that one is written in
        // place. On any other failure nothing changes.
        if ((errno == EACCES || errno == EPERM) && keep) return write_in_place(target, data, count);
        return ReplaceResult::not_created;
    }
    // Only a file that is whole on disk may take the old one's place.
    bool written = write_all(fd, data, count);
    written = ::fsync(fd) == 0 && written;
    written = ::close(fd) == 0 && written;
    written = written && std::rename(sibling.c_str(), target.c_str()) == 0;
    if (!written) {
        ::unlink(sibling.c_str());
        return ReplaceResult::not_written;
    }
    return ReplaceResult::written;
}

int open_regular_file(const char* path) {
    if (path == nullptr || path[0] == '\0') {
        errno = ENOENT;
        return -1;
    }
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

bool write_all(int fd, const uint8_t* data, size_t count) {
    while (count > 0) {
        const ssize_t n = ::write(fd, data, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

size_t read_up_to(int fd, uint8_t* data, size_t count) {
    size_t total = 0;
    while (total < count) {
        const ssize_t n = ::read(fd, data + total, count - total);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += static_cast<size_t>(n);
    }
    return total;
}

}  // namespace core
