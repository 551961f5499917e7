#include "platform/sim_backend.h"

namespace platform {

// The bus reads a simulated range inline (sim_port_read) and keeps its
// latches itself; these are for code that goes through the table.
const PortBackend SIM_BACKEND{
    "sim",
    [](PortRange& range, uint8_t offset) { return sim_port_read(range, offset); },
    [](PortRange&, uint8_t, uint8_t) {},
};

}  // namespace platform
