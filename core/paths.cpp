#include "core/paths.h"

#include <cstring>

namespace core {

namespace {

// Position just behind the last directory separator (0 when there is none).
size_t name_start(const char* path, size_t length) {
    size_t start = 0;
    for (size_t i = 0; i < length; ++i) {
        if (path[i] == '/' || path[i] == '\\' || path[i] == ':') start = i + 1;
    }
    return start;
}

// Position of the last "." of the name part, or `length` when there is none.
size_t extension_dot(const char* path, size_t length) {
    const size_t start = name_start(path, length);
    for (size_t i = length; i > start; --i) {
        if (path[i - 1] == '.') return i - 1;
    }
    return length;
}

}  // namespace

int replace_extension(char* path, size_t capacity, const char* extension) {
    if (path == nullptr || capacity == 0 || path[0] == '\0') return REPLACE_EMPTY;
    const size_t length = strnlen(path, capacity);
    if (length == capacity) return REPLACE_TOO_LONG;  // not even terminated: refuse
    const size_t cut = extension_dot(path, length);
    const size_t extension_length = std::strlen(extension);
    if (cut + extension_length >= capacity) return REPLACE_TOO_LONG;
    std::memcpy(path + cut, extension, extension_length + 1);
    return REPLACE_DONE;
}

const char* extension_of(const char* path) {
    const size_t length = std::strlen(path);
    const size_t dot = extension_dot(path, length);
    return dot == length ? path + length : path + dot + 1;
}

}  // namespace core
