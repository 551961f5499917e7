#pragma once
// A file the user already has is never lost: it is replaced only by a new
// file written whole beside it and renamed over it, and the I/O loops that
// go with that. Used for kalvero.dat and for capture files.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace core {

enum class ReplaceResult : uint8_t {
    written,      // `path` now holds the new data, whole
    not_created,  // no new file could be made beside `path`: nothing changed
    not_written,  // the new file could not be written whole: `path` is as it was
};

// Writes `count` bytes into a new, hidden file in `path`'s directory (so the
// rename replaces atomically on one file system), flushes it to disk and
// renames it over `path`. The new file gets `old_info`'s permissions when
// given, else those of a new file.
ReplaceResult replace_file(const std::string& path, const uint8_t* data, size_t count,
                           const struct stat* old_info);

// Opens a file the user names or the program finds, for reading: without
// waiting (a named pipe would block the open until someone wrote into it),
// and only when it is a regular file. -1 otherwise (errno EINVAL for one that
// is not a regular file).
int open_regular_file(const char* path);

// Writes all of `count` bytes, retrying interrupted and partial writes.
bool write_all(int fd, const uint8_t* data, size_t count);
// Reads up to `count` bytes; fewer only at the end of the file or on an error.
size_t read_up_to(int fd, uint8_t* data, size_t count);

}  // namespace core
