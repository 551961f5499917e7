#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

std::atomic<int> ticks_seen{0};
void count_tick() {
    ticks_seen.fetch_add(1);
}

TEST(VirtualClock, TickFiresInsideTheChargeThatCrossesItsBoundary) {
    platform::clock_init(true);
    ticks_seen = 0;
    platform::timer_set_handler(count_tick);
    const auto first = platform::tick_time_ns(1);
    platform::clock_charge(first - 1);
    EXPECT_EQ(ticks_seen.load(), 0);
    platform::clock_charge(1);
    EXPECT_EQ(ticks_seen.load(), 1);
    // A long delay crosses several boundaries, each fires once.
    platform::clock_advance_to(platform::tick_time_ns(5));
    EXPECT_EQ(ticks_seen.load(), 5);
    platform::timer_set_handler(nullptr);
}

TEST(VirtualClock, DelayLoopCostsItsIterations) {
    platform::clock_init(true);
    platform::delay_loop(1000);
    EXPECT_EQ(platform::machine_time_ns(), 1000 * platform::DELAY_ITERATION_COST_NS);
    platform::delay_ms(3);
    EXPECT_EQ(platform::machine_time_ns(), 10000u + 3000000u);
}

TEST(TickTime, MatchesThePitRate) {
    // 65536 / 1193182 s = 54.9254 ms
    EXPECT_EQ(platform::tick_time_ns(1), 54925401u);
    // Still exact after days of machine time (a day is 1.57 million ticks).
    EXPECT_EQ(platform::tick_time_ns(1000000), 54925401154224u);
    EXPECT_EQ(platform::tick_time_ns(100000000), 5492540115422458u);  // 63 days
}

}  // namespace

namespace {

std::atomic<uint8_t> countdown{0};
void decrement() {
    countdown.fetch_sub(1);
}

TEST(VirtualClock, SpinWaitMovesTimeToTheNextTick) {
    platform::clock_init(true);
    platform::timer_set_handler(decrement);
    platform::clock_charge(123);
    const uint8_t seen = countdown.load();
    int passes = 0;
    while (countdown.load() == seen) {
        platform::clock_spin_wait();
        ++passes;
    }
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(platform::machine_time_ns(), platform::tick_time_ns(1));
    platform::clock_spin_wait();
    EXPECT_EQ(platform::machine_time_ns(), platform::tick_time_ns(2));
    platform::timer_set_handler(nullptr);
}

TEST(VirtualClock, ATickHandlerIsReplacedAndRestored) {
    platform::clock_init(true);
    EXPECT_EQ(platform::timer_set_handler(decrement), nullptr);
    EXPECT_EQ(platform::timer_get_handler(), decrement);
    EXPECT_EQ(platform::timer_set_handler(nullptr), decrement);
    const uint8_t before = countdown.load();
    platform::clock_advance_to(platform::tick_time_ns(2));
    EXPECT_EQ(countdown.load(), before);  // no handler, no effect
    EXPECT_EQ(platform::clock_state.ticks.load(), 2u);
}

TEST(RealClock, WorkCostsNoVirtualTime) {
    platform::clock_init(false);
    platform::delay_loop(100000);
    platform::clock_charge(1000000000);
    EXPECT_EQ(platform::clock_state.now_ns.load(), 0u);  // the wall clock is the only time
    platform::clock_init(true);                          // stops the timer thread
}

}  // namespace

namespace {

std::atomic<int> real_ticks{0};
void count_real_tick() {
    real_ticks.fetch_add(1);
}

// Waits (on the wall clock, with a generous limit) until `done` holds.
template <typename Done>
bool wait_until(Done done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(RealClock, TheTimerThreadDeliversTicksAtTheirTimes) {
    real_ticks = 0;
    platform::clock_init(false);
    platform::timer_set_handler(count_real_tick);
    ASSERT_TRUE(wait_until([] { return real_ticks.load() >= 2; }));
    EXPECT_GE(platform::machine_time_ns(), platform::tick_time_ns(2));
    platform::timer_set_handler(nullptr);
    platform::clock_init(true);
}

TEST(RealClock, MaskedTicksRunOnTheUnmaskingThread) {
    real_ticks = 0;
    platform::clock_init(false);
    platform::timer_set_handler(count_real_tick);
    platform::timer_irq_mask();
    ASSERT_TRUE(wait_until([] { return platform::clock_state.ticks.load() >= 2; }));
    EXPECT_EQ(real_ticks.load(), 0);
    // Stop the timer first so that the count cannot move under the check.
    platform::clock_shutdown();
    const uint64_t passed = platform::clock_state.ticks.load();
    platform::timer_irq_unmask();
    EXPECT_EQ(static_cast<uint64_t>(real_ticks.load()), passed);
    platform::timer_set_handler(nullptr);
    platform::clock_init(true);
}

}  // namespace

namespace {

std::atomic<int> reentry_runs{0};
std::atomic<int> reentry_depth{0};
std::atomic<int> reentry_max_depth{0};

// A handler that does real work: it reads the clock's cost worth a whole
// tick, so its own work crosses the next tick boundary.
void heavy_handler() {
    int depth = ++reentry_depth;
    if (depth > reentry_max_depth) reentry_max_depth = depth;
    ++reentry_runs;
    if (reentry_runs < 3) platform::clock_charge(platform::tick_time_ns(1) + 1);
    --reentry_depth;
}

TEST(ClockTicks, AHandlerWhoseWorkCrossesATickGetsThatTickAfterItReturns) {
    platform::clock_init(true);
    reentry_runs = 0;
    reentry_max_depth = 0;
    platform::timer_set_handler(heavy_handler);
    platform::clock_advance_to(platform::tick_time_ns(1));
    platform::timer_set_handler(nullptr);
    EXPECT_EQ(reentry_runs, 3);       // the tick itself and the two its work crossed
    EXPECT_EQ(reentry_max_depth, 1);  // one after the other, never nested
    platform::clock_init(false);
    platform::clock_shutdown();
}

}  // namespace
