/*
 * Turns a successful opening of the probe ports into 0, a failure into a printed line and 1.
 */
#include "shell/port_setup.h"

#include <cstdio>
#include <string>

#include "acquire/probe_ports.h"

namespace shell {

int open_configured_ports() {
    std::string error;
    if (acquire::open_probe_ports(error)) return 0;
    std::printf("Error open %s\n", error.c_str());
    return 1;
}

}  // namespace shell
