#include "platform/clock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform {

ClockState clock_state;

namespace {

using steady = std::chrono::steady_clock;

struct RealTimer {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable stop_signal;
    bool stop = false;
    steady::time_point start{};
};
RealTimer* real_timer = nullptr;  // owned; created by clock_init in real mode
// The real-mode epoch, kept apart from the timer so that reading the time
// never touches an object clock_init may be replacing.
std::atomic<steady::rep> real_start_ticks{0};

// Serialises the tick handler (the timer thread, the thread that advances
// virtual time and the one that unmasks may all deliver) and guards the mask.
struct TickGate {
    std::mutex mutex;
    int mask_depth = 0;
    uint64_t deferred = 0;
    bool in_handler = false;
};
TickGate tick_gate;

// Runs the handler, then every tick that came in meanwhile, one after the
// other, as the interrupt controller holds a tick back until the handler
// is done. The handler runs without the gate's lock: it may itself charge
// machine time (read a port) and so cross the next tick boundary.
void run_handlers(std::unique_lock<std::mutex>& lock) {
    tick_gate.in_handler = true;
    do {
        lock.unlock();
        if (TickHandler h = clock_state.tick_handler.load(std::memory_order_acquire)) h();
        lock.lock();
        if (tick_gate.deferred == 0 || tick_gate.mask_depth > 0) break;
        --tick_gate.deferred;
    } while (true);
    tick_gate.in_handler = false;
}

// One tick boundary passed: run the handler now, or keep the tick for later.
void tick_arrived() {
    clock_state.ticks.fetch_add(1, std::memory_order_relaxed);
    std::unique_lock lock(tick_gate.mutex);
    if (tick_gate.mask_depth > 0 || tick_gate.in_handler) {
        ++tick_gate.deferred;
        return;
    }
    run_handlers(lock);
}

void real_timer_loop(RealTimer* timer) {
    uint64_t n = 1;
    std::unique_lock lock(timer->mutex);
    while (!timer->stop) {
        auto due = timer->start + std::chrono::nanoseconds(tick_time_ns(n));
        if (timer->stop_signal.wait_until(lock, due, [&] { return timer->stop; })) break;
        lock.unlock();
        clock_state.next_tick_ns.store(tick_time_ns(n + 1), std::memory_order_relaxed);
        tick_arrived();
        ++n;
        lock.lock();
    }
}

}  // namespace

void clock_shutdown() {
    if (!real_timer) return;
    {
        std::lock_guard lock(real_timer->mutex);
        real_timer->stop = true;
    }
    real_timer->stop_signal.notify_all();
    if (real_timer->thread.joinable()) real_timer->thread.join();
    delete real_timer;
    real_timer = nullptr;
}

void clock_init(bool virtual_mode) {
    clock_shutdown();
    clock_state.virtual_mode = virtual_mode;
    clock_state.now_ns.store(0);
    clock_state.next_tick_ns.store(tick_time_ns(1));
    clock_state.ticks.store(0);
    clock_state.hold_ns.store(CLOCK_NO_HOLD);
    {
        std::lock_guard lock(tick_gate.mutex);
        tick_gate.mask_depth = 0;
        tick_gate.deferred = 0;
    }
    const steady::time_point start = steady::now();
    real_start_ticks.store(start.time_since_epoch().count(), std::memory_order_relaxed);
    if (!virtual_mode) {
        real_timer = new RealTimer;
        real_timer->start = start;
        real_timer->thread = std::thread(real_timer_loop, real_timer);
    }
}

machine_ns_t machine_time_ns() {
    if (clock_state.virtual_mode) return clock_state.now_ns.load(std::memory_order_relaxed);
    const steady::time_point start{
        steady::duration(real_start_ticks.load(std::memory_order_relaxed))};
    return static_cast<machine_ns_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(steady::now() - start).count());
}

namespace {

struct HoldGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
};
HoldGate hold_gate;
thread_local bool on_program_thread = false;

// Stops the program thread while the hold point lies at or before `now`.
void hold_if_due(machine_ns_t now) {
    if (!on_program_thread || now < clock_state.hold_ns.load(std::memory_order_acquire)) return;
    std::unique_lock lock(hold_gate.mutex);
    while (now >= clock_state.hold_ns.load(std::memory_order_acquire)) {
        hold_gate.held = true;
        hold_gate.changed.notify_all();
        hold_gate.changed.wait(lock);
    }
    hold_gate.held = false;
}

}  // namespace

void clock_mark_program_thread() {
    on_program_thread = true;
}

void clock_hold_at(machine_ns_t at) {
    std::lock_guard lock(hold_gate.mutex);
    clock_state.hold_ns.store(at, std::memory_order_release);
    hold_gate.changed.notify_all();
}

void clock_release_hold() {
    clock_hold_at(CLOCK_NO_HOLD);
}

bool clock_program_held() {
    std::lock_guard lock(hold_gate.mutex);
    return hold_gate.held;
}

void clock_deliver_ticks(machine_ns_t now) {
    // next_tick_ns moves before the handler runs, so a handler that itself
    // charges time (a port read) cannot deliver the same tick twice.
    machine_ns_t next = clock_state.next_tick_ns.load(std::memory_order_relaxed);
    while (now >= next) {
        const uint64_t n = clock_state.ticks.load(std::memory_order_relaxed) + 1;
        next = tick_time_ns(n + 1);
        clock_state.next_tick_ns.store(next, std::memory_order_relaxed);
        tick_arrived();
    }
    hold_if_due(now);
}

void clock_advance_to(machine_ns_t target) {
    if (clock_state.virtual_mode) {
        for (;;) {
            const machine_ns_t now = clock_state.now_ns.load(std::memory_order_relaxed);
            if (target <= now) return;
            // A wait of the program that crosses the hold point stops at it.
            const machine_ns_t hold = clock_state.hold_ns.load(std::memory_order_acquire);
            const machine_ns_t step =
                on_program_thread && hold > now && hold < target ? hold : target;
            clock_state.now_ns.store(step, std::memory_order_relaxed);
            if (step >= clock_state.next_tick_ns.load(std::memory_order_relaxed) ||
                step >= clock_state.hold_ns.load(std::memory_order_relaxed))
                clock_deliver_ticks(step);
            if (step == target) return;
        }
    }
    machine_ns_t now = machine_time_ns();
    if (target > now) std::this_thread::sleep_for(std::chrono::nanoseconds(target - now));
}

TickHandler timer_set_handler(TickHandler handler) {
    return clock_state.tick_handler.exchange(handler, std::memory_order_acq_rel);
}

TickHandler timer_get_handler() {
    return clock_state.tick_handler.load(std::memory_order_acquire);
}

void delay_loop(uint32_t iterations) {
    if (clock_state.virtual_mode) {
        clock_charge(static_cast<machine_ns_t>(iterations) * DELAY_ITERATION_COST_NS);
        return;
    }
    for (uint32_t i = 0; i < iterations; ++i) {
        // An empty asm with a memory clobber: the compiler must keep every pass.
        asm volatile("" ::: "memory");
    }
}

void delay_ms(uint32_t ms) {
    clock_advance_to(machine_time_ns() + static_cast<machine_ns_t>(ms) * 1000000ull);
}

void clock_spin_wait() {
    if (clock_state.virtual_mode) {
        clock_advance_to(clock_state.next_tick_ns.load(std::memory_order_relaxed));
        return;
    }
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

void timer_irq_mask() {
    std::lock_guard lock(tick_gate.mutex);
    ++tick_gate.mask_depth;
}

void timer_irq_unmask() {
    std::unique_lock lock(tick_gate.mutex);
    if (tick_gate.mask_depth == 0) return;  // unbalanced: nothing was masked
    if (--tick_gate.mask_depth > 0) return;
    if (tick_gate.deferred == 0 || tick_gate.in_handler) return;
    --tick_gate.deferred;
    run_handlers(lock);
}

bool timer_irq_masked() {
    std::lock_guard lock(tick_gate.mutex);
    return tick_gate.mask_depth > 0;
}

}  // namespace platform
