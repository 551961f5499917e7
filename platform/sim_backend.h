#pragma once
// The simulated probe as a port backend. Its reads are the fast path of the
// bus: port_read and the acquisition's resolved readers inline them, so a
// capture loop on a simulated port pays for the scene and nothing else.
#include <cstdint>

#include "platform/clock.h"
#include "platform/port_backend.h"
#include "platform/port_range.h"
#include "platform/sim/scene.h"

namespace platform {

extern const PortBackend SIM_BACKEND;

// Which register of a simulated port is read: the input register of its kind
// (the scene's lines encoded into it), or another, idle, register.
enum class SimRegister : uint8_t {
    parallel_status,  // a parallel port's status register: lines in bits 3-6
    modem_status,     // a serial port's modem-status register: lines in bits 4-7
    single,           // a single raw address: lines in bits 0-3
    idle,             // any other register: what the bus keeps for it
};

inline SimRegister sim_register_of(PortKind kind, uint8_t offset) {
    if (kind == PortKind::parallel && offset == LPT_STATUS) return SimRegister::parallel_status;
    if (kind == PortKind::serial && offset == UART_MSR) return SimRegister::modem_status;
    if (kind == PortKind::single) return SimRegister::single;
    return SimRegister::idle;
}

inline machine_ns_t port_sample_time_ns() {
    if (clock_state.virtual_mode) return clock_state.now_ns.load(std::memory_order_relaxed);
    return machine_time_ns();
}

// How long a read of a simulated port lasts in real time. The scene alone
// answers in some 40 ns, so a recording of the simulated probe would hold 25
// times more samples a second than one of a real port, whose read on the ISA
// bus the program's timings are made for takes about a microsecond: its first
// screen would show no change of a 10 kHz bus. The machine sets
// PORT_READ_COST_NS when it starts a program; 0 (the default, which the
// benchmarks of the loops keep) reads as fast as the scene is computed.
// Virtual time charges every access anyway and ignores this.
struct SimBackendSettings {
    machine_ns_t real_read_cost_ns = 0;
};
extern SimBackendSettings sim_backend_settings;

// Waits in real time until the machine clock reaches `until_ns`, spinning:
// a microsecond is far below what a sleep can give.
void sim_spin_until(machine_ns_t until_ns);

// The value of one register of a simulated range at `at_ns`.
template <SimRegister Which>
inline uint8_t sim_register_at(const PortRange& range, uint8_t offset, machine_ns_t at_ns) {
    if constexpr (Which == SimRegister::idle) {
        (void)at_ns;
        return port_idle_register(range, offset);
    } else {
        (void)offset;
        const uint8_t lines = sim_scene_bits(range.scene, at_ns, range.latch[LPT_DATA]);
        if constexpr (Which == SimRegister::parallel_status)
            return parallel_status_from_lines(lines);
        if constexpr (Which == SimRegister::modem_status) return modem_status_from_lines(lines);
        return static_cast<uint8_t>(0xF0 | lines);
    }
}

// The value of one register of a simulated range, sampled now. The virtual
// access cost is the caller's to charge, after the read; in real time, with
// a read cost set, the read lasts that long: sampled at its start, as the
// virtual read is.
template <SimRegister Which>
inline uint8_t sim_register_read(const PortRange& range, uint8_t offset) {
    const machine_ns_t cost_ns = sim_backend_settings.real_read_cost_ns;
    if (cost_ns == 0 || clock_state.virtual_mode) [[likely]] {
        if constexpr (Which == SimRegister::idle) return port_idle_register(range, offset);
        return sim_register_at<Which>(range, offset, port_sample_time_ns());
    }
    const machine_ns_t start_ns = machine_time_ns();
    const uint8_t value = sim_register_at<Which>(range, offset, start_ns);
    sim_spin_until(start_ns + cost_ns);
    return value;
}

inline uint8_t sim_port_read(const PortRange& range, uint8_t offset) {
    switch (sim_register_of(range.port_kind, offset)) {
        case SimRegister::parallel_status:
            return sim_register_read<SimRegister::parallel_status>(range, offset);
        case SimRegister::modem_status:
            return sim_register_read<SimRegister::modem_status>(range, offset);
        case SimRegister::single:
            return sim_register_read<SimRegister::single>(range, offset);
        case SimRegister::idle:
            break;
    }
    return sim_register_read<SimRegister::idle>(range, offset);
}

}  // namespace platform
