#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "acquire_fixture.h"
#include "platform/host.h"

namespace acquire_test {
namespace {

TEST_F(AcquireTest, ProbePowerDrivesTheControlRegisterOfAnLptInput) {
    use_lpt("loop");
    core::hardware_config.power_option = 1;
    const platform::machine_ns_t before = platform::machine_time_ns();
    acquire::probe_power_on();
    uint8_t offset = 0;
    const platform::PortRange* range = platform::port_find_range(LPT_BASE, offset);
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->latch[platform::LPT_CONTROL], acquire::PROBE_POWER_CONTROL);
    EXPECT_EQ(platform::machine_time_ns() - before, platform::PORT_WRITE_COST_NS);
}

// What the installed kalvero.cfg and the README tell the user who wires a
// probe: the pins that PROBE_POWER_CONTROL drives high.
TEST(ProbePowerText, TheInstalledConfigurationNamesThePinsTheControlRegisterDrives) {
    // Control bits 0-3 and their DB-25 pins; strobe, auto-feed and select-in
    // are inverted by the port, initialise is not.
    struct Line {
        int pin;
        bool inverted;
    };
    constexpr Line LINES[] = {{1, true}, {14, true}, {16, false}, {17, true}};
    std::string pins;
    int count = 0;
    for (int bit = 0; bit < 4; ++bit) {
        const bool set = (acquire::PROBE_POWER_CONTROL >> bit & 1) != 0;
        if (set == LINES[bit].inverted) continue;  // this pin stays low
        pins += (count++ == 0 ? "" : ", ") + std::to_string(LINES[bit].pin);
    }
    const size_t last_comma = pins.rfind(", ");
    if (last_comma != std::string::npos) pins.replace(last_comma, 2, " and ");
    const std::string phrase = "control lines (pins " + pins + ")";
    for (const char* file : {"packaging/kalvero.cfg", "README.md"}) {
        SCOPED_TRACE(file);
        std::ifstream in(std::string(LA_SOURCE_DIR) + "/" + file);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        EXPECT_NE(text.find(phrase), std::string::npos) << phrase;
        EXPECT_EQ(text.find("data lines:\n;POWERLPT"), std::string::npos);
    }
}

TEST_F(AcquireTest, ProbePowerWithoutTheOptionWritesNothing) {
    use_lpt("loop");
    const platform::machine_ns_t before = platform::machine_time_ns();
    acquire::probe_power_on();
    uint8_t offset = 0;
    const platform::PortRange* range = platform::port_find_range(LPT_BASE, offset);
    ASSERT_NE(range, nullptr);
    for (uint8_t latch : range->latch) EXPECT_EQ(latch, 0);
    EXPECT_EQ(platform::machine_time_ns(), before);  // not even a write to some other port
}

TEST_F(AcquireTest, TheCriticalSectionIsTakenAlsoWithoutAWindowsHost) {
    ASSERT_FALSE(platform::windows_host_present()) << "the test machine runs under Wine";
    EXPECT_EQ(acquire::detect_windows_host(), 0);
    acquire::enter_host_critical();
    EXPECT_TRUE(platform::host_critical_active());
    acquire::leave_host_critical();
    EXPECT_FALSE(platform::host_critical_active());

    std::memcpy(acquire::acquire_state.host_label, "???", 4);
    acquire::identify_host();
    EXPECT_FALSE(acquire::acquire_state.windows_host);
    EXPECT_STREQ(acquire::acquire_state.host_label, "DOS");
}

TEST_F(AcquireTest, TimerHookCountsDownAndKeepsTheTickFromTheHandlerItReplaced) {
    acquire::acquire_state.tick_countdown = 1;
    acquire::timer_hook_install();
    EXPECT_EQ(platform::timer_get_handler(), &acquire::timer_tick);

    platform::clock_advance_to(platform::tick_time_ns(2));
    EXPECT_EQ(acquire::acquire_state.tick_countdown.load(), 255);  // 1 -> 0 -> wraps to 255
    EXPECT_EQ(tick_log.runs.load(), 0) << "the tick was passed on";

    acquire::timer_hook_remove();
    EXPECT_EQ(platform::timer_get_handler(), &logging_tick);
    platform::clock_advance_to(platform::tick_time_ns(3));
    EXPECT_EQ(acquire::acquire_state.tick_countdown.load(), 255);
    EXPECT_EQ(tick_log.runs.load(), 1);
}

TEST_F(AcquireTest, InstallingTwiceStillRestoresTheOriginalHandler) {
    acquire::timer_hook_install();
    acquire::timer_hook_install();
    acquire::timer_hook_remove();
    EXPECT_EQ(platform::timer_get_handler(), &logging_tick);
    acquire::timer_hook_remove();
    EXPECT_EQ(platform::timer_get_handler(), &logging_tick);
}

TEST(AcquireMaxRateFormula, IsReadsPerTickTimesEighteenAndAHalfTruncated) {
    struct Case {
        uint32_t reads;
        uint32_t rate;
    };
    const Case cases[] = {
        {0, 0},
        {1, 18},
        {2, 37},
        {3, 55},
        {54925, 54925u * 18u + 27462u},
        // 32-bit arithmetic: a count this large wraps, as the counter itself would.
        {0xFFFFFFFFu, 0xFFFFFFFFu * 18u + 0x7FFFFFFFu},
    };
    for (const Case& c : cases) EXPECT_EQ(acquire::max_rate_from_count(c.reads), c.rate) << c.reads;
}

TEST_F(AcquireTest, CalibrationIsExactlyRepeatableInVirtualTime) {
    use_lpt("counter:1000");
    acquire::calibrate_max_rate();
    const uint32_t first = acquire::acquire_state.max_rate;

    // One whole tick of 1 us reads, after the synchronising tick: about 54925 of them.
    const uint32_t tick_ns =
        static_cast<uint32_t>(platform::tick_time_ns(2) - platform::tick_time_ns(1));
    const uint32_t most = tick_ns / platform::PORT_READ_COST_NS + 1;
    bool matches_a_count = false;
    for (uint32_t n = most - 3; n <= most; ++n) {
        matches_a_count |= first == acquire::max_rate_from_count(n);
    }
    EXPECT_TRUE(matches_a_count) << first;

    // The Info box measures again each time it opens: later, and from another start.
    acquire::acquire_state.max_rate = 0;
    platform::clock_advance_to(platform::tick_time_ns(7) + 12345);
    acquire::calibrate_max_rate();
    EXPECT_EQ(acquire::acquire_state.max_rate, first);

    platform::clock_init(true);
    acquire::acquire_state.max_rate = 0;
    acquire::calibrate_max_rate();
    EXPECT_EQ(acquire::acquire_state.max_rate, first);
}

TEST_F(AcquireTest, CalibrationPutsTheTickHandlerBackAndLeavesTheCriticalSection) {
    use_lpt("const:0");
    acquire::calibrate_max_rate();
    EXPECT_EQ(platform::timer_get_handler(), &logging_tick);
    EXPECT_FALSE(platform::host_critical_active());
    EXPECT_FALSE(acquire::acquire_state.timer_hooked);
    // The ticks it took went to our hook, not to the handler it replaced.
    EXPECT_EQ(tick_log.runs.load(), 0);
    EXPECT_GT(platform::machine_time_ns(), platform::tick_time_ns(2));
}

TEST_F(AcquireTest, CalibrationWithoutATimerGivesUpWithRateZero) {
    use_lpt("const:0");
    // With the timer interrupt masked no tick reaches the hook: the wait for the
    // synchronising tick must give up instead of hanging the start-up.
    platform::timer_irq_mask();
    acquire::acquire_state.max_rate = 1;
    acquire::calibrate_max_rate();
    platform::timer_irq_unmask();
    EXPECT_EQ(acquire::acquire_state.max_rate, 0u);
    EXPECT_EQ(platform::timer_get_handler(), &logging_tick);
}

}  // namespace
}  // namespace acquire_test
