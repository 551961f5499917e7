#pragma once
// The windows of `kvtool record --until` as files in OUT's format: OUT itself
// for the first match's, or, for every match's (--every-match), OUT's name
// numbered before its extension (trace.sr: trace-0001.sr, trace-0002.sr, ...).
// Each file appears under its name only once it is whole (core::OutputFile):
// a raw window is written as its samples come, another format's samples wait
// raw in a spool beside it and are written through the format's writer when
// the window ends, at the rate `rate_hz` gives then. With `max_files` the
// oldest file this run wrote is removed once there are more.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "core/capture_formats.h"
#include "tools/match_windows.h"
#include "tools/output_file.h"
#include "tools/spool.h"

namespace tools {

// "trace.sr", 12: "trace-0012.sr"; "dir/trace": "dir/trace-0012".
std::string numbered_name(const std::string& path, uint64_t number);

class WindowFiles final : public WindowOutput {
  public:
    // `max_files` 0: no limit. `rate_hz`: the rate a window's file is written
    // at, asked when it ends.
    WindowFiles(std::string out_path, core::CaptureFormat format, bool numbered, uint64_t max_files,
                std::function<uint64_t()> rate_hz);
    ~WindowFiles() override;

    bool open(uint64_t number, uint64_t first, std::string& error) override;
    bool write(const uint8_t* samples, size_t count, std::string& error) override;
    bool close(uint64_t count, uint64_t clipped, uint64_t short_by, std::string& error) override;

    // The files made whole (some of them since removed by --max-files).
    uint64_t files_written() const { return files_written_; }
    // The name of the window being written, or of the last one.
    const std::string& current() const { return path_; }

  private:
    std::string out_path_;
    core::CaptureFormat format_;
    bool numbered_;
    uint64_t max_files_;
    std::function<uint64_t()> rate_hz_;
    std::string path_;
    OutputFile out_;
    std::unique_ptr<Spool> spool_;
    bool is_open_ = false;
    uint64_t written_ = 0;  // samples that reached the file or its spool
    int write_errno_ = 0;   // why the last write failed
    // With --max-files, the files kept, the oldest first; none kept in a
    // list otherwise, so that a logger of days costs the same memory.
    std::deque<std::string> files_;
    uint64_t files_written_ = 0;
};

}  // namespace tools
