#pragma once
// The 8-bit I/O bus: an address map of port ranges (port_range.h), each
// served by a backend (port_backend.h), one file each:
//
//   sim_backend    a simulated probe (platform/sim/scene.h), read inline
//   ppdev_backend  a Linux parallel port (/dev/parportN): status, data, control
//   tty_backend    any Linux tty (/dev/ttyS0, /dev/ttyUSB0): modem-status lines
//   raw_backend    a numeric address reached with ioperm/inb (root only)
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
#include "platform/port_backend.h"
#include "platform/port_range.h"
#include "platform/sim_backend.h"

namespace platform {

// The path of ranges served by a device (not the simulator): an open device
// straight to its backend, the rest (opening at first use, a failed device's
// idle lines) out of line.
uint8_t port_device_read_unopened(PortRange& range, uint8_t offset);
inline uint8_t port_device_read(PortRange& range, uint8_t offset) {
    if (range.opened) [[likely]]
        return range.backend->read(range, offset);
    return port_device_read_unopened(range, offset);
}
void port_device_write(PortRange& range, uint8_t offset, uint8_t value);

inline uint8_t port_read(io_port_t address) {
    uint8_t value = 0xFF;
    uint8_t offset = 0;
    if (PortRange* range = port_find_range(address, offset)) {
        value = range->backend == &SIM_BACKEND ? sim_port_read(*range, offset)
                                               : port_device_read(*range, offset);
    }
    clock_charge(PORT_READ_COST_NS);
    return value;
}

inline void port_write(io_port_t address, uint8_t value) {
    uint8_t offset = 0;
    if (PortRange* range = port_find_range(address, offset)) {
        range->latch[offset & 7] = value;
        if (range->backend != &SIM_BACKEND) port_device_write(*range, offset, value);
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

// A port value as the LA_ variables give it: "sim:SCENE" for a simulated
// probe, "sigrok:DRIVER[:KEY=VALUE...]" for a logic analyser that libsigrok
// drives, else a device path.
bool port_value_is_sim(const std::string& value);
bool port_value_is_sigrok(const std::string& value);
// The form of a value's KEY=VALUE settings (a sigrok: name's, the one kind
// that has them), checked before anything is opened: each key is named once
// (in any case: the keys are read in lower case), since a second one would
// silently win over the first. False with the reason ("the key pattern is
// given twice"), without the value itself.
bool port_value_check(const std::string& value, std::string& error);
// Maps `value` at `base`: the scene of a "sim:" value or the device at a path
// (opened now).
bool port_map_value(io_port_t base, PortKind kind, const std::string& value, std::string& error);

// Makes `address` usable before the first measurement: a mapped device that
// waits for its first access is opened now; an address no range covers is
// opened raw with ioperm (root only: the caller gives up root once its ports
// are open, platform/privileges.h). Call it on the thread that will read the
// port: the kernel's I/O permission is per thread.
bool port_open_raw(io_port_t address, std::string& error);

// Devices that sample at their own clock (sample_stream.h): a logic analyser
// through libsigrok. Each read of the input register is the device's next
// sample; a measurement starts the device's acquisition at a rate and stops
// it when it ends. Each call with an address that has no such device does
// nothing (false, 0).
bool port_is_stream(io_port_t address);
// The supported rate nearest to `wanted_hz` (the higher one of two as near),
// never above port_stream_top_rate.
uint64_t port_stream_nearest_rate(io_port_t address, uint64_t wanted_hz);
// The highest rate the device supports that it can keep sending without a gap.
uint64_t port_stream_top_rate(io_port_t address);
// Whether the device can sample at exactly `rate_hz`; when not, `why` says
// so and names the rates nearest to it.
bool port_stream_supports(io_port_t address, uint64_t rate_hz, std::string& why);
// Starts the device's acquisition at `rate_hz` (a running one is stopped
// first): the next read is its first sample. `samples`: how many the
// measurement reads, when it knows (no trigger to wait for); the device may
// then end soon after them. 0: until stopped. False when it cannot start; the
// range has then failed and port_take_failure says why.
bool port_stream_start(io_port_t address, uint64_t rate_hz, uint64_t samples = 0);
// Stops the acquisition; what it sent and nobody read is dropped.
void port_stream_stop(io_port_t address);
// Drops what the device sent and nobody read yet: the next read is the
// newest sample. For the measurements that look at the input only now and
// then (the oscilloscope's bursts, the meter's gates).
void port_stream_discard(io_port_t address);
// The running acquisition's rate, 0 when none runs.
uint64_t port_stream_rate(io_port_t address);

// Failures during use (a USB adapter pulled out): the read gave an idle value.
bool port_failed(io_port_t address);
// True once per failure, with a message naming the device and the reason.
bool port_take_failure(std::string& message);

// Closes every device and leaves the map as it is: what switch-off does once
// the program thread is stopped (only system calls, no allocation).
void ports_close_devices();

// Opens again each device that failed in use (an adapter pulled out may be
// back): called as a measurement begins. One that still cannot be opened
// stays failed, with the reason pending for port_take_failure.
void ports_retry_failed_devices();
// Closes every device and empties the map.
void ports_shutdown();

}  // namespace platform
