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
#include "platform/sample_stream.h"
#include "platform/sim_backend.h"

namespace acquire {

enum class ReadPath : uint8_t {
    unmapped,         // no range covers the address: the floating bus
    sim_parallel,     // a simulated probe on a parallel port's status register
    sim_serial,       // a simulated probe on a serial port's modem-status register
    sim_single,       // a simulated probe on a single raw address: lines in bits 0-3
    sim_idle,         // another register of a simulated port
    device,           // a real device behind the platform's out-of-line read
    stream_parallel,  // a device that samples at its own clock, as an LPT's status register
    stream_serial,    // the same as a COM port's modem-status register
    stream_single,    // the same at a single raw address
};

struct SamplingPort {
    platform::io_port_t address = 0;
    platform::PortRange* range = nullptr;
    uint8_t offset = 0;
    ReadPath path = ReadPath::unmapped;
    // A device that samples at its own clock (platform/sample_stream.h).
    bool self_clocked() const { return range != nullptr && range->stream != nullptr; }
};

// Looks the address up once; valid until the bus map changes.
SamplingPort resolve_sampling_port(platform::io_port_t address);

// The readers. `can_fail` readers report a device that failed during use;
// their loops end there and keep what they captured before. A `paced`
// reader's device samples at its own clock: each read waits for the next
// sample, so the loops run no delay after it (the device's rate stands for
// the delay, acquire/stream_rate.h).
struct UnmappedReader {
    static constexpr bool can_fail = false;
    static constexpr bool paced = false;
    uint8_t operator()() const {
        platform::clock_charge(platform::PORT_READ_COST_NS);
        return 0xFF;
    }
    bool failed() const { return false; }
};

// A simulated probe's register, read the way the bus reads it (the sim
// backend's inline read), its kind fixed at compile time.
template <platform::SimRegister Which>
struct SimReader {
    static constexpr bool can_fail = false;
    static constexpr bool paced = false;
    const platform::PortRange* range;
    uint8_t offset;
    uint8_t operator()() const {
        const uint8_t value = platform::sim_register_read<Which>(*range, offset);
        platform::clock_charge(platform::PORT_READ_COST_NS);
        return value;
    }
    bool failed() const { return false; }
};

struct DeviceReader {
    static constexpr bool can_fail = true;
    static constexpr bool paced = false;
    platform::PortRange* range;
    uint8_t offset;
    uint8_t operator()() const {
        const uint8_t value = platform::port_device_read(*range, offset);
        platform::clock_charge(platform::PORT_READ_COST_NS);
        return value;
    }
    bool failed() const { return range->failed; }
};

// The next sample of a device that samples at its own clock, in the input
// register of the port kind it stands in for; machine time moves on by one
// of its sample periods (a port read's cost once the device has failed).
template <platform::SimRegister Which>
struct StreamReader {
    static constexpr bool can_fail = true;
    static constexpr bool paced = true;
    platform::PortRange* range;
    uint8_t operator()() const {
        const uint8_t lines = platform::stream_next_lines(*range);
        platform::stream_charge_read(*range);
        if constexpr (Which == platform::SimRegister::parallel_status)
            return platform::parallel_status_from_lines(lines);
        if constexpr (Which == platform::SimRegister::modem_status)
            return platform::modem_status_from_lines(lines);
        return static_cast<uint8_t>(0xF0 | lines);
    }
    bool failed() const { return range->failed; }
};

// The pause after a sample: the delay loop's passes, or nothing on a device
// that samples at its own clock.
template <class Reader>
inline void pause_after_sample(uint32_t passes) {
    if constexpr (!Reader::paced) platform::delay_loop(passes);
}

// Runs `body(reader)` with the reader of the port's path; returns its result.
template <class Body>
auto with_reader(const SamplingPort& port, Body&& body) {
    switch (port.path) {
        case ReadPath::sim_parallel:
            return body(SimReader<platform::SimRegister::parallel_status>{port.range, port.offset});
        case ReadPath::sim_serial:
            return body(SimReader<platform::SimRegister::modem_status>{port.range, port.offset});
        case ReadPath::sim_single:
            return body(SimReader<platform::SimRegister::single>{port.range, port.offset});
        case ReadPath::sim_idle:
            return body(SimReader<platform::SimRegister::idle>{port.range, port.offset});
        case ReadPath::device:
            return body(DeviceReader{port.range, port.offset});
        case ReadPath::stream_parallel:
            return body(StreamReader<platform::SimRegister::parallel_status>{port.range});
        case ReadPath::stream_serial:
            return body(StreamReader<platform::SimRegister::modem_status>{port.range});
        case ReadPath::stream_single:
            return body(StreamReader<platform::SimRegister::single>{port.range});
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
