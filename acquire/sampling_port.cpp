/*
 * Turns an address into the ReadPath by which with_reader picks a reader. The backend of the range
 * decides first, then, for a device, whether it has a stream, and last the register that the
 * offset falls on.
 */
#include "acquire/sampling_port.h"

namespace acquire {

SamplingPort resolve_sampling_port(platform::io_port_t address) {
    SamplingPort port;
    port.address = address;
    port.range = platform::port_find_range(address, port.offset);
    // With no range the path keeps its default, unmapped, and reads give 0xFF.
    if (port.range == nullptr) return port;
    if (port.range->backend != &platform::SIM_BACKEND) {
        port.path = ReadPath::device;
        if (port.range->stream != nullptr) {
            // Only the input register streams; the others are the bus's.
            switch (platform::sim_register_of(port.range->port_kind, port.offset)) {
                case platform::SimRegister::parallel_status:
                    port.path = ReadPath::stream_parallel;
                    break;
                case platform::SimRegister::modem_status:
                    port.path = ReadPath::stream_serial;
                    break;
                case platform::SimRegister::single:
                    port.path = ReadPath::stream_single;
                    break;
                // The path stays device: DeviceReader is not paced, so the loops keep their delay
                // after each read.
                case platform::SimRegister::idle:
                    break;
            }
        }
        return port;
    }
    // Only SIM_BACKEND ranges get here; each register kind has its own SimReader instantiation.
    switch (platform::sim_register_of(port.range->port_kind, port.offset)) {
        case platform::SimRegister::parallel_status:
            port.path = ReadPath::sim_parallel;
            break;
        case platform::SimRegister::modem_status:
            port.path = ReadPath::sim_serial;
            break;
        case platform::SimRegister::single:
            port.path = ReadPath::sim_single;
            break;
        case platform::SimRegister::idle:
            port.path = ReadPath::sim_idle;
            break;
    }
    return port;
}

}  // namespace acquire
