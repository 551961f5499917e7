// What the ppdev and tty backends add to a read of the probe's lines: reads
// per second as the capture loops make them beside a bare loop
// that makes the same ioctl on the same device, both on the stand-in kernel
// (tests/support/stub_kernel.cpp), which answers the ioctl without a system
// call, so that the backend's own cost is not hidden behind the kernel's.
// The program runs itself again with the stand-in kernel loaded.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/clock.h"
#include "platform/ports.h"

namespace {

using namespace platform;

constexpr size_t BUFFER_BYTES = 60000;  // one recording
constexpr io_port_t LPT1 = 0x378, COM1 = 0x3F8;
constexpr uint8_t MODEM_STATUS = 6;

std::string device(const char* name) {
    return std::string(std::getenv("KVSTUB_DIR")) + "/" + name;
}

void finish(benchmark::State& state) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * BUFFER_BYTES));
}

// The machine's clock runs (with its timer thread) in both kinds of loop, as
// it does under every capture: a process with threads pays for its locks.
struct RunningClock {
    RunningClock() { clock_init(false); }
    ~RunningClock() { clock_shutdown(); }
};

void BM_BarePprstatus(benchmark::State& state) {
    const RunningClock clock;
    const int fd = ::open(device("parport9").c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 || ::ioctl(fd, PPCLAIM) != 0) return state.SkipWithError("no stand-in parport");
    std::vector<uint8_t> buffer(BUFFER_BYTES);
    for (auto _ : state) {
        for (uint8_t& sample : buffer) {
            unsigned char status = 0;
            ::ioctl(fd, PPRSTATUS, &status);
            sample = status;
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    ::ioctl(fd, PPRELEASE);
    ::close(fd);
    finish(state);
}

void BM_BareTiocmget(benchmark::State& state) {
    const RunningClock clock;
    const int fd = ::open(device("ttyUSB9").c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return state.SkipWithError("no stand-in tty");
    std::vector<uint8_t> buffer(BUFFER_BYTES);
    for (auto _ : state) {
        for (uint8_t& sample : buffer) {
            int bits = 0;
            ::ioctl(fd, TIOCMGET, &bits);
            sample = static_cast<uint8_t>(bits);
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    ::close(fd);
    finish(state);
}

void backend_loop(benchmark::State& state, io_port_t base, PortKind kind, const char* name,
                  uint8_t offset) {
    bios_reset();
    const RunningClock clock;
    std::string error;
    if (!port_map_device(base, kind, device(name), true, error))
        return state.SkipWithError(error.c_str());
    // As a recording reads: the range found once, then the device read for
    // each sample (acquire/sampling_port.h; the machine's clock charge beside
    // it is no part of the backend).
    uint8_t found_offset = 0;
    PortRange* range = port_find_range(static_cast<io_port_t>(base + offset), found_offset);
    std::vector<uint8_t> buffer(BUFFER_BYTES);
    for (auto _ : state) {
        for (uint8_t& sample : buffer) {
            sample = port_device_read(*range, found_offset);
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    bios_reset();
    finish(state);
}

void BM_PpdevBackendRead(benchmark::State& state) {
    backend_loop(state, LPT1, PortKind::parallel, "parport9", LPT_STATUS);
}
void BM_TtyBackendRead(benchmark::State& state) {
    backend_loop(state, COM1, PortKind::serial, "ttyUSB9", MODEM_STATUS);
}

// For scale: one real system call of the same kind (an ioctl the kernel
// refuses at once), the least a read of a real port costs.
void BM_KernelIoctlFloor(benchmark::State& state) {
    const int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    std::vector<uint8_t> buffer(BUFFER_BYTES);
    for (auto _ : state) {
        for (uint8_t& sample : buffer) {
            int bits = 0;
            sample = static_cast<uint8_t>(::ioctl(fd, TIOCMGET, &bits));
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    ::close(fd);
    finish(state);
}

BENCHMARK(BM_KernelIoctlFloor);
BENCHMARK(BM_BarePprstatus);
BENCHMARK(BM_PpdevBackendRead);
BENCHMARK(BM_BareTiocmget);
BENCHMARK(BM_TtyBackendRead);

// Runs this program again with the stand-in kernel over a folder of
// placeholder devices, unless that is done already.
void rerun_under_stub_kernel(char** argv) {
    if (std::getenv("KVSTUB_DIR") != nullptr) return;
    char folder[] = "/tmp/kvstub-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr) return;
    for (const char* name : {"parport9", "ttyUSB9"}) std::ofstream(std::string(folder) + "/" + name);
    ::setenv("KVSTUB_DIR", folder, 1);
    ::setenv("KVSTUB_SCENE", "counter:1000", 1);
    ::setenv("LD_PRELOAD", LA_STUB_KERNEL, 1);
    ::execv("/proc/self/exe", argv);
    std::perror("device_bench: cannot run itself again");
}

}  // namespace

int main(int argc, char** argv) {
    rerun_under_stub_kernel(argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
