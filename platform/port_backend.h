#pragma once
// One kind of device behind a range of the I/O bus. The bus (ports.cpp) keeps
// the address map, the register latches, the idle registers and the failure
// report; a backend only turns register reads and writes into its device's
// calls. A new kind of device is one new file with its backend and one line in
// the table of ports.cpp (or, for a device path, in DEVICE_PATH_BACKENDS).
#include <cstdint>
#include <string>

namespace platform {

struct PortRange;

struct PortBackend {
    const char* kind = "";  // "sim", "ppdev", "tty", "raw": for messages and tests
    // Register `offset` of a range this backend serves (an open device).
    uint8_t (*read)(PortRange& range, uint8_t offset) = nullptr;
    void (*write)(PortRange& range, uint8_t offset, uint8_t value) = nullptr;
    // Gives the device back; the range's fd is closed by the bus afterwards.
    void (*close)(PortRange& range) = [](PortRange&) {};
    // For a device reached by a path: takes the opened character device `fd`
    // when it is this backend's kind (false, with `error` empty, when it is
    // not; with `error` set when it is but cannot be used).
    bool (*adopt)(PortRange& range, int fd, std::string& error) = nullptr;
    // For a device reached by a name instead of a path ("sigrok:..."): finds
    // and opens the device the range's name gives.
    bool (*open_named)(PortRange& range, std::string& error) = nullptr;
    // Frees what the backend keeps for the range beyond the device (its
    // stream's ring); the range is forgotten afterwards.
    void (*release)(PortRange& range) = [](PortRange&) {};
};

// The backends. sim lives in sim_backend.h, since its reads are inline.
extern const PortBackend PPDEV_BACKEND;
extern const PortBackend TTY_BACKEND;
extern const PortBackend RAW_BACKEND;
extern const PortBackend SIGROK_BACKEND;  // a logic analyser through libsigrok

// The raw backend's permission for `address`: ioperm as root, else why not.
bool raw_port_permit(uint16_t address, std::string& error);

// A backend's report of a call that failed during use: from now on the range
// reads idle values and its writes go nowhere, and the program is told once
// (port_take_failure). `what` says what was being done.
void port_device_fail(PortRange& range, const char* what, int error_number);
// The same with the whole reason in words ("the device stopped streaming").
void port_device_fail_because(PortRange& range, const std::string& reason);

// An address as messages show it ("378h").
std::string port_hex_address(uint16_t address);

// The reason a device could not be opened, in words a user can act on.
std::string port_open_failure_reason(int error_number);
// The group that owns the device at `path` (lp, dialout), empty for root's or
// one that cannot be told.
std::string port_device_group(const std::string& path);
// The reason for a permission refused, naming the group that owns the device
// at `path` (lp, dialout) and how to join it.
std::string port_permission_advice(const std::string& path);

}  // namespace platform
