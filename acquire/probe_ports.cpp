/*
 * Opens the input port, then the output port, stopping at the first failure, whose message joins
 * the port's role, its hex address and the platform's reason.
 */
#include "acquire/probe_ports.h"

#include "core/hardware_config.h"
#include "platform/port_backend.h"
#include "platform/ports.h"

namespace acquire {

namespace {

bool open_port(const char* role, core::io_port_t address, std::string& error) {
    std::string reason;
    // On success `error` keeps whatever the caller had in it.
    if (platform::port_open_raw(address, reason)) return true;
    error = std::string(role) + " port " + platform::port_hex_address(address) + ": " + reason;
    return false;
}

}  // namespace

bool open_probe_ports(std::string& error) {
    return open_port("input", core::hardware_config.input_port, error) &&
           open_port("output", core::hardware_config.output_port, error);
}

}  // namespace acquire
