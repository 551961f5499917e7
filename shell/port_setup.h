#pragma once
// Makes the configured ports usable before anything measures: a device that
// cannot be opened is a configuration error, reported before the screen opens.

namespace shell {

// Opens the input and the output port of the hardware configuration (a device
// behind a BIOS port, or a numeric address reached directly). 0 when both are
// usable; otherwise prints a message naming the port, the device and the
// reason on standard output and returns 1. Must run on the program thread:
// the permission to reach an I/O address is per thread.
int open_configured_ports();

}  // namespace shell
