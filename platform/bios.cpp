#include "platform/bios.h"

namespace platform {

BiosPortTable bios_port_table;

io_port_t bios_lpt_base(int n) {
    return n >= 1 && n <= 4 ? bios_port_table.lpt[n - 1] : 0;
}
io_port_t bios_com_base(int n) {
    return n >= 1 && n <= 4 ? bios_port_table.com[n - 1] : 0;
}
bool bios_init_from_environment(std::string&) {
    return true;
}
LinuxPortScan bios_scan_linux(const std::string&, const std::string&) {
    return {};
}
void bios_reset() {
    bios_port_table = {};
    ports_shutdown();
}

}  // namespace platform
