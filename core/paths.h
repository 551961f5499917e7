#pragma once
// Helpers for file names derived from another one (kalvero.cfg and kalvero.dat
// from the program's path, a log's name from a capture file's).
#include <cstddef>

namespace core {

// Results of replace_extension.
constexpr int REPLACE_DONE = 0;
constexpr int REPLACE_EMPTY = 1;     // an empty path is left alone
constexpr int REPLACE_TOO_LONG = 2;  // the result would not fit: the path is left alone

// Cuts `path` at its last "." that lies behind the last directory separator
// ("/", and also "\" and ":" of names written the DOS way), if there is one,
// and appends `extension` (given with its dot). `capacity` is the size of the
// buffer, NUL included.
int replace_extension(char* path, size_t capacity, const char* extension);

template <size_t N>
int replace_extension(char (&path)[N], const char* extension) {
    return replace_extension(path, N, extension);
}

// The text after the last "." behind the last separator, or the empty end of
// the string when there is none.
const char* extension_of(const char* path);

}  // namespace core
