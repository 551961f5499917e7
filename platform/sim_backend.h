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

// The value of one register of a simulated range, sampled now. The access
// cost is the caller's to charge, after the read.
template <SimRegister Which>
inline uint8_t sim_register_read(const PortRange& range, uint8_t offset) {
    if constexpr (Which == SimRegister::idle) {
        return port_idle_register(range, offset);
    } else {
        const uint8_t lines =
            sim_scene_bits(range.scene, port_sample_time_ns(), range.latch[LPT_DATA]);
        if constexpr (Which == SimRegister::parallel_status)
            return parallel_status_from_lines(lines);
        if constexpr (Which == SimRegister::modem_status) return modem_status_from_lines(lines);
        return static_cast<uint8_t>(0xF0 | lines);
    }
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
