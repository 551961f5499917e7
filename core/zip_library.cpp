/*
 * Loads libzip with dlopen on the first call of zip_library and hands out a table of its
 * functions. The outcome, table or error text, stays in one static object that later calls only
 * read. A table goes out only when each function looked up was found.
 */
#include "core/zip_library.h"

#include <dlfcn.h>

#include "core/libzip_soname.h"  // written by the build

namespace core {

namespace {

struct LoadedZip {
    ZipLibrary calls;
    bool loaded = false;
    std::string error;
};

template <class Function>
bool find(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    return function != nullptr;
}

LoadedZip load() {
    LoadedZip zip;
    // Kept loaded for the process; bound lazily, as a program that links it.
    void* handle = dlopen(LA_LIBZIP_SONAME, RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror may return null, and a null cannot be appended to a string.
        const char* why = dlerror();
        zip.error = std::string("sigrok sessions need libzip, which could not be loaded (") +
                    (why != nullptr ? why : LA_LIBZIP_SONAME) + ")";
        return zip;
    }
    ZipLibrary& c = zip.calls;
    // The chain stops at the first missing name, leaving the later pointers null.
    zip.loaded = find(handle, "zip_fdopen", c.fdopen) && find(handle, "zip_discard", c.discard) &&
                 find(handle, "zip_fopen", c.fopen) && find(handle, "zip_fread", c.fread) &&
                 find(handle, "zip_fclose", c.fclose) &&
                 find(handle, "zip_get_num_entries", c.get_num_entries) &&
                 find(handle, "zip_get_name", c.get_name) &&
                 find(handle, "zip_name_locate", c.name_locate) && find(handle, "zip_stat", c.stat);
    if (!zip.loaded) zip.error = std::string(LA_LIBZIP_SONAME) + " lacks a call sessions need";
    return zip;
}

}  // namespace

const ZipLibrary* zip_library(std::string& error) {
    // Initialised once even with concurrent callers; a failed load is not tried again.
    static const LoadedZip zip = load();
    if (!zip.loaded) {
        error = zip.error;
        return nullptr;
    }
    return &zip.calls;
}

}  // namespace core
