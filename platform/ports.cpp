#include "platform/ports.h"

namespace platform {

PortsState ports_state;

uint8_t tty_modem_status(int) {
    return 0;
}
uint8_t port_idle_register(const PortRange&, uint8_t) {
    return 0xFF;
}
uint8_t port_device_read(PortRange&, uint8_t) {
    return 0xFF;
}
void port_device_write(PortRange&, uint8_t, uint8_t) {}
uint16_t port_span_for(PortKind, io_port_t) {
    return 8;
}
bool port_map_sim(io_port_t, PortKind, const std::string&, std::string& error) {
    error = "not ready";
    return false;
}
bool port_map_device(io_port_t, PortKind, const std::string&, bool, std::string& error) {
    error = "not ready";
    return false;
}
bool port_map_alias(io_port_t, io_port_t, std::string& error) {
    error = "not ready";
    return false;
}
bool port_open_raw(io_port_t, std::string& error) {
    error = "not ready";
    return false;
}
bool port_failed(io_port_t) {
    return false;
}
bool port_take_failure(std::string&) {
    return false;
}
void ports_shutdown() {
    ports_state.range_count = 0;
}

}  // namespace platform
