#pragma once
// Makes the configured input and output ports usable before anything
// measures: a device behind a BIOS port opened, a numeric address reached
// directly. Used by the analyser's start-up and by kvtool record.
#include <string>

namespace acquire {

// True when both ports are usable; otherwise false with `error` naming the
// port, the device and the reason ("input port 379h: /dev/parport0: ...").
// Must run on the thread that measures: the permission to reach an I/O
// address is per thread.
bool open_probe_ports(std::string& error);

}  // namespace acquire
