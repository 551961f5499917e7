// kvtool record --until from libsigrok's demo device at its top rate (1 GHz:
// it generates as fast as it can, so the programs' own costs show) beside
// the same recording without the decoder: the CPU time the decode adds,
// user and system, of each whole process. The match is one the pattern never
// gives (I2C on the incremental pattern has no START), with --keep, so both
// write the same 10^8 samples to the same kind of file, and both files are
// checked against the pattern: no sample lost. The two run by turns, as
// ratios in one run.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* SAMPLES = "100000000";

double cpu_of_children() {
    struct rusage usage {};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// CPU seconds of one run of `command` (its exit status `expected`); < 0 when
// it failed or `out` is not the incremental pattern, sample by sample.
double cpu_run(const std::string& command, const fs::path& out, int expected) {
    fs::remove(out);
    const double before = cpu_of_children();
    const int raw = std::system((command + " >/dev/null 2>&1").c_str());
    const double cpu = cpu_of_children() - before;
    if (!WIFEXITED(raw) || WEXITSTATUS(raw) != expected) return -1;
    std::ifstream in(out, std::ios::binary);
    std::vector<char> block(1 << 20);
    uint64_t n = 0;
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); ++i, ++n)
            if (static_cast<uint8_t>(block[static_cast<size_t>(i)]) != (n & 0x0F)) return -1;
    }
    return n == std::strtoull(SAMPLES, nullptr, 10) ? cpu : -1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_RecordUntilDemo_BesideRecording(benchmark::State& state) {
    const fs::path plain_out = fs::temp_directory_path() / "kalvero-bench-until-plain.bin";
    const fs::path until_out = fs::temp_directory_path() / "kalvero-bench-until-decoded.bin";
    const std::string recording = std::string(KVTOOL_PROGRAM) +
                                  " record --port sigrok:demo:pattern=incremental --rate 1G "
                                  "--samples " +
                                  SAMPLES;
    const std::string plain = recording + " " + plain_out.string();
    const std::string until = recording + " -p i2c --until start --keep " + until_out.string();
    std::vector<double> plain_s, until_s;
    for (auto _ : state) {
        const double a = cpu_run(until, until_out, 1), b = cpu_run(plain, plain_out, 0);
        if (a < 0 || b < 0) {
            state.SkipWithError(a < 0 ? "record --until failed or lost samples"
                                      : "record failed or lost samples");
            break;
        }
        until_s.push_back(a);
        plain_s.push_back(b);
        state.SetIterationTime(a);
    }
    fs::remove(plain_out);
    fs::remove(until_out);
    if (until_s.empty()) return;
    const double ms = median(until_s) * 1e3, plain_ms = median(plain_s) * 1e3;
    state.counters["cpu_ms"] = ms;
    state.counters["plain_cpu_ms"] = plain_ms;
    state.counters["per_plain"] = ms / plain_ms;
}

BENCHMARK(BM_RecordUntilDemo_BesideRecording)
    ->UseManualTime()
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);

}  // namespace
