#pragma once
// The 8-bit I/O bus: an address map of port ranges, each backed by a device.
//
//   sim    a simulated probe (platform/sim/scene.h), evaluated inline
//   ppdev  a Linux parallel port (/dev/parportN): status, data, control
//   tty    any Linux tty (/dev/ttyS0, /dev/ttyUSB0): modem-status lines
//   raw    a numeric address reached with ioperm/inb (root only)
//
// A read of an address no range covers returns 0xFF, as a floating ISA bus
// does. In virtual time each access costs PORT_READ_COST_NS or
// PORT_WRITE_COST_NS; a simulated input is sampled at the start of the access,
// then the cost is charged (so a tick that the access crosses fires inside it).
//
// A device answers for the port kind it stands in for: a tty mapped as an LPT
// shows its four modem lines in status bits 3-6, a parport mapped as a COM
// port its status lines 3-6 in modem-status bits 4-7. Writes reach a parport's
// data and control registers and a tty's DTR and RTS (modem-control bits 0-1);
// data, control, line-control and scratch registers read back what was written.
//
// The program reads the ports from its own thread; the map is built before
// that thread starts (bios_init_from_environment) and changes only through
// port_open_raw on the program thread, so the read path takes no lock.
#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/sim/scene.h"

namespace platform {

using io_port_t = uint16_t;

// Register offsets of the two port kinds.
constexpr uint8_t LPT_DATA = 0;
constexpr uint8_t LPT_STATUS = 1;
constexpr uint8_t LPT_CONTROL = 2;
constexpr uint8_t UART_MCR = 4;  // modem control: bit 0 DTR, bit 1 RTS
constexpr uint8_t UART_LSR = 5;
constexpr uint8_t UART_MSR = 6;  // modem status: bits 4-7 CTS, DSR, RI, DCD

// Where the four probe lines sit in the input register of each kind.
constexpr uint8_t LPT_INPUT_SHIFT = 3;   // status bits 3-6
constexpr uint8_t UART_INPUT_SHIFT = 4;  // modem-status bits 4-7

enum class PortKind : uint8_t { parallel, serial, single };  // single: one raw address
enum class DeviceKind : uint8_t { sim, ppdev, tty, raw };

constexpr int MAX_PORT_RANGES = 16;
constexpr int PORT_NAME_CHARS = 96;

struct PortRange {
    io_port_t base = 0;
    uint16_t span = 0;  // registers covered: base .. base+span-1
    PortKind port_kind = PortKind::parallel;
    DeviceKind device = DeviceKind::sim;
    int alias_of = -1;      // >= 0: this address window shows that range's registers
    int fd = -1;            // ppdev or tty, -1 while not yet opened
    bool opened = false;    // device ready (always true for sim and raw)
    bool failed = false;    // the device failed during use; reads give idle values
    uint8_t latch[8] = {};  // last byte written to each register
    SimScene scene{};
    char name[PORT_NAME_CHARS] = {};  // device path or "sim:..." for messages
};

struct PortsState {
    int range_count = 0;
    PortRange ranges[MAX_PORT_RANGES] = {};
    bool failure_pending = false;
    char failure_message[2 * PORT_NAME_CHARS + 64] = {};
    bool raw_privileges_dropped = false;  // a raw port was opened and root given up for good
};
extern PortsState ports_state;

// The four probe lines in the input register of each port kind. Bits that
// carry no line read 1, as idle lines of a real port often do.
// Parallel status: the four lines in bits 3-6.
inline uint8_t parallel_status_from_lines(uint8_t lines) {
    return static_cast<uint8_t>(0x87 | ((lines & 0x0F) << LPT_INPUT_SHIFT));
}
// Modem status: the four lines in bits 4-7.
inline uint8_t modem_status_from_lines(uint8_t lines) {
    return static_cast<uint8_t>(0x0F | ((lines & 0x0F) << UART_INPUT_SHIFT));
}
// TIOCMGET bits -> modem-status register: CTS bit 4, DSR bit 5, RI bit 6, DCD
// bit 7. The delta bits 0-3 read 0: the kernel does not hand them out.
uint8_t tty_modem_status(int tiocm_bits);

// The register `offset` of a range that is not the sampled input, and the
// out-of-line path of device-backed ranges.
uint8_t port_idle_register(const PortRange& range, uint8_t offset);
uint8_t port_device_read(PortRange& range, uint8_t offset);
void port_device_write(PortRange& range, uint8_t offset, uint8_t value);

// The range covering `address` (an alias resolved to its target) and the
// register offset inside it; nullptr for an address nothing covers.
inline PortRange* port_find_range(io_port_t address, uint8_t& offset) {
    for (int i = 0; i < ports_state.range_count; ++i) {
        PortRange& range = ports_state.ranges[i];
        const uint16_t delta = static_cast<uint16_t>(address - range.base);
        if (delta < range.span) {
            offset = static_cast<uint8_t>(delta);
            return range.alias_of >= 0 ? &ports_state.ranges[range.alias_of] : &range;
        }
    }
    return nullptr;
}

inline machine_ns_t port_sample_time_ns() {
    if (clock_state.virtual_mode) return clock_state.now_ns.load(std::memory_order_relaxed);
    return machine_time_ns();
}

inline uint8_t port_read(io_port_t address) {
    uint8_t value = 0xFF;
    uint8_t offset = 0;
    if (PortRange* range = port_find_range(address, offset)) {
        if (range->device == DeviceKind::sim) {
            if (range->port_kind == PortKind::parallel && offset == LPT_STATUS) {
                value = parallel_status_from_lines(
                    sim_scene_bits(range->scene, port_sample_time_ns(), range->latch[0]));
            } else if (range->port_kind == PortKind::serial && offset == UART_MSR) {
                value = modem_status_from_lines(
                    sim_scene_bits(range->scene, port_sample_time_ns(), range->latch[0]));
            } else if (range->port_kind == PortKind::single) {
                value = static_cast<uint8_t>(
                    0xF0 | sim_scene_bits(range->scene, port_sample_time_ns(), range->latch[0]));
            } else {
                value = port_idle_register(*range, offset);
            }
        } else {
            value = port_device_read(*range, offset);
        }
    }
    clock_charge(PORT_READ_COST_NS);
    return value;
}

inline void port_write(io_port_t address, uint8_t value) {
    uint8_t offset = 0;
    if (PortRange* range = port_find_range(address, offset)) {
        range->latch[offset & 7] = value;
        if (range->device != DeviceKind::sim) port_device_write(*range, offset, value);
    }
    clock_charge(PORT_WRITE_COST_NS);
}

// Map building (used by bios.cpp and tests). Each returns false with a message
// naming the device and the reason. `span` is 8 for a standard LPT or COM
// base, 4 for an LPT at ...Ch (3BCh, 2BCh).
uint16_t port_span_for(PortKind kind, io_port_t base);
bool port_map_sim(io_port_t base, PortKind kind, const std::string& scene_text, std::string& error);
// open_now false: the device is opened at its first access (the ports found
// on the system are not all touched at start, one of them may be a console).
bool port_map_device(io_port_t base, PortKind kind, const std::string& path, bool open_now,
                     std::string& error);
// Adds a second address for an already mapped range (same device).
bool port_map_alias(io_port_t alias_base, io_port_t mapped_base, std::string& error);

// Makes `address` usable before the first measurement: a mapped device that
// waits for its first access is opened now; an address no range covers is
// opened raw with ioperm (root only; afterwards the process drops to the
// invoking user when it was started through sudo or set-uid). Call it on the
// thread that will read the port: the kernel's I/O permission is per thread.
bool port_open_raw(io_port_t address, std::string& error);

// Failures during use (a USB adapter pulled out): the read gave an idle value.
bool port_failed(io_port_t address);
// True once per failure, with a message naming the device and the reason.
bool port_take_failure(std::string& message);

// Closes every device and empties the map.
void ports_shutdown();

}  // namespace platform
