#pragma once
// libzip, which reads sigrok sessions (capture_sr.cpp), loaded at the first
// session read rather than linked: with the libraries it brings (libcrypto,
// libbz2, liblzma, libzstd) it was a fifth of the time a short kvtool
// command took, for every command that never meets a .sr file.
#include <zip.h>

#include <string>

namespace core {

// The libzip calls the reader makes, under their own names.
struct ZipLibrary {
    decltype(&::zip_fdopen) fdopen = nullptr;
    decltype(&::zip_discard) discard = nullptr;
    decltype(&::zip_fopen) fopen = nullptr;
    decltype(&::zip_fread) fread = nullptr;
    decltype(&::zip_fclose) fclose = nullptr;
    decltype(&::zip_get_num_entries) get_num_entries = nullptr;
    decltype(&::zip_get_name) get_name = nullptr;
    decltype(&::zip_name_locate) name_locate = nullptr;
    decltype(&::zip_stat) stat = nullptr;
};

// libzip as the suite was built against it (its soname), loaded once; null
// with the reason when the system does not have it.
const ZipLibrary* zip_library(std::string& error);

}  // namespace core
