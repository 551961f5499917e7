#include "acquire/host_section.h"

#include <cstring>

#include "acquire/acquire_state.h"
#include "platform/host.h"

namespace acquire {

uint8_t detect_windows_host() {
    return platform::windows_host_present() ? 1 : 0;
}

void identify_host() {
    acquire_state.windows_host = detect_windows_host() == 1;
    std::memcpy(acquire_state.host_label, acquire_state.windows_host ? "Win" : "DOS",
                HOST_LABEL_BYTES);
}

// On Linux the scheduler is always a host that can switch us away in the
// middle of a capture, so the section is asked for on every system; the
// platform takes real-time priority only where the system allows it.
void enter_host_critical() {
    platform::host_critical_enter();
}

void leave_host_critical() {
    platform::host_critical_leave();
}

}  // namespace acquire
