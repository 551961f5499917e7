#pragma once
// Machine time, the 18.2 Hz timer tick and counted delay loops.
//
// Two modes. Real: machine time is the wall clock since start and a timer
// thread delivers the ticks. Virtual (LA_CLOCK=virtual): time moves only when
// the program works (each port access and each delay-loop iteration costs a
// fixed amount) or, while it waits for input, when the script sleeps; a tick
// fires inside whatever advance crosses its boundary, as an interrupt would.
#include <atomic>
#include <cstdint>

namespace platform {

using machine_ns_t = uint64_t;

// 1193182 Hz / 65536: the PC timer's default rate, 54925.4 us per tick.
constexpr uint64_t PIT_HZ = 1193182;
constexpr uint64_t PIT_DIVISOR = 65536;
// Start of tick n (1-based) in machine ns: n * 65536 * 1e9 / 1193182, rounded down.
// The product is formed in 128 bits: in 64 it would wrap after 4.3 hours.
constexpr machine_ns_t tick_time_ns(uint64_t n) {
    return static_cast<machine_ns_t>(static_cast<unsigned __int128>(n) * PIT_DIVISOR *
                                     1000000000ull / PIT_HZ);
}

// Costs of the program's own work in virtual mode.
constexpr machine_ns_t PORT_READ_COST_NS = 1000;  // about one ISA bus read
constexpr machine_ns_t PORT_WRITE_COST_NS = 1000;
constexpr machine_ns_t DELAY_ITERATION_COST_NS = 10;

// A tick handler runs asynchronously with respect to the program, like an
// interrupt handler: keep it short and touch only atomics. Handlers never run
// two at a time; one must not mask or unmask the tick itself.
using TickHandler = void (*)();

struct ClockState {
    bool virtual_mode = false;
    std::atomic<machine_ns_t> now_ns{0};  // virtual mode only
    std::atomic<machine_ns_t> next_tick_ns{tick_time_ns(1)};
    std::atomic<uint64_t> ticks{0};  // tick boundaries passed since start (deferred ones too)
    std::atomic<TickHandler> tick_handler{nullptr};
    // Virtual mode: where the program thread stops until the script lets it
    // go on (CLOCK_NO_HOLD: nowhere). See clock_hold_at.
    std::atomic<machine_ns_t> hold_ns{~machine_ns_t{0}};
};
constexpr machine_ns_t CLOCK_NO_HOLD = ~machine_ns_t{0};
extern ClockState clock_state;

// Sets the mode and resets time to 0; called once by the machine at start (and by tests).
void clock_init(bool virtual_mode);
void clock_shutdown();  // stops the real-mode timer thread

machine_ns_t machine_time_ns();
inline bool clock_is_virtual() {
    return clock_state.virtual_mode;
}

// The slow path of clock_charge: delivers every tick up to `now`, then stops
// the program thread when it reached the hold point.
void clock_deliver_ticks(machine_ns_t now);

// Charges `ns` of virtual time for work the program did. Free in real mode.
inline void clock_charge(machine_ns_t ns) {
    if (!clock_state.virtual_mode) return;
    machine_ns_t t = clock_state.now_ns.load(std::memory_order_relaxed) + ns;
    clock_state.now_ns.store(t, std::memory_order_relaxed);
    if (t >= clock_state.next_tick_ns.load(std::memory_order_relaxed) ||
        t >= clock_state.hold_ns.load(std::memory_order_relaxed))
        clock_deliver_ticks(t);
}

// The script's hold on a busy program in virtual time: the program thread
// (marked by clock_mark_program_thread) stops at the first piece of work that
// reaches `at`, so that what the script does next sees the machine exactly at
// that moment. Other threads never stop. A new hold or clock_release_hold lets
// the program go on.
void clock_mark_program_thread();
void clock_hold_at(machine_ns_t at);
void clock_release_hold();
// True while the program thread stands at the hold point.
bool clock_program_held();

// Advances virtual time to `target` (no-op when it already passed); in real
// mode sleeps until the wall clock reaches it.
void clock_advance_to(machine_ns_t target);

// The installable timer-tick handler (the INT 8 vector). Returns the previous one.
TickHandler timer_set_handler(TickHandler handler);
TickHandler timer_get_handler();

// Counted delay loop: `iterations` passes that really spin in real mode (no
// optimiser can drop them) and cost DELAY_ITERATION_COST_NS each in virtual mode.
void delay_loop(uint32_t iterations);

// Millisecond delay (DOS-style): advances or sleeps.
void delay_ms(uint32_t ms);

// One pass of a loop that waits for something a tick handler changes (the
// wait-for-tick idiom). Real mode: a CPU pause. Virtual mode: time moves on to
// the next tick boundary, so such a loop never spins with time standing still.
void clock_spin_wait();

// Masking of the timer interrupt (what "interrupts off" means here). Ticks that
// arrive while masked are counted and their handler runs, once per tick and in
// order, when the mask is lifted, on the thread that lifts it. Calls nest.
void timer_irq_mask();
void timer_irq_unmask();
bool timer_irq_masked();

}  // namespace platform
