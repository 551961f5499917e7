#pragma once
// The host the analyser runs on. Every time-critical measurement runs inside
// the host's critical section, so that the host does not switch away in the
// middle of it: Linux's scheduler is such a host too, so the section is asked
// for on every system. Whether a Windows host is there only changes the label
// the Info box shows.
#include <cstdint>

namespace acquire {

// 1 when a Windows host is present (the installation check), else 0.
uint8_t detect_windows_host();

// Start-up's look at the host: sets windows_host and, on Windows, the label
// "Win" that the Info box shows instead of "DOS".
void identify_host();

// Begin and end of the host's critical section (real-time priority and
// locked memory where the system allows them, else nothing).
void enter_host_critical();
void leave_host_critical();

}  // namespace acquire
