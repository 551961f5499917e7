#pragma once
// A small machine for the acquisition tests: virtual time, a simulated probe on
// one port, the settings at their defaults, a sample buffer of our own and a
// mouse callback of our own that counts the right-button presses, which is
// the recording's stop button. No screen: the acquisition draws nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "acquire/acquire.h"
#include "core/core_state.h"
#include "core/hardware_config.h"
#include "core/settings.h"
#include "platform/bios.h"
#include "platform/clock.h"
#include "platform/mouse.h"
#include "platform/ports.h"

namespace acquire_test {

constexpr platform::io_port_t LPT_BASE = 0x378;
constexpr platform::io_port_t COM_BASE = 0x3F8;
constexpr platform::io_port_t RAW_ADDRESS = 0x300;

// The tick handler the tests put in place of the kit's: it notes when each
// tick ran and presses the right button at the tick asked for.
struct TickLog {
    static constexpr int MAX_TICKS = 512;
    std::atomic<int> runs{0};
    std::atomic<int> press_at_run{0};  // 0: never
    platform::machine_ns_t run_ns[MAX_TICKS] = {};
};
inline TickLog tick_log;

inline void logging_tick() {
    const int run = tick_log.runs.fetch_add(1) + 1;
    if (run <= TickLog::MAX_TICKS) tick_log.run_ns[run - 1] = platform::machine_time_ns();
    if (run == tick_log.press_at_run.load()) {
        platform::mouse_hw_button(platform::MouseButton::right, true);
    }
}

// Right-button presses since the last clear, counted as the program's own
// mouse callback counts them.
inline std::atomic<uint16_t> right_press_count{0};

inline void count_right_presses(uint16_t events, platform::MouseStatus) {
    if (events & platform::MOUSE_EVENT_RIGHT_DOWN) right_press_count.fetch_add(1);
}

inline uint16_t right_presses() {
    return right_press_count.load();
}

// Set when a recording clears the count at its start.
inline std::atomic<bool> stop_cleared{false};

inline acquire::StopButton right_button() {
    return acquire::StopButton{[] { return right_press_count.load() != 0; },
                               [] {
                                   right_press_count.store(0);
                                   stop_cleared.store(true);
                               }};
}

inline void reset_tick_log(int press_at_run = 0) {
    tick_log.runs = 0;
    tick_log.press_at_run = press_at_run;
    for (auto& t : tick_log.run_ns) t = 0;
}

class AcquireTest : public ::testing::Test {
  protected:
    std::vector<uint8_t> buffer = std::vector<uint8_t>(core::SAMPLE_BUFFER_BYTES, 0xAA);

    void SetUp() override {
        platform::clock_init(true);
        platform::bios_reset();
        platform::mouse_hw_reset();
        right_press_count = 0;
        stop_cleared = false;
        platform::mouse_set_callback(platform::MOUSE_EVENT_RIGHT_DOWN, count_right_presses);
        core::settings_set_defaults();
        core::hardware_config_reset();
        acquire::acquire_reset();
        acquire::acquire_state.stop_button = right_button();
        core::core_state.sample_buffer = buffer.data();
        reset_tick_log();
        platform::timer_set_handler(logging_tick);
    }

    void TearDown() override {
        platform::timer_set_handler(nullptr);
        platform::mouse_hw_button(platform::MouseButton::right, false);
        platform::mouse_set_callback(0, nullptr);
        core::core_state.sample_buffer = nullptr;
        acquire::acquire_reset();
        platform::bios_reset();
    }

    // The probe on LPT1's status register, as "INPORT=LPT1" configures it.
    void use_lpt(const std::string& scene) {
        map(LPT_BASE, platform::PortKind::parallel, scene);
        set_input(LPT_BASE + core::LPT_STATUS_OFFSET, 'L', core::LPT_PORT_MASK,
                  core::LPT_PORT_SHIFT);
    }
    // On COM1's modem-status register ("INPORT=COM1").
    void use_com(const std::string& scene) {
        map(COM_BASE, platform::PortKind::serial, scene);
        set_input(COM_BASE + core::COM_MODEM_STATUS_OFFSET, 'C', core::COM_PORT_MASK,
                  core::COM_PORT_SHIFT);
    }
    // On a port given by its number ("INPORT=300"): lines in bits 0-3.
    void use_address(const std::string& scene) {
        map(RAW_ADDRESS, platform::PortKind::single, scene);
        set_input(RAW_ADDRESS, '3', 0xFF, 0);
    }

    static void map(platform::io_port_t base, platform::PortKind kind, const std::string& scene) {
        std::string error;
        ASSERT_TRUE(platform::port_map_sim(base, kind, scene, error)) << error;
    }
    static void set_input(platform::io_port_t port, uint8_t kind, uint8_t mask, uint8_t shift) {
        core::hardware_config.input_port = port;
        core::hardware_config.input_kind = kind;
        core::hardware_config.port_mask = mask;
        core::hardware_config.port_shift = shift;
        core::hardware_config.output_port = LPT_BASE;
    }

    // The channel letters as the view leaves them after a load of this mask.
    static void enable_channels(uint8_t mask) {
        core::settings.channel_mask = mask;
        acquire::unpack_channel_mask();
    }

    virtual void record() { acquire::record_samples(); }

    size_t count_equal(size_t from, size_t to, uint8_t value) const {
        size_t n = 0;
        for (size_t i = from; i < to; ++i) n += buffer[i] == value;
        return n;
    }
};

}  // namespace acquire_test
