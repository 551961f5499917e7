#include "platform/host.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/clock.h"

namespace platform {

namespace {

// Above the ordinary real-time threads of a desktop (audio sits at 1-50
// typically, the kernel's own at 50), below the watchdogs at 99.
constexpr int CRITICAL_PRIORITY = 60;

// What host_critical_enter changed, to be undone by the matching leave.
struct HostCritical {
    int depth = 0;
    bool scheduling_changed = false;
    int saved_policy = SCHED_OTHER;
    sched_param saved_param{};
};
HostCritical host_critical;

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

int usable_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return CPU_COUNT(&set);
}

// Sets SCHED_FIFO for the calling thread: at `priority` when privileged, else
// at the most RLIMIT_RTPRIO grants, less `below`. False when neither is allowed.
bool set_realtime(int priority, int below) {
    const int lowest = sched_get_priority_min(SCHED_FIFO);
    sched_param wanted{};
    wanted.sched_priority = std::min(priority, sched_get_priority_max(SCHED_FIFO)) - below;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &wanted) == 0) return true;
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur < static_cast<rlim_t>(lowest + below) ||
        limit.rlim_cur >= static_cast<rlim_t>(wanted.sched_priority + below))
        return false;
    wanted.sched_priority = static_cast<int>(limit.rlim_cur) - below;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &wanted) == 0;
}

// Takes SCHED_FIFO for the calling thread: at our priority when privileged,
// else at the most RLIMIT_RTPRIO grants. False when neither is allowed.
bool take_realtime(int policy_before, const sched_param& param_before) {
    if (!set_realtime(CRITICAL_PRIORITY, 0)) return false;
    host_critical.saved_policy = policy_before;
    host_critical.saved_param = param_before;
    return true;
}

}  // namespace

bool maps_show_windows_host(const std::string& maps_text) {
    std::istringstream lines(maps_text);
    std::string line;
    while (std::getline(lines, line)) {
        // The path is the last field; only the file's own name counts, so a
        // folder that happens to be called "ntdll.so" elsewhere does not.
        const size_t slash = line.rfind('/');
        if (slash == std::string::npos) continue;
        std::string leaf = lower(line.substr(slash + 1));
        while (!leaf.empty() && (leaf.back() == ' ' || leaf.back() == '\r')) leaf.pop_back();
        if (leaf == "ntdll.so" || leaf == "ntdll.dll" || leaf == "ntdll.dll.so") return true;
    }
    return false;
}

bool windows_host_present() {
    // Asked before every measurement; the answer cannot change during a run.
    static const bool present = [] {
        std::ifstream maps("/proc/self/maps");
        if (!maps) return false;
        std::ostringstream text;
        text << maps.rdbuf();
        return maps_show_windows_host(text.str());
    }();
    return present;
}

// Locks the memory the process has mapped, once for its whole life: walking
// the mappings of every library costs about as much as a short recording,
// too much to pay on every one. Pages are locked as they are touched rather
// than all at once (faulting in the whole address space up front would cost
// more than a page fault saves), and what is mapped later is left alone, so
// no later allocation can fail on the lock limit. Refused (no root, a small
// RLIMIT_MEMLOCK): asked once, then left.
static void lock_memory_once() {
    static const bool asked = [] {
        mlockall(MCL_CURRENT | MCL_ONFAULT);
        return true;
    }();
    (void)asked;
}

void host_critical_enter() {
    if (host_critical.depth++ > 0) return;
    host_critical.scheduling_changed = false;
    // With a single CPU a spinning real-time thread would shut out the
    // hardware thread and with it the right button that ends the capture.
    int policy = SCHED_OTHER;
    sched_param param{};
    if (usable_cpus() > 1 && pthread_getschedparam(pthread_self(), &policy, &param) == 0 &&
        policy != SCHED_FIFO && policy != SCHED_RR)
        host_critical.scheduling_changed = take_realtime(policy, param);
    lock_memory_once();
}

void host_critical_helper() {
    if (usable_cpus() > 1) set_realtime(CRITICAL_PRIORITY, 1);
}

void host_critical_leave() {
    if (host_critical.depth == 0) return;
    if (--host_critical.depth > 0) return;
    if (host_critical.scheduling_changed)
        pthread_setschedparam(pthread_self(), host_critical.saved_policy,
                              &host_critical.saved_param);
    host_critical.scheduling_changed = false;
}

bool host_critical_active() {
    return host_critical.depth > 0;
}

void interrupts_disable() {
    timer_irq_mask();
}

void interrupts_enable() {
    timer_irq_unmask();
}

}  // namespace platform
