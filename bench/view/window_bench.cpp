// A capture of 10^8 samples opened as a long capture and walked window by
// window: what the open costs (the first window read where it lies), what a
// move costs with the redraw that follows it, and beside them the yardstick,
// a bare pread of 60000 bytes from the same file. The file is made once in
// the temporary folder and removed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "acquire/acquire.h"
#include "core/capture_window.h"
#include "core/core_state.h"
#include "core/hardware_config.h"
#include "core/settings.h"
#include "platform/video.h"
#include "view/view.h"

namespace {

constexpr uint64_t TOTAL = 100000000;
std::vector<uint8_t> buffer(core::SAMPLE_BUFFER_BYTES);

// The capture's file, made at the first use and removed at exit.
struct LongFile {
    std::string path;
    LongFile() {
        const char* dir = std::getenv("TMPDIR");
        path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/window-bench-XXXXXX";
        const int fd = ::mkstemp(path.data());
        if (fd < 0) std::abort();
        // A counter's pattern, a chunk at a time: every window differs.
        std::vector<uint8_t> chunk(1 << 20);
        for (uint64_t done = 0; done < TOTAL; done += chunk.size()) {
            for (size_t i = 0; i < chunk.size(); ++i)
                chunk[i] = static_cast<uint8_t>(((done + i) >> 3) & 0x0F);
            if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size()))
                std::abort();
        }
        ::close(fd);
    }
    ~LongFile() { ::unlink(path.c_str()); }
};

const std::string& long_file() {
    static LongFile file;
    return file.path;
}

void set_up() {
    core::hardware_config_reset();
    core::settings_set_defaults();
    acquire::acquire_reset();
    acquire::unpack_channel_mask();
    view::view_reset();
    core::core_state.sample_buffer = buffer.data();
    platform::video_set_mode(platform::VideoMode::vga_640x480x16);
}

void BM_OpenLongCapture(benchmark::State& state) {
    const std::string& path = long_file();
    set_up();
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (!core::window_open_raw(fd, path, buffer.data())) state.SkipWithError("not opened");
        benchmark::DoNotOptimize(buffer.data());
        core::window_close();
    }
}
BENCHMARK(BM_OpenLongCapture)->Unit(benchmark::kMillisecond);

// A page on each time, round the whole file, with the redraw a move makes.
void BM_MoveWindow(benchmark::State& state) {
    const std::string& path = long_file();
    set_up();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (!core::window_open_raw(fd, path, buffer.data())) state.SkipWithError("not opened");
    uint64_t start = 0;
    for (auto _ : state) {
        start = start + core::WINDOW_STEP < TOTAL - core::WINDOW_SAMPLES ? start + core::WINDOW_STEP
                                                                         : 0;
        if (core::window_read(start, buffer.data()) != core::WindowRead::read)
            state.SkipWithError("not read");
        view::update_record_length();
        view::view_refresh();
    }
    core::window_close();
}
BENCHMARK(BM_MoveWindow)->Unit(benchmark::kMillisecond);

// The yardstick: the same bytes by one bare pread.
void BM_BarePreadOfAWindow(benchmark::State& state) {
    const std::string& path = long_file();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    uint64_t start = 0;
    for (auto _ : state) {
        start = start + core::WINDOW_STEP < TOTAL - core::WINDOW_SAMPLES ? start + core::WINDOW_STEP
                                                                         : 0;
        benchmark::DoNotOptimize(
            ::pread(fd, buffer.data(), core::WINDOW_SAMPLES, static_cast<off_t>(start)));
    }
    ::close(fd);
}
BENCHMARK(BM_BarePreadOfAWindow)->Unit(benchmark::kMillisecond);

}  // namespace
