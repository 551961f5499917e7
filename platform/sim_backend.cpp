#include "platform/sim_backend.h"

namespace platform {

SimBackendSettings sim_backend_settings;

void sim_spin_until(machine_ns_t until_ns) {
    while (machine_time_ns() < until_ns) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
}

// The bus reads a simulated range inline (sim_port_read) and keeps its
// latches itself; these are for code that goes through the table.
const PortBackend SIM_BACKEND{
    "sim",
    [](PortRange& range, uint8_t offset) { return sim_port_read(range, offset); },
    [](PortRange&, uint8_t, uint8_t) {},
};

}  // namespace platform
