/*
 * Overwrites the whole control register, without reading it first, when power_option is set.
 */
#include "acquire/probe_power.h"

#include "core/hardware_config.h"
#include "platform/ports.h"

namespace acquire {

void probe_power_on() {
    if (!core::hardware_config.power_option) return;
    // Input 379h gives 37Ah.
    platform::port_write(static_cast<platform::io_port_t>(core::hardware_config.input_port + 1),
                         PROBE_POWER_CONTROL);
}

}  // namespace acquire
