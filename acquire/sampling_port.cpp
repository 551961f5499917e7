#include "acquire/sampling_port.h"

namespace acquire {

SamplingPort resolve_sampling_port(platform::io_port_t address) {
    SamplingPort port;
    port.address = address;
    port.range = platform::port_find_range(address, port.offset);
    if (port.range == nullptr) return port;
    if (port.range->device != platform::DeviceKind::sim) {
        port.path = ReadPath::device;
    } else if (port.range->port_kind == platform::PortKind::parallel &&
               port.offset == platform::LPT_STATUS) {
        port.path = ReadPath::sim_parallel;
    } else if (port.range->port_kind == platform::PortKind::serial &&
               port.offset == platform::UART_MSR) {
        port.path = ReadPath::sim_serial;
    } else if (port.range->port_kind == platform::PortKind::single) {
        port.path = ReadPath::sim_single;
    } else {
        port.path = ReadPath::sim_idle;
    }
    return port;
}

}  // namespace acquire
