// kvtool beside sigrok-cli on the same 10 M-sample capture of the I2C scene,
// each as the user runs it (a whole process, wall time): decoding I2C, and
// converting to VCD. The decoders' bytes are the same (tests/decode); here
// only the time is compared. And the peak memory of a convert of 10^8
// samples to each format beside the sizes of its input and output: the
// same few megabytes whatever the length.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sim/scene.h"
#include "tests/support/scene_samples.h"
#include "timed_command.h"

namespace {

namespace fs = std::filesystem;

// The I2C scene sampled at 1 MHz: `samples` of it in a file, made once.
fs::path capture(size_t samples) {
    const fs::path f =
        fs::temp_directory_path() / ("kalvero-bench-i2c-" + std::to_string(samples) + ".bin");
    if (fs::exists(f) && fs::file_size(f) == samples) return f;
    std::string error;
    const std::vector<uint8_t> s = test_support::scene_samples("i2c", samples, error);
    std::ofstream(f, std::ios::binary)
        .write(reinterpret_cast<const char*>(s.data()), static_cast<std::streamsize>(s.size()));
    return f;
}

void run_command(benchmark::State& state, const std::string& command, const char* needs) {
    bench_tools::time_command(state, command, needs);
    state.counters["samples_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * static_cast<uint64_t>(state.range(0))),
        benchmark::Counter::kIsRate);
}

const std::string SIGROK_INPUT = "sigrok-cli -I binary:numchannels=4:samplerate=1000000 -i ";

size_t samples_of(const benchmark::State& state) {
    return static_cast<size_t>(state.range(0));
}

void BM_KvtoolDecodeI2c(benchmark::State& state) {
    run_command(
        state,
        std::string(KVTOOL_PROGRAM) + " decode -p i2c " + capture(samples_of(state)).string(),
        KVTOOL_PROGRAM);
}
// The image is the decoder's own pass: it runs at the decode's rate.
void BM_KvtoolImage24c02(benchmark::State& state) {
    const fs::path out = fs::temp_directory_path() / "kalvero-bench-image.bin";
    run_command(state,
                std::string(KVTOOL_PROGRAM) + " image -p 24c02 " +
                    capture(samples_of(state)).string() + " " + out.string(),
                KVTOOL_PROGRAM);
    fs::remove(out);
}
void BM_KvtoolDecode24c02(benchmark::State& state) {
    run_command(
        state,
        std::string(KVTOOL_PROGRAM) + " decode -p 24c02 " + capture(samples_of(state)).string(),
        KVTOOL_PROGRAM);
}
void BM_SigrokCliDecodeI2c(benchmark::State& state) {
    run_command(state, SIGROK_INPUT + capture(samples_of(state)).string() + " -P i2c:scl=0:sda=1",
                "sigrok-cli");
}
void BM_KvtoolConvertVcd(benchmark::State& state) {
    const fs::path out = fs::temp_directory_path() / "kalvero-bench-kvtool.vcd";
    run_command(state,
                std::string(KVTOOL_PROGRAM) + " convert " + capture(samples_of(state)).string() +
                    " " + out.string(),
                KVTOOL_PROGRAM);
    fs::remove(out);
}
void BM_SigrokCliConvertVcd(benchmark::State& state) {
    const fs::path out = fs::temp_directory_path() / "kalvero-bench-sigrok.vcd";
    run_command(state,
                SIGROK_INPUT + capture(samples_of(state)).string() + " -O vcd -o " + out.string(),
                "sigrok-cli");
    fs::remove(out);
}

// `arguments` of kvtool as a child process; its peak resident memory in
// bytes, or -1 when it did not run through.
double kvtool_peak_bytes(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), KVTOOL_PROGRAM);
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execv(KVTOOL_PROGRAM, argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return -1;
    return static_cast<double>(usage.ru_maxrss) * 1024;  // kilobytes on Linux
}

// kvtool convert of the capture to arg 1's format (3: CSV with --every).
void BM_KvtoolConvertPeakMemory(benchmark::State& state) {
    static const char* const EXTENSIONS[] = {"bin", "vcd", "sr", "csv", "csv"};
    const size_t samples = samples_of(state);
    const fs::path in = capture(samples);
    const fs::path out = fs::temp_directory_path() /
                         (std::string("kalvero-bench-peak.") + EXTENSIONS[state.range(1)]);
    std::vector<std::string> arguments = {"convert", in.string(), out.string()};
    if (state.range(1) == 4) arguments.insert(arguments.begin() + 1, "--every");
    double peak = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        peak = kvtool_peak_bytes(arguments);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (peak < 0) state.SkipWithError("kvtool convert failed");
    }
    state.SetLabel(std::string("to ") + EXTENSIONS[state.range(1)] +
                   (state.range(1) == 4 ? " --every" : ""));
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["input_MB"] = static_cast<double>(fs::file_size(in)) / 1e6;
    state.counters["output_MB"] = static_cast<double>(fs::file_size(out)) / 1e6;
    state.counters["peak_per_input"] = peak / static_cast<double>(fs::file_size(in));
    fs::remove(out);
}

// kvtool render zoomed out over the whole capture into 1920 columns (arg 1:
// 0 --width, 1 --every at the same scale): the peak memory beside the
// input's size, the picture's the same for any length.
void BM_KvtoolRenderOverviewPeakMemory(benchmark::State& state) {
    const size_t samples = samples_of(state);
    const fs::path in = capture(samples);
    const fs::path out = fs::temp_directory_path() / "kalvero-bench-overview.png";
    std::vector<std::string> arguments = {"render", "--width", "1920", in.string(), out.string()};
    if (state.range(1) == 1)
        arguments = {"render", "--every", std::to_string((samples + 1919) / 1920), in.string(),
                     out.string()};
    double peak = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        peak = kvtool_peak_bytes(arguments);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (peak < 0) state.SkipWithError("kvtool render failed");
    }
    state.SetLabel(state.range(1) == 0 ? "--width 1920" : "--every");
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["input_MB"] = static_cast<double>(fs::file_size(in)) / 1e6;
    state.counters["samples_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * samples), benchmark::Counter::kIsRate);
    fs::remove(out);
}

// 10 M samples, where starting a process is much of kvtool's time, and 100 M.
BENCHMARK(BM_KvtoolDecodeI2c)
    ->Arg(10000000)
    ->Arg(100000000)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SigrokCliDecodeI2c)
    ->Arg(10000000)
    ->Arg(100000000)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KvtoolDecode24c02)
    ->Arg(100000000)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KvtoolImage24c02)
    ->Arg(100000000)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KvtoolConvertVcd)
    ->Arg(10000000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
// 10^7 and 10^8 samples side by side: the peak stays where it is.
BENCHMARK(BM_KvtoolConvertPeakMemory)
    ->ArgsProduct({{10000000, 100000000}, {0, 1, 2, 3, 4}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
// 10^6, 10^7 and 10^8 samples side by side: the peak stays where it is.
BENCHMARK(BM_KvtoolRenderOverviewPeakMemory)
    ->ArgsProduct({{1000000, 10000000, 100000000}, {0, 1}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SigrokCliConvertVcd)
    ->Arg(10000000)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace
