/*
 * Checks three ways the machine deals with its host: recognising Wine from the text of a memory
 * map, changing the calling thread's scheduling for a critical stretch, and holding tick handlers
 * back while interrupts are off. Enter and leave nest, as do disable and enable, and both pairs
 * are also given one closing call too many. The tick test drives the virtual clock by hand and
 * logs into a global vector, so it restarts the clock and clears the log before it installs its
 * handler.
 */
#include "platform/host.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <string>
#include <vector>

#include "platform/clock.h"

namespace {

using namespace platform;

TEST(WindowsHost, OnlyWinesOwnNtdllInTheMemoryMapCounts) {
    struct Case {
        const char* maps;
        bool windows;
    };
    // What decides is the last component of the path, in either letter case: NTDLL.DLL counts,
    // while a directory called ntdll.so does not.
    const Case cases[] = {
        {"", false},
        {"7f00-7f10 r-xp 00000000 08:01 123 /usr/lib/x86_64-linux-gnu/libc.so.6\n", false},
        {"7f00-7f10 r-xp 00000000 08:01 123 /usr/lib/wine/x86_64-unix/ntdll.so\n", true},
        {"7f00-7f10 r--p 00000000 08:01 9 /usr/lib/wine/x86_64-windows/NTDLL.DLL\n", true},
        {"7f00-7f10 r--p 00000000 08:01 9 /opt/wine/lib/wine/ntdll.dll.so\n", true},
        // Names that merely contain it, and anonymous maps, do not.
        {"7f00-7f10 r--p 00000000 08:01 9 /home/u/ntdll.so.backup\n", false},
        {"7f00-7f10 r--p 00000000 08:01 9 /home/u/ntdll.so/readme.txt\n", false},
        {"7f00-7f10 rw-p 00000000 00:00 0 [heap]\n", false},
    };
    for (const Case& c : cases) EXPECT_EQ(maps_show_windows_host(c.maps), c.windows) << c.maps;
    // This test binary is a plain Linux program.
    EXPECT_FALSE(windows_host_present());
}

TEST(HostCritical, LeaveRestoresTheSchedulingEnterFound) {
    int policy_before = -1;
    sched_param param_before{};
    ASSERT_EQ(pthread_getschedparam(pthread_self(), &policy_before, &param_before), 0);
    EXPECT_FALSE(host_critical_active());
    host_critical_enter();
    host_critical_enter();  // nested: the inner pair changes nothing
    EXPECT_TRUE(host_critical_active());
    int policy_inside = -1;
    sched_param param_inside{};
    ASSERT_EQ(pthread_getschedparam(pthread_self(), &policy_inside, &param_inside), 0);
    // Real-time when the system allowed it, else unchanged.
    EXPECT_TRUE(policy_inside == SCHED_FIFO || policy_inside == policy_before) << policy_inside;
    // One enter is still open after this, so the stretch stays active until the second leave.
    host_critical_leave();
    EXPECT_TRUE(host_critical_active());
    host_critical_leave();
    EXPECT_FALSE(host_critical_active());
    host_critical_leave();  // an extra leave is harmless
    int policy_after = -1;
    sched_param param_after{};
    ASSERT_EQ(pthread_getschedparam(pthread_self(), &policy_after, &param_after), 0);
    EXPECT_EQ(policy_after, policy_before);
    // Equal policies could still hide a changed priority, so both are compared.
    EXPECT_EQ(param_after.sched_priority, param_before.sched_priority);
}

std::vector<uint64_t> handler_runs;
// Logs the tick count at the time of the call, so the size gives the number of runs.
void record_tick() {
    handler_runs.push_back(clock_state.ticks.load());
}

TEST(InterruptsOff, TicksWaitAndRunInOrderWhenEnabledAgain) {
    clock_init(true);
    handler_runs.clear();
    timer_set_handler(record_tick);
    interrupts_disable();
    interrupts_disable();
    clock_advance_to(tick_time_ns(3));
    EXPECT_TRUE(handler_runs.empty());
    EXPECT_EQ(clock_state.ticks.load(), 3u);  // the timer itself did not stop
    interrupts_enable();
    EXPECT_TRUE(handler_runs.empty());  // still off: calls nest
    // Time stands exactly at tick 3, so this charge ends exactly on tick 4. One disable is still
    // open, so that tick joins the three waiting and the next enable delivers four.
    clock_charge(tick_time_ns(4) - machine_time_ns());
    interrupts_enable();
    EXPECT_EQ(handler_runs.size(), 4u);
    clock_advance_to(tick_time_ns(5));
    ASSERT_EQ(handler_runs.size(), 5u);
    EXPECT_EQ(handler_runs.back(), 5u);  // back to running inside the crossing access
    interrupts_enable();                 // unbalanced enable: no effect
    EXPECT_FALSE(timer_irq_masked());
    timer_set_handler(nullptr);
}

}  // namespace
