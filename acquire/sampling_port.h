#pragma once
// The sampling port with its address already resolved. An acquisition reads
// one register tens of thousands of times; looking its range up on the bus for
// every read would cost more than the read of a simulated probe itself. The
// range is found once at the start, and each kind of range gets its own small
// reader, so the capture loops are instantiated per reader and keep nothing
// per sample but the read itself.
//
// A read here is the same as platform::port_read of the address: the same
// value, sampled at the same machine time, at the same cost.
#include <cstdint>

#include "platform/clock.h"
#include "platform/ports.h"
#include "platform/sim/scene.h"

namespace acquire {

enum class ReadPath : uint8_t {
    unmapped,      // no range covers the address: the floating bus
    sim_parallel,  // a simulated probe on a parallel port's status register
    sim_serial,    // a simulated probe on a serial port's modem-status register
    sim_single,    // a simulated probe on a single raw address: lines in bits 0-3
    sim_idle,      // another register of a simulated port
    device,        // a real device behind the platform's out-of-line read
};

struct SamplingPort {
    platform::io_port_t address = 0;
    platform::PortRange* range = nullptr;
    uint8_t offset = 0;
    ReadPath path = ReadPath::unmapped;
};

// Looks the address up once; valid until the bus map changes.
SamplingPort resolve_sampling_port(platform::io_port_t address);

// The readers. `can_fail` readers report a device that failed during use;
// their loops end there and keep what they captured before.
struct UnmappedReader {
    static constexpr bool can_fail = false;
    uint8_t operator()() const {
        platform::clock_charge(platform::PORT_READ_COST_NS);
        return 0xFF;
    }
    bool failed() const { return false; }
};

struct SimParallelReader {
    static constexpr bool can_fail = false;
    const platform::PortRange* range;
    uint8_t operator()() const {
        const uint8_t value = platform::parallel_status_from_lines(platform::sim_scene_bits(
            range->scene, platform::port_sample_time_ns(), range->latch[platform::LPT_DATA]));
        platform::clock_charge(platform::PORT_READ_COST_NS);
        return value;
    }
    bool failed() const { return false; }
};

struct SimSerialReader {
    static constexpr bool can_fail = false;
    const platform::PortRange* range;
    uint8_t operator()() const {
        const uint8_t value = platform::modem_status_from_lines(platform::sim_scene_bits(
            range->scene, platform::port_sample_time_ns(), range->latch[platform::LPT_DATA]));
        platform::clock_charge(platform::PORT_READ_COST_NS);
        return value;
    }
    bool failed() const { return false; }
};

struct SimSingleReader {
    static constexpr bool can_fail = false;
    const platform::PortRange* range;
    uint8_t operator()() const {
        const uint8_t value = static_cast<uint8_t>(
            0xF0 | platform::sim_scene_bits(range->scene, platform::port_sample_time_ns(),
                                            range->latch[platform::LPT_DATA]));
        platform::clock_charge(platform::PORT_READ_COST_NS);
        return value;
    }
    bool failed() const { return false; }
};

struct SimIdleReader {
    static constexpr bool can_fail = false;
    const platform::PortRange* range;
    uint8_t offset;
    uint8_t operator()() const {
        const uint8_t value = platform::port_idle_register(*range, offset);
        platform::clock_charge(platform::PORT_READ_COST_NS);
        return value;
    }
    bool failed() const { return false; }
};

struct DeviceReader {
    static constexpr bool can_fail = true;
    platform::PortRange* range;
    uint8_t offset;
    uint8_t operator()() const {
        const uint8_t value = platform::port_device_read(*range, offset);
        platform::clock_charge(platform::PORT_READ_COST_NS);
        return value;
    }
    bool failed() const { return range->failed; }
};

// Runs `body(reader)` with the reader of the port's path; returns its result.
template <class Body>
auto with_reader(const SamplingPort& port, Body&& body) {
    switch (port.path) {
        case ReadPath::sim_parallel:
            return body(SimParallelReader{port.range});
        case ReadPath::sim_serial:
            return body(SimSerialReader{port.range});
        case ReadPath::sim_single:
            return body(SimSingleReader{port.range});
        case ReadPath::sim_idle:
            return body(SimIdleReader{port.range, port.offset});
        case ReadPath::device:
            return body(DeviceReader{port.range, port.offset});
        case ReadPath::unmapped:
            break;
    }
    return body(UnmappedReader{});
}

// One read through the resolved path (for code that reads only now and then).
inline uint8_t sampling_port_read(const SamplingPort& port) {
    return with_reader(port, [](auto read) { return read(); });
}

}  // namespace acquire
