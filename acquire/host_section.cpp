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

void enter_host_critical() {
    if (detect_windows_host() == 1) platform::host_critical_enter();
}

void leave_host_critical() {
    if (detect_windows_host() == 1) platform::host_critical_leave();
}

}  // namespace acquire
