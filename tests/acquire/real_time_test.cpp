// The right button reaching a recording in real time, as the user presses it:
// from another thread (the machine's input thread), while the program spins.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "acquire_fixture.h"

namespace acquire_test {
namespace {

class AcquireRealTime : public AcquireTest {
  protected:
    void SetUp() override {
        AcquireTest::SetUp();
        platform::timer_set_handler(nullptr);
        platform::clock_init(false);
    }
    void TearDown() override {
        platform::clock_shutdown();
        AcquireTest::TearDown();
    }

    // Records while a second thread clicks the right button, again and again
    // once the recording has begun (it clears the count of earlier presses),
    // until it has returned.
    void record_while_clicking() {
        std::atomic<bool> done{false};
        clicks_since_clear = 0;
        std::thread user([&] {
            while (!done.load()) {
                if (stop_cleared.load()) {
                    platform::mouse_hw_button(platform::MouseButton::right, true);
                    platform::mouse_hw_button(platform::MouseButton::right, false);
                    clicks_since_clear.fetch_add(1);
                }
                std::this_thread::yield();
            }
        });
        record();
        done = true;
        user.join();
    }

    // A loop that ends by itself would race the user's thread on a busy
    // machine: a burst may be over before that thread is given the processor.
    // Its first look at the button after the start waits until the user has
    // clicked, so the press always lands inside the capture.
    static void wait_for_the_first_click() {
        acquire::acquire_state.stop_button.pressed = [] {
            if (stop_cleared.load())
                while (clicks_since_clear.load() == 0) std::this_thread::yield();
            return right_presses() != 0;
        };
    }

    static inline std::atomic<int> clicks_since_clear{0};
};

TEST_F(AcquireRealTime, TheButtonEndsAWaitThatCanNeverTrigger) {
    use_lpt("const:5");
    enable_channels(0x0F);
    core::settings.sync_mode = core::SYNC_MODE_WAIT_ANY;
    core::settings.skip_count = 1;

    record_while_clicking();

    EXPECT_EQ(acquire::acquire_state.last_recording.end, acquire::RecordingEnd::aborted_wait);
    EXPECT_EQ(count_equal(0, core::SAMPLE_COUNT, 0), core::SAMPLE_COUNT);
}

TEST_F(AcquireRealTime, TheButtonEndsTheSlowLoop) {
    use_lpt("const:5");
    enable_channels(0x0F);
    acquire::acquire_state.sample_delay = 20000;  // time/div 2000
    wait_for_the_first_click();

    record_while_clicking();

    const auto& outcome = acquire::acquire_state.last_recording;
    EXPECT_EQ(outcome.end, acquire::RecordingEnd::aborted_capture);
    EXPECT_LT(outcome.samples_stored, core::SAMPLE_COUNT);
    EXPECT_EQ(count_equal(0, outcome.samples_stored, 0x05), outcome.samples_stored);
    EXPECT_EQ(count_equal(outcome.samples_stored, core::SAMPLE_COUNT, 0),
              core::SAMPLE_COUNT - outcome.samples_stored);
}

TEST_F(AcquireRealTime, CalibrationCountsBetweenTwoRealTicks) {
    use_lpt("const:5");
    acquire::calibrate_max_rate();
    const uint32_t rate = acquire::acquire_state.max_rate;
    EXPECT_GT(rate, 0u);
    // Whatever the count, the rate is one the formula gives.
    const uint32_t n = static_cast<uint32_t>(uint64_t{rate} * 2 / 37);
    EXPECT_TRUE(acquire::max_rate_from_count(n) == rate ||
                acquire::max_rate_from_count(n + 1) == rate)
        << rate;
    EXPECT_EQ(platform::timer_get_handler(), nullptr);
    EXPECT_FALSE(acquire::acquire_state.timer_hooked);
}

}  // namespace
}  // namespace acquire_test
