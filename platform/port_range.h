#pragma once
// The address map of the I/O bus: ranges of port registers, each served by a
// backend (port_backend.h), and how the probe lines sit in the input register
// of each kind of port. ports.h is the bus on top of it.
#include <cstdint>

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

struct PortBackend;
struct SampleStream;

constexpr int MAX_PORT_RANGES = 16;
constexpr int PORT_NAME_CHARS = 96;

struct PortRange {
    io_port_t base = 0;
    uint16_t span = 0;  // registers covered: base .. base+span-1
    PortKind port_kind = PortKind::parallel;
    const PortBackend* backend = nullptr;  // null: a device path not opened yet
    int alias_of = -1;                     // >= 0: this address window shows that range's registers
    int fd = -1;                           // ppdev or tty, -1 while not yet opened
    bool opened = false;                   // device ready (always true for sim and raw)
    bool failed = false;                   // the device failed during use; reads give idle values
    uint8_t latch[8] = {};                 // last byte written to each register
    SimScene scene{};
    SampleStream* stream = nullptr;   // a device that samples at its own clock (sample_stream.h)
    char name[PORT_NAME_CHARS] = {};  // device path or "sim:..." for messages
};

struct PortsState {
    int range_count = 0;
    PortRange ranges[MAX_PORT_RANGES] = {};
    bool failure_pending = false;
    char failure_message[2 * PORT_NAME_CHARS + 64] = {};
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

// The register `offset` of a range as the bus keeps it when no device line
// answers for it: latched outputs read back, an idle UART's fixed registers.
uint8_t port_idle_register(const PortRange& range, uint8_t offset);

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

}  // namespace platform
