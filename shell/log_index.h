#pragma once
// Where the lines of a log file begin, for a viewer that reads only the lines
// it shows: a long capture's log has tens of millions of lines, far more than
// may be held in memory. One pass over the file notes the offset of every
// LINES_PER_MARK-th line; a line is then found by reading on from the mark
// before it, at most that many lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace shell {

class LogIndex {
  public:
    static constexpr uint64_t LINES_PER_MARK = 256;

    LogIndex() = default;
    ~LogIndex();
    LogIndex(LogIndex&& other) noexcept;
    LogIndex& operator=(LogIndex&& other) noexcept;
    LogIndex(const LogIndex&) = delete;
    LogIndex& operator=(const LogIndex&) = delete;

    // Reads the regular file at `path` once and keeps it open; false (and
    // nothing kept) when it cannot be read.
    bool open(const char* path);
    void close();
    bool is_open() const { return fd_ >= 0; }

    // Line feeds + 1, as the viewer counts a log's lines.
    uint64_t line_count() const { return line_count_; }
    uint64_t file_size() const { return size_; }
    // Bytes the index holds: what its memory grows with.
    size_t memory_bytes() const { return marks_.capacity() * sizeof(uint64_t); }

    // The bytes of lines first.. (at most `count` of them, without their line
    // feeds), each cut to `max_bytes`; fewer when the file ends (or shrank)
    // before them.
    std::vector<std::string> lines(uint64_t first, size_t count, size_t max_bytes) const;

  private:
    int fd_ = -1;
    uint64_t size_ = 0;
    uint64_t line_count_ = 0;
    std::vector<uint64_t> marks_;  // the offset of line k * LINES_PER_MARK
};

}  // namespace shell
