// The oscilloscope and the frequency meter in the built analyser, run headless
// in virtual time with scripts as a user works them: the panel's buttons, the
// right button that ends them, and what the screen shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "menus_panel_screen.h"
#include "view/channel_drawing.h"

namespace {

using namespace menus_test;

// The panel's "Осциллограф" and " Частотомер" buttons.
const std::string SCOPE_BUTTON = "click 60 347\n";
const std::string METER_BUTTON = "click 60 449\n";
const std::string RIGHT_CLICK = "now down right\nnow up right\n";
// The meter window at (224,120)-(416,255): its client area starts at (227,142);
// "Пуск" and "Выход" have their labels at client (30,72) and (107,72).
constexpr int METER_CLIENT_X = 227, METER_CLIENT_Y = 142;
const std::string METER_START = "click 272 220\n";
const std::string METER_EXIT = "click 352 220\n";
constexpr int INDICATOR_X = 247, INDICATOR_Y = 172;
constexpr uint8_t RED = 4;
// The wall-clock time a run on the demo device may take, a sanitizer build's
// on a loaded machine too: one that no longer makes progress fails here.
constexpr std::chrono::seconds RUN_LIMIT{120};

std::string config_with_channels(int n) {
    return "INPORT=LPT1\nOUTPORT=LPT1\nCHANNELS=" + std::to_string(n) + "\n";
}

// A channel's live strip in the channel window (x 24..87), for n channels.
Box live_strip(int channel, int n) {
    const int height = 160 / n, pitch = height + 8 / n + 6;
    const int top = 33 + channel * pitch;
    return Box{view::LIVE_X, top, view::LIVE_X + 8 * view::LIVE_BYTES - 1, top + height - 8};
}

TEST(ScopeRun, LiveStripsOfACounterForOneToFourChannels) {
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(std::to_string(n) + " channels");
        Session run(config_with_channels(n));
        run.run(run.shot("before.png") + SCOPE_BUTTON + "sleep 300\nnow " + run.shot("live.png") +
                    RIGHT_CLICK + run.shot("after.png"),
                {{"LA_LPT1", "sim:counter:100000"}});
        const IndexedImage before = run.image("before.png");
        const IndexedImage live = run.image("live.png");
        // Channel A toggles every 5 us, B every 10 us, C every 20 us: in 32
        // samples of about 1 us each they run through both levels, so their
        // strips show the top and the bottom line joined by edges, where the
        // empty buffer of the start showed a flat line at the bottom.
        for (int channel = 0; channel < std::min(n, 3); ++channel) {
            const Box s = live_strip(channel, n);
            EXPECT_EQ(count_colour(before, Box{s.x1, s.y1, s.x2, s.y1}, WHITE), 0) << channel;
            EXPECT_GT(count_colour(live, Box{s.x1, s.y1, s.x2, s.y1}, WHITE), 0) << channel;
            EXPECT_GT(count_colour(live, Box{s.x1, s.y2, s.x2, s.y2}, WHITE), 0) << channel;
            EXPECT_GT(count_colour(live, s, WHITE), 64 + s.y2 - s.y1) << channel;
        }
        // Only the live strips changed; once the button has ended the mode,
        // the last burst stays on screen and the rest is as it was.
        const Box rest{102, 22, 639, 479};
        EXPECT_TRUE(region(live, rest) == region(before, rest));
        EXPECT_TRUE(region(run.image("after.png"), rest) == region(before, rest));
    }
}

TEST(ScopeRun, FourChannelsOfACounterMatchTheGolden) {
    Session run(config_with_channels(4));
    run.run(SCOPE_BUTTON + "sleep 300\nnow " + run.shot("live.png") + RIGHT_CLICK,
            {{"LA_LPT1", "sim:counter:100000"}});
    expect_golden(run.shot_path("live.png"), "scope_counter_100000.png");
}

TEST(ScopeRun, ASwitchedOffChannelIsNotDrawnAndTheButtonIsFreeAfterwards) {
    Session run(config_with_channels(4));
    // B's letter switches it off; after the oscilloscope, a recording from the
    // panel runs to its end: no press is left over to stop it.
    run.run("click 12 98\n" + SCOPE_BUTTON + "sleep 300\nnow " + run.shot("live.png") +
                RIGHT_CLICK + "click 60 381\n" + run.shot("recorded.png"),
            {{"LA_LPT1", "sim:counter:100000"}});
    const IndexedImage live = run.image("live.png");
    EXPECT_EQ(count_colour(live, live_strip(1, 4), WHITE), 0);
    for (int channel : {0, 2}) {
        const Box s = live_strip(channel, 4);
        EXPECT_GT(count_colour(live, Box{s.x1, s.y1, s.x2, s.y1}, WHITE), 0) << channel;
        EXPECT_GT(count_colour(live, Box{s.x1, s.y2, s.x2, s.y2}, WHITE), 0) << channel;
    }
    // A whole recording of the counter: "Длина" is the last change near 59999.
    const IndexedImage recorded = run.image("recorded.png");
    EXPECT_TRUE(text_at(recorded, 105 + 58 * 8, 25 + 18 * 14, "5999", 15) ||
                text_at(recorded, 105 + 58 * 8, 25 + 18 * 14, "5998", 15));
}

// The value in the meter's nine places, cell (7, 3) of its window.
bool meter_shows(const IndexedImage& image, const char* nine) {
    return text_at(image, METER_CLIENT_X + 7 * 8, METER_CLIENT_Y + 2 * 14, nine, BLACK);
}

TEST(MeterRun, CountsTheSyncChannelGateAfterGateUntilTheRightButton) {
    Session run;
    run.run(run.shot("start.png") + METER_BUTTON + run.shot("open.png") + METER_START +
                "sleep 600\nnow " + run.shot("gate1.png") + "sleep 550\nnow " +
                run.shot("gate2.png") + RIGHT_CLICK + run.shot("stopped.png") + METER_EXIT +
                run.shot("closed.png") + "click 60 381\n" + run.shot("recorded.png"),
            {{"LA_LPT1", "sim:counter:1000"}});
    const IndexedImage open = run.image("open.png");
    // The title, centred on its bar.
    const int title_x = 320 - 5 * 8;
    bool title = false;
    for (int x = title_x - 2; x <= title_x + 2; ++x)
        for (int y = 122; y <= 126; ++y) title |= text_at(open, x, y, "Частотомер"_cp866, WHITE);
    EXPECT_TRUE(title);
    EXPECT_TRUE(text_at(open, METER_CLIENT_X + 17 * 8, METER_CLIENT_Y + 2 * 14, "Hz", BLACK));
    EXPECT_TRUE(meter_shows(open, "         "));
    EXPECT_EQ(pixel(open, INDICATOR_X, INDICATOR_Y), LIGHT_GREY);

    const IndexedImage gate1 = run.image("gate1.png"), gate2 = run.image("gate2.png");
    EXPECT_TRUE(meter_shows(gate1, "      988") || meter_shows(gate1, "      990"));
    EXPECT_TRUE(meter_shows(gate2, "      988") || meter_shows(gate2, "      990"));
    EXPECT_EQ(count_colour(gate1, Box{245, 170, 249, 174}, RED), 25);
    EXPECT_EQ(count_colour(gate2, Box{245, 170, 249, 174}, DARK_GREY), 25);
    EXPECT_TRUE(meter_shows(run.image("stopped.png"), "      988") ||
                meter_shows(run.image("stopped.png"), "      990"));
    // "Выход": the screen as it was before the window.
    EXPECT_TRUE(region(run.image("closed.png"), Box{0, 0, 639, 479}) ==
                region(run.image("start.png"), Box{0, 0, 639, 479}));
    // No press is left over to stop the next recording before its end: the
    // counter's last step lies near the end of the 60000 samples.
    EXPECT_TRUE(text_at(run.image("recorded.png"), 105 + 58 * 8, 25 + 18 * 14, "59", 15));
}

TEST(MeterRun, NoSignalShowsZeroInNinePlaces) {
    for (const char* scene : {"sim:const:0", "sim:const:F"}) {
        SCOPED_TRACE(scene);
        Session run;
        run.run(METER_BUTTON + METER_START + "sleep 600\nnow " + run.shot("gate.png") + RIGHT_CLICK,
                {{"LA_LPT1", scene}});
        EXPECT_TRUE(meter_shows(run.image("gate.png"), "        0"));
    }
}

TEST(MeterRun, OpenedAndClosedManyTimesTheScreenComesBack) {
    Session run;
    std::string script = run.shot("start.png");
    for (int i = 0; i < 20; ++i) script += METER_BUTTON + METER_EXIT;
    script +=
        METER_BUTTON + METER_START + "sleep 100\n" + RIGHT_CLICK + METER_EXIT + run.shot("end.png");
    run.run(script, {{"LA_LPT1", "sim:counter:1000"}});
    EXPECT_TRUE(region(run.image("end.png"), Box{0, 0, 639, 479}) ==
                region(run.image("start.png"), Box{0, 0, 639, 479}));
}

// A logic analyser that libsigrok drives, its demo device, counting
// (pattern=incremental: D0-D3 are a binary count, one step a sample). The
// live strips show samples 0-30 of a burst in the left columns of cells
// 1-31: the level before each cell's edge column. The four strips together
// are then consecutive counts.
std::vector<int> live_counts(const IndexedImage& image) {
    std::vector<int> counts(31, 0);
    for (int channel = 0; channel < 4; ++channel) {
        const Box s = live_strip(channel, 4);
        for (int k = 0; k < 31; ++k) {
            const int x = s.x1 + 2 * (k + 1);
            const bool high = pixel(image, x, s.y1) == WHITE;
            const bool low = pixel(image, x, s.y2) == WHITE;
            if (high == low) return {};  // neither level, or both: not a trace
            counts[k] |= high << channel;
        }
    }
    return counts;
}

::testing::AssertionResult counts_on(const std::vector<int>& counts) {
    if (counts.empty()) return ::testing::AssertionFailure() << "a strip is no trace";
    for (size_t k = 1; k < counts.size(); ++k) {
        if (counts[k] != ((counts[k - 1] + 1) & 0x0F))
            return ::testing::AssertionFailure()
                   << "sample " << k << " is " << counts[k] << " after " << counts[k - 1];
    }
    return ::testing::AssertionSuccess();
}

TEST(SigrokScopeRun, TheLiveStripsAreConsecutiveSamplesOfTheDevice) {
    Session run(config_with_channels(4));
    run.run(run.shot("before.png") + SCOPE_BUTTON + "sleep 300\nnow " + run.shot("live1.png") +
                "sleep 300\nnow " + run.shot("live2.png") + RIGHT_CLICK + run.shot("after.png"),
            {{"LA_LPT1", "sigrok:demo:pattern=incremental"}});
    for (const char* name : {"live1.png", "live2.png"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(counts_on(live_counts(run.image(name))));
    }
    // Only the live strips changed, and the last burst stays once the button
    // has ended the mode.
    const IndexedImage before = run.image("before.png");
    const Box rest{102, 22, 639, 479};
    EXPECT_TRUE(region(run.image("live1.png"), rest) == region(before, rest));
    EXPECT_TRUE(region(run.image("after.png"), rest) == region(before, rest));
    EXPECT_TRUE(counts_on(live_counts(run.image("after.png"))));
}

// "Жд.синх" on D: the burst goes on from the read that ended the wait, so it
// always begins at the same count.
TEST(SigrokScopeRun, AWaitForTheSyncLineStartsEachBurstAtItsEdge) {
    Session run(config_with_channels(4));
    run.write_settings(settings_file([](core::SettingsRecord& s) {
        s.sync_mode = core::SYNC_MODE_WAIT_SYNC;
        s.sync_channel_mask = 0x08;
    }));
    run.run(SCOPE_BUTTON + "sleep 300\nnow " + run.shot("live1.png") + "sleep 300\nnow " +
                run.shot("live2.png") + RIGHT_CLICK,
            {{"LA_LPT1", "sigrok:demo:pattern=incremental"}});
    const std::vector<int> first = live_counts(run.image("live1.png"));
    EXPECT_TRUE(counts_on(first));
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0], 1);
    EXPECT_EQ(live_counts(run.image("live2.png")), first);
}

// Both levels on each of the four live strips: the top line and the bottom
// line hold white, where a device that sends nothing leaves one flat line.
::testing::AssertionResult every_strip_changes(const IndexedImage& image) {
    for (int channel = 0; channel < 4; ++channel) {
        const Box s = live_strip(channel, 4);
        if (count_colour(image, Box{s.x1, s.y1, s.x2, s.y1}, WHITE) == 0 ||
            count_colour(image, Box{s.x1, s.y2, s.x2, s.y2}, WHITE) == 0)
            return ::testing::AssertionFailure() << "strip " << channel << " is flat";
    }
    return ::testing::AssertionSuccess();
}

// A recording tells the device how many samples it takes; the oscilloscope
// after it runs the device until the right button, as on a fresh start, in
// either clock: the demo device's patterns (its default, the sigrok logo,
// changes every line in any 32 samples), where the device once stopped at the
// recording's length and the strips stayed flat (and, in virtual time, the
// run never ended). In real time the strips are looked at once the button has
// ended the mode: a shot while it runs would read the screen as the program
// draws it, and may fall between two strips.
TEST(SigrokScopeRun, AfterARecordingTheLiveStripsShowTheDeviceAgain) {
    const std::string record_button = "click 60 381\n";
    for (const bool real : {false, true}) {
        for (const char* pattern : {"incremental", ""}) {
            SCOPED_TRACE(std::string(real ? "real" : "virtual") + " clock, pattern " + pattern);
            // On the real clock the device's session thread and the demo's
            // timer share the host with the whole suite: a host too busy for
            // them (seen under a load of 30 on 15 cores, and once in CI) can
            // leave a run without a burst, so the device is given a second
            // of the wall clock and a run may be made three times. In
            // virtual time one run of 300 ms is the answer.
            const std::string wait = real ? "sleep 1000\n" : "sleep 300\n";
            for (int attempt = 1;; ++attempt) {
                Session run(config_with_channels(4));
                run.set_time_limit(RUN_LIMIT);
                const std::string port =
                    std::string("sigrok:demo") + (*pattern != 0 ? ":pattern=" : "") + pattern;
                const std::string live = real ? "" : "now " + run.shot("live.png");
                const shell_test::RunResult printed =
                    run.run(record_button + SCOPE_BUTTON + wait + live + RIGHT_CLICK +
                                run.shot("after.png"),
                            {{"LA_LPT1", port}, {"LA_CLOCK", real ? "real" : "virtual"}});
                std::vector<std::string> shots{"after.png"};
                if (!real) shots.emplace_back("live.png");
                std::vector<::testing::AssertionResult> seen;
                bool all = true;
                for (const std::string& name : shots) {
                    const IndexedImage image = run.image(name);
                    seen.push_back(*pattern != 0 ? counts_on(live_counts(image))
                                                 : every_strip_changes(image));
                    all = all && seen.back();
                }
                if (all || !real || attempt == 3) {
                    for (size_t i = 0; i < shots.size(); ++i)
                        EXPECT_TRUE(seen[i]) << shots[i] << ", attempt " << attempt
                                             << "; the program printed:\n"
                                             << printed.out << printed.err;
                    break;
                }
            }
        }
    }
}

// The oscilloscope on a device that stops sending (its own limit, set in the
// port name, reached): the strips go flat, every line low, and every read
// still takes the time a read takes, so in virtual time the run goes on to
// the right button and its end, where it once spun with machine time
// standing still.
TEST(SigrokScopeRun, ADeviceThatStopsSendingLeavesTheScopeToTheRightButton) {
    Session run(config_with_channels(4));
    run.set_time_limit(RUN_LIMIT);
    run.run(SCOPE_BUTTON + "sleep 300\n" + RIGHT_CLICK + run.shot("after.png"),
            {{"LA_LPT1", "sigrok:demo:pattern=incremental:limit_samples=1000"}});
    const IndexedImage after = run.image("after.png");
    for (int channel = 0; channel < 4; ++channel) {
        const Box s = live_strip(channel, 4);
        EXPECT_EQ(count_colour(after, Box{s.x1, s.y1, s.x2, s.y1}, WHITE), 0) << channel;
        EXPECT_EQ(count_colour(after, Box{s.x1, s.y2, s.x2, s.y2}, WHITE), s.x2 - s.x1 + 1)
            << channel;
    }
}

// The meter on the device counts a gate of its own samples at its top rate,
// 100 MHz: nine ticks are 49432861 samples, and A, a step each sample, rises
// in every second one: 24716430 edges, shown twice. A line that never
// changes shows 0.
TEST(SigrokMeterRun, CountsTheDevicesSamplesInTheGate) {
    struct Case {
        const char* pattern;
        const char* nine;
    };
    const Case cases[] = {
        {"incremental", " 49432860"}, {"all-low", "        0"}, {"all-high", "        0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        Session run;
        run.run(METER_BUTTON + METER_START + "sleep 600\nnow " + run.shot("gate1.png") +
                    "sleep 550\nnow " + run.shot("gate2.png") + RIGHT_CLICK +
                    run.shot("stopped.png"),
                {{"LA_LPT1", std::string("sigrok:demo:pattern=") + c.pattern}});
        for (const char* name : {"gate1.png", "gate2.png", "stopped.png"})
            EXPECT_TRUE(meter_shows(run.image(name), c.nine)) << name;
        // The indicator turns after each gate.
        EXPECT_EQ(count_colour(run.image("gate1.png"), Box{245, 170, 249, 174}, RED), 25);
        EXPECT_EQ(count_colour(run.image("gate2.png"), Box{245, 170, 249, 174}, DARK_GREY), 25);
    }
}

// After a recording, which told the device its length, the meter's gates run
// the device at its top rate for as long as they last, as on a fresh start.
TEST(SigrokMeterRun, AfterARecordingTheGateCountsAsOnAFreshStart) {
    Session run;
    run.set_time_limit(RUN_LIMIT);
    run.run("click 60 381\n" + METER_BUTTON + METER_START + "sleep 600\nnow " +
                run.shot("gate1.png") + RIGHT_CLICK,
            {{"LA_LPT1", "sigrok:demo:pattern=incremental"}});
    EXPECT_TRUE(meter_shows(run.image("gate1.png"), " 49432860"));
}

}  // namespace
