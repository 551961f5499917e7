#include "acquire/probe_power.h"

#include "platform/ports.h"
#include "shell/hardware_config.h"

namespace acquire {

void probe_power_on() {
    if (!shell::hardware_config.power_option) return;
    platform::port_write(static_cast<platform::io_port_t>(shell::hardware_config.input_port + 1),
                         PROBE_POWER_CONTROL);
}

}  // namespace acquire
