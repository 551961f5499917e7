// What a recording pays around its loop for the host: the real-time priority
// and the memory lock of host_critical_enter/leave, beside the memory lock
// taken and given back on every recording (mlockall/munlockall each time).
#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include "platform/host.h"

namespace {

void BM_HostCriticalPair(benchmark::State& state) {
    for (auto _ : state) {
        platform::host_critical_enter();
        platform::host_critical_leave();
    }
}
BENCHMARK(BM_HostCriticalPair);

void BM_MemoryLockedPerRecording(benchmark::State& state) {
    for (auto _ : state) {
        if (mlockall(MCL_CURRENT | MCL_FUTURE | MCL_ONFAULT) != 0) {
            state.SkipWithError("mlockall refused here (not root, small RLIMIT_MEMLOCK)");
            break;
        }
        munlockall();
    }
}
BENCHMARK(BM_MemoryLockedPerRecording);

}  // namespace
