#include "platform/host.h"

namespace platform {

bool windows_host_present() {
    return false;
}
bool maps_show_windows_host(const std::string&) {
    return false;
}
void host_critical_enter() {}
void host_critical_leave() {}
bool host_critical_active() {
    return false;
}
void interrupts_disable() {}
void interrupts_enable() {}

}  // namespace platform
