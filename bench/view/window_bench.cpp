// A capture of 10^8 samples opened as a long capture and walked window by
// window: what the open costs (the first window read where it lies), what a
// move costs with the redraw that follows it, and beside them the yardstick,
// a bare pread of 60000 bytes from the same file. Beside the raw open, a
// sigrok session of the sim:demo scene opened as Kalvero opens one: turned
// once into the raw copy the window reads. The files are made once in the temporary folder and
// removed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "acquire/acquire.h"
#include "core/capture_formats.h"
#include "core/capture_window.h"
#include "core/core_state.h"
#include "core/hardware_config.h"
#include "core/settings.h"
#include "platform/sim/scene.h"
#include "platform/video.h"
#include "view/view.h"

namespace {

constexpr uint64_t TOTAL = 100000000;
std::vector<uint8_t> buffer(core::SAMPLE_BUFFER_BYTES);

// A counter's pattern, a chunk at a time: every window differs. The chunk
// from sample `done`, the last one cut to end at TOTAL.
void fill_chunk(uint64_t done, std::vector<uint8_t>& chunk) {
    chunk.resize(std::min<uint64_t>(1 << 20, TOTAL - done));
    for (size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = static_cast<uint8_t>(((done + i) >> 3) & 0x0F);
}

std::string temporary_name(const char* stem) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/" + stem + "-XXXXXX";
}

// The capture's raw file, made at the first use and removed at exit.
struct LongFile {
    std::string path = temporary_name("window-bench");
    LongFile() {
        const int fd = ::mkstemp(path.data());
        if (fd < 0) std::abort();
        std::vector<uint8_t> chunk;
        for (uint64_t done = 0; done < TOTAL; done += chunk.size()) {
            fill_chunk(done, chunk);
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

// The sim:demo scene as a recording at time/div 0 takes it, one sample a
// microsecond, as a sigrok session, as kvtool record writes one: its I2C
// bursts and squares pack as a real recording does, unlike the counter.
struct LongSession {
    std::string path = temporary_name("window-bench-sr");
    LongSession() {
        const int fd = ::mkstemp(path.data());
        std::FILE* out = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
        if (out == nullptr) std::abort();
        const auto writer = core::make_capture_writer(core::CaptureFormat::sr, out);
        core::WriteOptions options;
        options.rate_hz = 1000000;
        options.channel_names = {"A", "B", "C", "D"};
        std::string error;
        platform::SimScene scene;
        if (!platform::sim_scene_parse("demo", scene, error) || !writer->begin(options, error))
            std::abort();
        std::vector<uint8_t> chunk;
        for (uint64_t done = 0; done < TOTAL; done += chunk.size()) {
            chunk.resize(std::min<uint64_t>(1 << 20, TOTAL - done));
            for (size_t i = 0; i < chunk.size(); ++i)
                chunk[i] = platform::sim_scene_bits(
                    scene, static_cast<platform::machine_ns_t>((done + i) * 1000), 0);
            if (!writer->write(chunk.data(), chunk.size(), error)) std::abort();
        }
        if (!writer->finish(error) || std::fclose(out) != 0) std::abort();
    }
    ~LongSession() { ::unlink(path.c_str()); }
};

const std::string& long_session() {
    static LongSession file;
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

// The session opened as "Открыть" opens it: the whole of it into the raw
// copy, its first window in the buffer.
void BM_OpenLongSession(benchmark::State& state) {
    const std::string& path = long_session();
    set_up();
    std::vector<uint8_t> head;
    for (auto _ : state) {
        core::CaptureInfo info;
        std::string error;
        bool opened = false;
        if (!core::read_capture_window(path, core::CaptureFormat::sr, {}, info, head,
                                       core::WINDOW_SAMPLES, nullptr, opened, error) ||
            !opened || core::capture_window.total != TOTAL)
            state.SkipWithError(("not opened: " + error).c_str());
        benchmark::DoNotOptimize(head.data());
        core::window_close();
    }
}
BENCHMARK(BM_OpenLongSession)->Unit(benchmark::kMillisecond);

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
