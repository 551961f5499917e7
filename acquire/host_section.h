#pragma once
// The host the analyser runs on. Under a Windows host the program asks for a
// critical section around every time-critical measurement, so that the host
// does not switch away in the middle of it; elsewhere only the installation
// check is made.
#include <cstdint>

namespace acquire {

// 1 when a Windows host is present (the installation check), else 0.
uint8_t detect_windows_host();

// Start-up's look at the host: sets windows_host and, on Windows, the label
// "Win" that the Info box shows instead of "DOS".
void identify_host();

// Begin and end of the host's critical section, each after its own
// installation check; nothing else happens outside Windows.
void enter_host_critical();
void leave_host_critical();

}  // namespace acquire
