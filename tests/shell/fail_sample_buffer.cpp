// Preloaded into the analyser by a test: the one allocation of the sample
// buffer (60256 bytes, zeroed) fails, as it does on a machine without the
// memory; every other allocation goes to the C library as usual.
#include <cstddef>

extern "C" void* __libc_calloc(size_t count, size_t size);

extern "C" void* calloc(size_t count, size_t size) {
    if (count == 60256 && size == 1) return nullptr;
    return __libc_calloc(count, size);
}
