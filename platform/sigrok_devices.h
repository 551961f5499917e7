#pragma once
// The logic analysers libsigrok finds on this machine, as sigrok-cli --scan
// finds them, for kvtool ports: each with the port name that reaches it.
#include <string>
#include <vector>

namespace platform {

struct FoundSigrokDevice {
    std::string name;         // "sigrok:fx2lafw:conn=1.7", "sigrok:demo"
    std::string description;  // vendor and model
    int logic_channels = 0;
    std::string advice;  // empty when this user may use it; else what to do
};

// Scans every driver of libsigrok (the demo device included); opens each
// device found once, to tell whether this user may use it. Empty, with the
// reason in `error`, when libsigrok cannot be loaded or started.
std::vector<FoundSigrokDevice> sigrok_find_devices(std::string& error);

}  // namespace platform
