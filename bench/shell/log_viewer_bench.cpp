// The log viewer on a long capture's log of 10^6 lines (27 MB): opening it
// (the one pass that indexes the file, the first rows drawn) and then End
// (the last rows read from the file), in ms; beside them the viewer of the
// same file with no long capture open, which reads its first 24000 bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/capture_window.h"
#include "core/core_state.h"
#include "kit/event.h"
#include "kit/graphics.h"
#include "kit/session.h"
#include "shell/log_viewer.h"

namespace {

bool no_events(kit::Event&) {
    return false;
}

// A temporary file of `lines` log lines, gone with the object.
struct TempFile {
    std::string path;
    explicit TempFile(const char* name) {
        const char* base = std::getenv("TMPDIR");
        path =
            std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + name + "-XXXXXX";
        const int fd = ::mkstemp(path.data());
        if (fd >= 0) ::close(fd);
    }
    ~TempFile() { std::remove(path.c_str()); }
};

const std::string& million_line_log() {
    static const TempFile file("kalvero-bench-log");
    static const bool written = [] {
        std::FILE* out = std::fopen(file.path.c_str(), "wb");
        if (out == nullptr) return false;
        for (int i = 0; i < 1000000; ++i)
            std::fprintf(out, "%d 01010101 0 [55H]\n", 1000000 + i * 53);
        return std::fclose(out) == 0;
    }();
    (void)written;
    return file.path;
}

// A long capture open (any samples: the viewer only asks whether one is).
std::vector<uint8_t> buffer(core::SAMPLE_BUFFER_BYTES);
bool open_long_capture() {
    static const TempFile file("kalvero-bench-capture");
    const int fd = ::open(file.path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 || ::ftruncate(fd, 2 * core::WINDOW_SAMPLES) != 0) return false;
    return core::window_open_raw(fd, file.path, buffer.data());
}

// 0: no long capture (the first 24000 bytes); 1: the long capture's viewer
// opened; 2: opened and End.
void BM_LogViewerOpenAndEnd(benchmark::State& state) {
    const std::string& log = million_line_log();
    kit::kit_reset();
    if (kit::graphics_start("VGA640x480x16") != kit::StartResult::ok) {
        state.SkipWithError("no screen");
        return;
    }
    kit::set_event_source(no_events);
    if (state.range(0) != 0 && !open_long_capture()) {
        state.SkipWithError("no long capture");
        return;
    }
    uint64_t last = 0;
    for (auto _ : state) {
        shell::log_viewer_open(log.c_str(), "Декодер");
        if (state.range(0) == 2) shell::log_viewer_end();
        last = shell::log_viewer_first_line();
        shell::log_viewer_close();
    }
    state.counters["first_line"] = static_cast<double>(last);
    core::window_close();
    shell::log_viewer_reset();
    kit::set_event_source(nullptr);
    kit::kit_reset();
}
BENCHMARK(BM_LogViewerOpenAndEnd)
    ->ArgName("long")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace
