// The frequency meter's gate in virtual time: nine tick periods from a tick
// edge, the rising edges of the sync line's raw register bit counted.
#include "acquire/frequency_meter.h"

#include <gtest/gtest.h>

#include <string>

#include "acquire_fixture.h"

namespace acquire_test {
namespace {

class MeterGate : public AcquireTest {
  protected:
    // What the meter window shows after one gate: twice the count.
    uint32_t gate() {
        acquire::update_channel_masks();
        const acquire::SamplingPort port =
            acquire::resolve_sampling_port(core::hardware_config.input_port);
        return 2 * acquire::meter_count_gate(port, acquire::acquire_state.sync_mask);
    }
};

TEST_F(MeterGate, EveryGateIsNineTickPeriodsFromATickEdge) {
    use_lpt("counter:1000");
    enable_channels(0x0F);
    for (int n = 0; n < 5; ++n) {
        const platform::machine_ns_t before = platform::machine_time_ns();
        uint64_t first = 1;
        while (platform::tick_time_ns(first) <= before) ++first;
        const uint32_t shown = gate();
        // The gate opened at tick `first` and closed with tick first + 9: the
        // loop notices it within the read that crosses it and one more.
        const platform::machine_ns_t end = platform::machine_time_ns();
        EXPECT_GE(end, platform::tick_time_ns(first + 9));
        EXPECT_LE(end, platform::tick_time_ns(first + 9) + 2 * platform::PORT_READ_COST_NS);
        // 1 kHz for 9 x 54.925 ms: 494 or 495 rising edges.
        EXPECT_TRUE(shown == 988 || shown == 990) << "gate " << n << ": " << shown;
    }
}

TEST_F(MeterGate, TheSameGatesGiveTheSameValuesOnEveryRun) {
    std::string first_run;
    for (int run = 0; run < 2; ++run) {
        platform::clock_init(true);
        platform::bios_reset();
        use_lpt("counter:1000");
        enable_channels(0x0F);
        std::string values;
        for (int n = 0; n < 4; ++n) values += std::to_string(gate()) + " ";
        if (run == 0) first_run = values;
        EXPECT_EQ(values, first_run);
    }
}

// The timer's thread may run two handlers back to back, after the host kept it
// waiting, while the loop is not looking: the countdown passes 0 and wraps to
// 255 between two looks. The gate still closes there, with a countdown of one
// tick (as the calibration's count uses) and of a whole gate.
TEST_F(MeterGate, TwoTicksBetweenTwoLooksStillCloseTheGate) {
    acquire::timer_hook_install();
    for (const uint8_t ticks : {uint8_t{1}, acquire::METER_GATE_TICKS}) {
        acquire::acquire_state.tick_countdown.store(ticks);
        int reads = 0;
        bool doubled = false;
        // A square wave, one level a read of a millisecond; the read that
        // would cross the countdown's last tick crosses the one after it too.
        const auto read = [&] {
            ++reads;
            platform::machine_ns_t to = platform::machine_time_ns() + 1000000;
            if (!doubled && acquire::acquire_state.tick_countdown.load() == 1) {
                uint64_t next = 1;
                while (platform::tick_time_ns(next) <= platform::machine_time_ns()) ++next;
                if (platform::tick_time_ns(next) <= to) {
                    to = platform::tick_time_ns(next + 1);
                    doubled = true;
                }
            }
            platform::clock_advance_to(to);
            return static_cast<uint8_t>((reads & 1) ? 0x08 : 0x00);
        };
        acquire::count_rising_edges(read, 0x08);
        EXPECT_EQ(acquire::acquire_state.tick_countdown.load(), 255) << int{ticks};
        // Closed at the double tick, not 255 ticks (14 s, 14000 reads) later.
        EXPECT_LT(reads, 60 * ticks + 60) << int{ticks};
    }
    acquire::timer_hook_remove();
}

struct LineCase {
    const char* name;
    const char* scene;
    uint8_t channels;
    uint8_t sync_channel_mask;
    bool invert;
    uint32_t low, high;  // the value shown lies in low..high
};

class MeterLines : public MeterGate, public ::testing::WithParamInterface<LineCase> {};

TEST_P(MeterLines, ShowTwiceTheRisingEdges) {
    const LineCase& c = GetParam();
    use_lpt(c.scene);
    enable_channels(c.channels);
    core::settings.sync_channel_mask = c.sync_channel_mask;
    core::settings.invert_inputs = c.invert ? 1 : 0;
    const uint32_t shown = gate();
    EXPECT_GE(shown, c.low);
    EXPECT_LE(shown, c.high);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MeterLines,
    ::testing::Values(LineCase{"a_1khz", "counter:1000", 0x0F, 0x01, false, 988, 990},
                      // The inputs' inversion does not apply to the raw bit.
                      LineCase{"a_1khz_inverted", "counter:1000", 0x0F, 0x01, true, 988, 990},
                      LineCase{"b_500hz", "counter:1000", 0x0F, 0x02, false, 494, 496},
                      LineCase{"d_125hz", "counter:1000", 0x0F, 0x08, false, 122, 124},
                      LineCase{"steady_high", "const:F", 0x0F, 0x01, false, 0, 0},
                      LineCase{"steady_low", "const:0", 0x0F, 0x01, false, 0, 0},
                      // The sync channel switched off: no sync bit to count.
                      LineCase{"sync_channel_off", "counter:1000", 0x0E, 0x01, false, 0, 0}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace acquire_test
