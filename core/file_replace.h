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
                  // (written in place: `path` may hold part of the new data)
};

// Writes `count` bytes into a new, hidden file beside the file it replaces
// (so the rename replaces atomically on one file system), flushes it to disk
// and renames it over that file. One rule for every file the programs replace:
// a symbolic link to a regular file is followed, the link stays and the file
// it names is replaced, keeping its permissions; a regular file keeps its
// permissions; the permissions of anything else (a link to a device, say) are
// never copied, and the new file gets those of a new file (0666 less the umask).
// Where the folder refuses the new file (EACCES, EPERM) but the regular file
// there may be written, it is written in place and cut to its new length;
// not_written then means it may be partly new.
ReplaceResult replace_file(const std::string& path, const uint8_t* data, size_t count);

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
