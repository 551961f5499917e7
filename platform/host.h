#pragma once
// The host the program runs on, and the two things a measurement asks of it:
// not to be switched away from, and no interrupts in the fast capture loops.
#include <string>

namespace platform {

// True only when the process really runs under Wine (or a Winelib build): its
// own memory map shows Wine's ntdll. Environment variables are not trusted,
// a user's shell may carry WINEPREFIX without any Wine in the process.
bool windows_host_present();
// The test behind it, on the text of /proc/self/maps.
bool maps_show_windows_host(const std::string& maps_text);

// Around a time-critical measurement: the calling thread gets SCHED_FIFO and,
// at the first measurement, the memory mapped then is locked for the rest of
// the run, when the system allows it (root or CAP_SYS_NICE / RLIMIT_RTPRIO
// and RLIMIT_MEMLOCK), else nothing happens.
// Real-time priority is taken only on a machine with more than one CPU, so a
// capture loop that spins can never starve the thread that delivers the mouse
// button which ends it. Leave restores the scheduling enter found. Calls nest.
void host_critical_enter();
void host_critical_leave();
bool host_critical_active();  // for tests: inside enter/leave

// For a thread that serves a measurement running on another thread (the
// writer of a long recording): SCHED_FIFO one step below the measurement's,
// under the same conditions as host_critical_enter. Its thread sleeps most of
// the time; when it wakes it must find a CPU at once, and an ordinary thread
// may wait behind the measurement's spinning one, on the CPU it was started
// on, for as long as the measurement lasts. The calling thread keeps it
// until it ends.
void host_critical_helper();

// "Interrupts off" for the capture loops: the timer-tick handler is deferred.
// Every tick that arrives while they are off runs, in order, when they are
// enabled again (a PC would keep one pending IRQ 0; we keep the count so no
// tick-based time is lost). Calls nest.
void interrupts_disable();
void interrupts_enable();

}  // namespace platform
