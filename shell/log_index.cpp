/*
 * Finds line boundaries in a file with one scan and later reads chosen lines straight from disk.
 * The scan in open fills a table of offsets, and lines starts from the closest earlier entry and
 * counts line feeds from there. Both pass an explicit offset for each read, so the descriptor's
 * own position plays no part. The descriptor stays open from a successful open until close, a move
 * or destruction, and without it lines returns nothing.
 */
#include "shell/log_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace shell {

namespace {

constexpr size_t READ_BLOCK = 1 << 16;

// pread, again after a signal; what was read, 0 at the end or on an error.
size_t read_at(int fd, char* into, size_t length, uint64_t offset) {
    for (;;) {
        const ssize_t got = ::pread(fd, into, length, static_cast<off_t>(offset));
        if (got >= 0) return static_cast<size_t>(got);
        if (errno != EINTR) return 0;
    }
}

}  // namespace

LogIndex::~LogIndex() {
    close();
}

// The source is left with -1, so its destructor does not close the descriptor now owned here.
LogIndex::LogIndex(LogIndex&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      size_(std::exchange(other.size_, 0)),
      line_count_(std::exchange(other.line_count_, 0)),
      marks_(std::move(other.marks_)) {}

LogIndex& LogIndex::operator=(LogIndex&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        size_ = std::exchange(other.size_, 0);
        line_count_ = std::exchange(other.line_count_, 0);
        marks_ = std::move(other.marks_);
    }
    return *this;
}

void LogIndex::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    size_ = 0;
    line_count_ = 0;
    marks_.clear();
    marks_.shrink_to_fit();
}

bool LogIndex::open(const char* path) {
    close();
    // Without waiting: a named pipe is no log to show.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    std::vector<uint64_t> marks{0};
    std::vector<char> block(READ_BLOCK);
    uint64_t offset = 0, feeds = 0;
    for (;;) {
        const size_t got = read_at(fd, block.data(), block.size(), offset);
        if (got == 0) break;
        const char* p = block.data();
        const char* const end = p + got;
        while ((p = static_cast<const char*>(std::memchr(p, '\n', end - p))) != nullptr) {
            ++p;
            if (++feeds % LINES_PER_MARK == 0)
                marks.push_back(offset + static_cast<uint64_t>(p - block.data()));
        }
        offset += got;
    }
    marks.shrink_to_fit();
    fd_ = fd;
    size_ = offset;
    line_count_ = feeds + 1;
    marks_ = std::move(marks);
    return true;
}

std::vector<std::string> LogIndex::lines(uint64_t first, size_t count, size_t max_bytes) const {
    std::vector<std::string> out;
    if (fd_ < 0 || count == 0 || first >= line_count_) return out;
    const size_t mark = static_cast<size_t>(first / LINES_PER_MARK);
    uint64_t offset = marks_[mark];
    uint64_t to_skip = first - mark * LINES_PER_MARK;
    std::vector<char> block(READ_BLOCK);
    std::string line;
    bool in_line = to_skip == 0;
    for (;;) {
        const size_t got = read_at(fd_, block.data(), block.size(), offset);
        if (got == 0) break;
        offset += got;
        const char* p = block.data();
        const char* const end = p + got;
        while (p < end) {
            const char* feed = static_cast<const char*>(std::memchr(p, '\n', end - p));
            const char* const stop = feed != nullptr ? feed : end;
            // A line may span several blocks, so it is gathered piecewise; bytes past max_bytes
            // are dropped while the search for its feed goes on.
            if (in_line && line.size() < max_bytes)
                line.append(p, std::min<size_t>(stop - p, max_bytes - line.size()));
            if (feed == nullptr) break;
            p = feed + 1;
            if (!in_line) {
                in_line = --to_skip == 0;
                continue;
            }
            out.push_back(std::move(line));
            // A moved-from string has unspecified contents, so it is emptied before the next line
            // is gathered.
            line.clear();
            if (out.size() == count) return out;
        }
    }
    // The last line, which no line feed ends (empty after a final one).
    if (in_line && out.size() < count && first + out.size() < line_count_)
        out.push_back(std::move(line));
    return out;
}

}  // namespace shell
