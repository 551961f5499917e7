#include "shell/port_setup.h"

#include <cstdio>
#include <string>

#include "core/hardware_config.h"
#include "platform/ports.h"

namespace shell {

namespace {

bool open_port(const char* role, core::io_port_t address) {
    std::string error;
    if (platform::port_open_raw(address, error)) return true;
    std::printf("Error open %s port %Xh: %s\n", role, address, error.c_str());
    return false;
}

}  // namespace

int open_configured_ports() {
    if (!open_port("input", core::hardware_config.input_port)) return 1;
    if (!open_port("output", core::hardware_config.output_port)) return 1;
    return 0;
}

}  // namespace shell
