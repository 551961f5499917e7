#pragma once
// Makes the configured ports usable before anything measures: a device that
// cannot be opened is a configuration error, reported before the screen opens.
// A capture named on the command line opens without them: the program then
// runs as a viewer, and what needs the probe says that its port is not there.
#include <cstdio>

namespace shell {

// Opens the input and the output port of the hardware configuration (a device
// behind a BIOS port, or a numeric address reached directly). 0 when both are
// usable; otherwise prints a message naming the port, the device and the
// reason on `messages` (standard output at a start that ends on it) and
// returns 1. Must run on the program thread: the permission to reach an I/O
// address is per thread.
int open_configured_ports(std::FILE* messages = stdout);

// A port variable without its "LA_" ("LPT1=sigrok:demo kalvero") would be
// passed over without a word: standard error names the variable to use.
void note_unread_port_variables();

// Goes on without the ports: none is defined or open, the settings lie where
// the configuration found would keep them, and standard error says what
// cannot be done.
void start_without_probe();

// Whether the probe's port is there for a command that reads or drives it;
// when the program runs as a viewer it says "Port not found" in the error box
// and answers false.
bool probe_at_hand();

}  // namespace shell
