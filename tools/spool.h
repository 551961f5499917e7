#pragma once
// Samples of a recording waiting on disk rather than in memory: a raw file
// beside OUT (the same disk), else in $TMPDIR or /tmp, with no name until its
// first samples are in it and then a hidden one beside OUT
// (.OUT.spool-XXXXXX), so that a recording killed on the way (the OOM
// killer, a power cut) leaves the raw samples it took; the name goes at the
// end unless the samples are left there for the user. kvtool record spools
// a format other than raw until the recording's end, and each window of a
// match until the window's end.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/capture_formats.h"

namespace tools {

// Writes all of `count` bytes to `fd`; false, with errno, on the first
// failure. `written` counts what reached the file, a short write's part too.
bool write_all(int fd, const uint8_t* bytes, size_t count, uint64_t& written);

class Spool {
  public:
    Spool() = default;
    ~Spool();
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;

    // A file for the samples of `out_path`; false with one line naming why not.
    bool open(const std::string& out_path, std::string& error);
    int fd() const { return fd_; }
    // Gives the file its hidden name (once its first samples are written).
    bool name(std::string& error);
    // Where the samples are, "" while they have no name.
    const std::string& path() const { return name_; }
    // The samples stay under their name for the user.
    void keep() { kept_ = true; }

  private:
    int fd_ = -1;
    std::string folder_, base_, name_;
    bool kept_ = false;
};

// The first `count` samples of the spool through `writer`. `make_room`: the
// disk is full, and each part read is given back to it (a hole punched in
// the spool) once the writer has it, so that OUT, which takes less than the
// raw samples in most formats, finds room; the spool is then of no more use.
bool copy_spool(int spool, uint64_t count, bool make_room, core::CaptureWriter& writer,
                std::string& error);

}  // namespace tools
