// replace_extension and extension_of on any path, extension and buffer size:
// never a byte outside the buffer, and a result that does not fit leaves the
// path as it was.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/paths.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

// Input: the buffer size (1..96), the extension's length (0..7), the
// extension, then the path. The buffer holds exactly the size given, so the
// address sanitizer sees any write past it; a path that fills it is left
// unterminated, as a broken caller might hand it over.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t capacity = data[0] % 96 + 1;
    const size_t extension_length = std::min<size_t>(data[1] % 8, size - 2);
    const std::string extension(reinterpret_cast<const char*>(data + 2), extension_length);
    const uint8_t* path_bytes = data + 2 + extension_length;
    const size_t path_length = size - 2 - extension_length;

    std::vector<char> buffer(capacity, 'u');
    const size_t copied = std::min(path_length, capacity);
    std::memcpy(buffer.data(), path_bytes, copied);
    if (copied < capacity) buffer[copied] = '\0';
    const std::vector<char> before = buffer;
    const bool terminated = std::memchr(buffer.data(), '\0', capacity) != nullptr;

    const int result = core::replace_extension(buffer.data(), capacity, extension.c_str());
    if (result == core::REPLACE_DONE) {
        require(terminated);
        const size_t length = strnlen(buffer.data(), capacity);
        require(length < capacity);
        const size_t ext_length = std::strlen(extension.c_str());
        require(length >= ext_length);
        require(std::memcmp(buffer.data() + length - ext_length, extension.c_str(), ext_length) ==
                0);
        const char* ext = core::extension_of(buffer.data());
        require(ext >= buffer.data() && ext <= buffer.data() + length);
    } else {
        require(buffer == before);
    }
    if (terminated) {
        const char* ext = core::extension_of(before.data());
        require(ext >= before.data() && ext <= before.data() + std::strlen(before.data()));
    }
    return 0;
}
