// The whole program in-process, on simulated ports in virtual machine time:
// keys come from a feed, and the step observers show screens that a flow
// which never waits for a key would otherwise clear before anyone saw them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "key_feed.h"
#include "platform/bios.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/ports.h"
#include "platform/sim/scene.h"
#include "printable.h"
#include "ronsel/console.h"
#include "ronsel/probe.h"
#include "ronsel/ronsel.h"
#include "screen_check.h"
#include "tests/support/demo_patterns.h"

namespace {

using namespace ronsel;
using namespace ronsel_test;
using namespace test_support;

// What the observers saw, in order.
struct Seen {
    std::vector<Step> steps;
    std::vector<Screen> step_screens;  // the screen as each step began
    std::vector<Screen> pictures;
    std::vector<std::vector<uint8_t>> captures;  // the samples behind each picture
    std::vector<uint64_t> stream_rates;          // the status port's device, as each step began
    std::vector<platform::machine_ns_t> capture_start_ns;
    std::vector<uint64_t> reads_before_capture;
    // After this many pictures the observer types this key (0: never).
    long key_after_pictures = 0;
    uint8_t key_ascii = 0;
};
Seen seen;

void observe_step(Step step) {
    seen.steps.push_back(step);
    seen.step_screens.push_back(frame_buffer_screen());
    seen.stream_rates.push_back(platform::port_stream_rate(probe.status_port));
    if (step == Step::capture) {
        seen.capture_start_ns.push_back(platform::machine_time_ns());
        seen.reads_before_capture.push_back(probe.read_count);
    }
}

// A flow gone wrong would capture for ever; this many pictures ends it.
constexpr long RUNAWAY_PICTURES = 2000;

void observe_picture() {
    seen.pictures.push_back(frame_buffer_screen());
    seen.captures.emplace_back(probe.samples.begin(), probe.samples.end());
    if (ronsel_state.picture_count == RUNAWAY_PICTURES) {
        ADD_FAILURE() << "still capturing after " << RUNAWAY_PICTURES << " pictures";
        platform::keyboard_hw_push({0, 'q', 0});
    }
    if (seen.key_after_pictures != 0 && ronsel_state.picture_count == seen.key_after_pictures)
        platform::keyboard_hw_push({0, seen.key_ascii, 0});
}

void type_key_when_picture(long pictures, char ascii) {
    seen.key_after_pictures = pictures;
    seen.key_ascii = static_cast<uint8_t>(ascii);
}

class RonselFlow : public testing::Test {
  protected:
    void SetUp() override {
        platform::clock_init(true);
        platform::bios_reset();
        platform::keyboard_reset();
        start_key_feed();
        probe_reset();
        console_reset();
        ronsel_reset();
        seen = Seen{};
        ronsel_state.before_step = observe_step;
        ronsel_state.after_picture = observe_picture;
    }
    void TearDown() override {
        ronsel_reset();
        keys_reset();
        platform::keyboard_reset();
        platform::bios_reset();
        platform::clock_init(false);
    }
    static void map_lpt(platform::io_port_t base, const std::string& scene) {
        std::string error;
        ASSERT_TRUE(platform::port_map_sim(base, platform::PortKind::parallel, scene, error))
            << error;
    }
    static void map_lpt1(const std::string& scene) { map_lpt(0x378, scene); }
    // A port value as LA_LPT1 takes it: "sigrok:demo:pattern=incremental".
    static void map_lpt1_value(const std::string& value) {
        std::string error;
        ASSERT_TRUE(platform::port_map_value(0x378, platform::PortKind::parallel, value, error))
            << error;
    }
    int steps_of(Step step) const {
        return static_cast<int>(std::count(seen.steps.begin(), seen.steps.end(), step));
    }
    // The screen as the n-th (0-based) occurrence of `step` began.
    const Screen& screen_at(Step step, int n) const {
        for (size_t i = 0; i < seen.steps.size(); ++i)
            if (seen.steps[i] == step && n-- == 0) return seen.step_screens[i];
        ADD_FAILURE() << "the step did not come that often";
        static const Screen blank;
        return blank;
    }
    static std::vector<uint8_t> constant_samples(uint8_t sample) {
        return std::vector<uint8_t>(SAMPLE_COUNT, sample);
    }
};

// ---- the port question ----

struct PortCase {
    const char* answer;
    status_port_t port;
};
void PrintTo(const PortCase& c, std::ostream* os) {
    *os << ronsel_test::printable(c.answer);
}

class RonselPortAnswer : public RonselFlow, public testing::WithParamInterface<PortCase> {};

TEST_P(RonselPortAnswer, OnlyTwoSelectsTheSecondPort) {
    feed_line(GetParam().answer);
    feed_line("6");
    feed_line("0");
    EXPECT_EQ(ronsel_program(), 0);
    EXPECT_EQ(probe.status_port, GetParam().port);
}

INSTANTIATE_TEST_SUITE_P(Answers, RonselPortAnswer,
                         testing::Values(PortCase{"2", 0x279}, PortCase{"2.0", 0x279},
                                         PortCase{"20e-1", 0x279}, PortCase{"1", 0x379},
                                         PortCase{"3", 0x379}, PortCase{"0", 0x379},
                                         PortCase{"", 0x379}, PortCase{"-2", 0x379},
                                         PortCase{"2.5", 0x379}, PortCase{"22", 0x379}));

// ---- start conditions: levels, not edges ----

struct LevelCase {
    const char* scene;
    const char* channel;
    bool starts;
};
void PrintTo(const LevelCase& c, std::ostream* os) {
    *os << ronsel_test::printable(c.scene) << "_channel_" << c.channel;
}

class RonselLevel : public RonselFlow, public testing::WithParamInterface<LevelCase> {};

TEST_P(RonselLevel, AConditionThatAlreadyHoldsStartsAtTheFirstRead) {
    map_lpt1(GetParam().scene);
    feed_line("1");
    feed_line(GetParam().channel);
    feed_line("1");                         // single-shot
    if (GetParam().starts) feed_text("x");  // the key after the picture
    // Esc, already typed, ends a wait for a level that never comes at the
    // first look at the keyboard; after a capture it is a dropped key.
    platform::keyboard_hw_push({platform::scan::ESC, 0x1B, 0});
    feed_line("6");
    feed_line("0");
    EXPECT_EQ(ronsel_program(), 0);
    if (GetParam().starts) {
        ASSERT_EQ(seen.reads_before_capture.size(), 1u);
        EXPECT_EQ(seen.reads_before_capture[0], 1u);
        EXPECT_EQ(seen.pictures.size(), 1u);
    } else {
        EXPECT_TRUE(seen.pictures.empty());
        EXPECT_GT(probe.read_count, 1u);
        // Back at the menu after the wait.
        EXPECT_EQ(steps_of(Step::start_menu), 2);
    }
    EXPECT_EQ(key_feed.next, key_feed.strokes.size());
}

// const:1 is line A high only, const:E lines B-D high only. Channel 1 starts
// on a high line, channels 2-4 on a low one.
INSTANTIATE_TEST_SUITE_P(
    Scenes, RonselLevel,
    testing::Values(LevelCase{"const:1", "1", true}, LevelCase{"const:1", "2", true},
                    LevelCase{"const:1", "3", true}, LevelCase{"const:1", "4", true},
                    LevelCase{"const:E", "1", false}, LevelCase{"const:E", "2", false},
                    LevelCase{"const:E", "3", false}, LevelCase{"const:E", "4", false},
                    LevelCase{"const:F", "1", true}, LevelCase{"const:F", "3", false},
                    LevelCase{"const:0", "1", false}, LevelCase{"const:0", "4", true}));

TEST_F(RonselFlow, TheWaitReadsTheSecondPortWhenItWasChosen) {
    map_lpt1("const:0");  // channel 1 low here: would wait for ever
    map_lpt(0x278, "const:1");
    feed_line("2");
    feed_line("1");
    feed_line("1");
    feed_text("x");
    feed_line("6");
    feed_line("0");
    EXPECT_EQ(ronsel_program(), 0);
    ASSERT_EQ(seen.pictures.size(), 1u);
    EXPECT_TRUE(picture_is(seen.pictures[0], constant_samples(0x8F)));
}

// ---- capture and picture ----

TEST_F(RonselFlow, ASampleIsTakenEvery1110NanosecondsOfMachineTime) {
    // Eleven idle passes of 10 ns, then a read of 1 us that samples the
    // line as it starts. A counter shows every sample's moment.
    map_lpt1("counter:7000");
    platform::SimScene scene;
    std::string error;
    ASSERT_TRUE(platform::sim_scene_parse("counter:7000", scene, error)) << error;
    feed_line("1");
    feed_line("5");
    type_key_when_picture(1, 'q');
    EXPECT_EQ(ronsel_program(), 0);
    ASSERT_EQ(seen.pictures.size(), 1u);
    ASSERT_EQ(seen.capture_start_ns.size(), 1u);
    std::vector<uint8_t> samples(SAMPLE_COUNT);
    for (size_t i = 0; i < samples.size(); ++i) {
        const platform::machine_ns_t t = seen.capture_start_ns[0] + 110 + 1110 * i;
        samples[i] = platform::parallel_status_from_lines(platform::sim_scene_bits(scene, t, 0));
    }
    EXPECT_TRUE(picture_is(seen.pictures[0], samples));
    EXPECT_EQ(probe.read_count, static_cast<uint64_t>(SAMPLE_COUNT));
    // Every sample stored in order, the last one too.
    EXPECT_EQ(probe.samples[SAMPLE_COUNT - 1], samples[SAMPLE_COUNT - 1]);
    EXPECT_EQ(probe.samples[1], samples[1]);
}

TEST_F(RonselFlow, TheScreenIsClearedBeforeEachCapture) {
    map_lpt1("const:F");
    feed_line("1");
    feed_line("5");
    type_key_when_picture(2, 'Q');
    EXPECT_EQ(ronsel_program(), 0);
    ASSERT_EQ(seen.pictures.size(), 2u);
    // Each capture begins with the screen it inherits (the menu, then the
    // first picture); the clear comes inside the step.
    EXPECT_TRUE(row_is(screen_at(Step::capture, 0), 5, "5-циклический запуск "));
    EXPECT_TRUE(picture_is(screen_at(Step::capture, 1), constant_samples(0xFF)));
    EXPECT_TRUE(picture_is(seen.pictures[1], constant_samples(0xFF)));
}

// ---- the start menu ----

TEST_F(RonselFlow, MenuAnswerFiveCapturesAtOnceWithoutModeOrStatus) {
    map_lpt1("const:E");  // no start condition holds: cyclic start never looks
    feed_line("1");
    feed_line("5");
    type_key_when_picture(3, 'q');
    EXPECT_EQ(ronsel_program(), 0);
    EXPECT_EQ(steps_of(Step::mode_question), 0);
    EXPECT_EQ(steps_of(Step::status_screen), 0);
    EXPECT_EQ(steps_of(Step::start_wait), 0);
    ASSERT_EQ(seen.pictures.size(), 3u);
    for (const Screen& s : seen.pictures) EXPECT_TRUE(picture_is(s, constant_samples(0xF7)));
    EXPECT_EQ(probe.read_count, 3u * SAMPLE_COUNT);
    EXPECT_TRUE(ronsel_state.cyclic);
}

TEST_F(RonselFlow, AnEmptyMenuAnswerIsZeroAsksTheModeAndCapturesCyclically) {
    map_lpt1("const:E");
    feed_line("1");
    feed_enter();    // the menu: 0
    feed_line("1");  // single-shot, yet the cyclic flag wins
    type_key_when_picture(2, 'Q');
    EXPECT_EQ(ronsel_program(), 0);
    const Screen& mode = screen_at(Step::status_screen, 0);
    EXPECT_TRUE(row_is(mode, 8, "? "));
    EXPECT_TRUE(row_is(mode, 9, "                 РЕЖИМЫ ЗАПУСКА"));
    EXPECT_TRUE(row_is(mode, 12, "? 1"));
    const Screen& status = screen_at(Step::start_wait, 0);
    EXPECT_TRUE(row_is(status, 0, "Запуск от канала 0 "));
    EXPECT_TRUE(row_is(status, 1, "Режим запуска однократный"));
    EXPECT_TRUE(rows_blank(status, 2, 24));
    EXPECT_EQ(seen.pictures.size(), 2u);
    ASSERT_FALSE(seen.reads_before_capture.empty());
    EXPECT_EQ(seen.reads_before_capture[0], 0u);        // no line was looked at
    EXPECT_EQ(key_feed.next, key_feed.strokes.size());  // no key wait between pictures
}

TEST_F(RonselFlow, AnswerSixStillAsksTheModeAndShowsTheStatusBeforeTheEnd) {
    map_lpt1("const:1");
    feed_line("1");
    feed_line("6");
    feed_line("0");
    EXPECT_EQ(ronsel_program(), 0);
    const Screen s = frame_buffer_screen();
    EXPECT_TRUE(row_is(s, 0, "Запуск от канала 6 "));
    EXPECT_TRUE(row_is(s, 1, "Режим запуска автоматический"));
    EXPECT_TRUE(rows_blank(s, 2, 24));
    EXPECT_EQ(probe.read_count, 0u);
    EXPECT_EQ(steps_of(Step::mode_question), 1);
}

class RonselOutsideMenu : public RonselFlow, public testing::WithParamInterface<const char*> {};

TEST_P(RonselOutsideMenu, ShowsModeAndStatusThenTheMenuAgain) {
    map_lpt1("const:1");
    feed_line("1");
    feed_line(GetParam());
    feed_line("0");
    feed_line("6");
    feed_line("0");
    EXPECT_EQ(ronsel_program(), 0);
    EXPECT_EQ(steps_of(Step::start_menu), 2);
    EXPECT_EQ(steps_of(Step::capture), 0);
    EXPECT_EQ(probe.read_count, 0u);
    // The second menu begins over the status screen of the odd answer.
    const Screen& status = screen_at(Step::start_menu, 1);
    const std::string printed = format_number(*parse_number(GetParam()));
    EXPECT_TRUE(row_is(status, 0, "Запуск от канала" + printed));
    EXPECT_TRUE(row_is(status, 1, "Режим запуска автоматический"));
}

INSTANTIATE_TEST_SUITE_P(Answers, RonselOutsideMenu,
                         testing::Values("7", "-1", "1.5", "0.5", "1e30", "-0.000001", "4.01"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return "case" + std::to_string(info.index);
                         });

// ---- what follows a picture ----

TEST_F(RonselFlow, SingleShotWaitsForAnyKeyEvenQAndReturnsToTheMenu) {
    map_lpt1("const:1");
    feed_line("1");
    feed_line("1");
    feed_line("1");
    feed_stroke(platform::scan::Q, 'Q');  // taken by the wait, ends nothing
    feed_line("6");
    feed_line("0");
    EXPECT_EQ(ronsel_program(), 0);
    EXPECT_EQ(seen.pictures.size(), 1u);
    EXPECT_EQ(steps_of(Step::start_menu), 2);
    // The menu came back over the picture.
    EXPECT_TRUE(picture_is(screen_at(Step::start_menu, 1), constant_samples(0x8F)));
}

struct WaitingKeyCase {
    char key;
    bool ends;
};
void PrintTo(const WaitingKeyCase& c, std::ostream* os) {
    *os << ronsel_test::printable(std::string(1, c.key));
}

class RonselWaitingKey : public RonselFlow, public testing::WithParamInterface<WaitingKeyCase> {};

TEST_P(RonselWaitingKey, OnlyQOrqAlreadyWaitingEndsAfterTheSingleShotPicture) {
    map_lpt1("const:1");
    feed_line("1");
    feed_line("1");
    feed_line("1");
    type_key_when_picture(1, GetParam().key);
    if (!GetParam().ends) {
        feed_text("z");  // the key wait: the waiting key was dropped, not taken for it
        feed_line("6");
        feed_line("0");
    }
    EXPECT_EQ(ronsel_program(), 0);
    EXPECT_EQ(seen.pictures.size(), 1u);
    EXPECT_EQ(steps_of(Step::start_menu), GetParam().ends ? 1 : 2);
    EXPECT_EQ(key_feed.next, key_feed.strokes.size());
    EXPECT_FALSE(platform::key_waiting());
}

INSTANTIATE_TEST_SUITE_P(Keys, RonselWaitingKey,
                         testing::Values(WaitingKeyCase{'Q', true}, WaitingKeyCase{'q', true},
                                         WaitingKeyCase{'x', false}, WaitingKeyCase{'1', false}));

TEST_F(RonselFlow, AutomaticWaitsForTheSameLevelAgainWithThePictureUp) {
    // Counter at 1 Hz: line C is low for 2 s, high for 2 s. Channel 3 starts
    // on a low C, so pictures follow each other for 2 s, then none until 4 s.
    map_lpt1("counter:1");
    feed_line("1");
    feed_line("3");
    feed_line("0");
    ronsel_state.after_picture = [] {
        observe_picture();
        // Stop once the second low phase has given its first picture.
        if (platform::machine_time_ns() > 4 * platform::NS_PER_S)
            platform::keyboard_hw_push({0, 'q', 0});
    };
    EXPECT_EQ(ronsel_program(), 0);
    const auto& starts = seen.capture_start_ns;
    ASSERT_GE(starts.size(), 3u);
    const platform::machine_ns_t low_end = 2 * platform::NS_PER_S;
    const platform::machine_ns_t low_again = 4 * platform::NS_PER_S;
    for (size_t i = 0; i + 1 < starts.size(); ++i) EXPECT_LT(starts[i], low_end) << i;
    // The wait read the line once a microsecond and the capture began with
    // the first low reading.
    EXPECT_GE(starts.back(), low_again);
    EXPECT_LT(starts.back(), low_again + 2000);
    // Until then the last picture stayed: no clearing while waiting.
    const Screen& before = screen_at(Step::capture, static_cast<int>(starts.size()) - 1);
    ASSERT_EQ(seen.pictures.size(), starts.size());
    EXPECT_EQ(before.pixels, seen.pictures[seen.pictures.size() - 2].pixels);
    EXPECT_EQ(steps_of(Step::start_wait), static_cast<int>(starts.size()));
}

TEST_F(RonselFlow, EscapeGivesUpTheAutomaticWaitAfterAPicture) {
    map_lpt1("counter:1");
    feed_line("1");
    feed_line("3");
    feed_line("0");
    feed_line("6");
    feed_line("0");
    // Once C is high the wait would last until 4 s; Esc typed as it begins.
    ronsel_state.before_step = [](Step step) {
        observe_step(step);
        if (step == Step::start_wait && platform::machine_time_ns() > 2 * platform::NS_PER_S)
            platform::keyboard_hw_push({platform::scan::ESC, 0x1B, 0});
    };
    EXPECT_EQ(ronsel_program(), 0);
    EXPECT_EQ(steps_of(Step::start_menu), 2);
    EXPECT_LT(platform::machine_time_ns(), 3 * platform::NS_PER_S);
    EXPECT_TRUE(std::all_of(seen.capture_start_ns.begin(), seen.capture_start_ns.end(),
                            [](platform::machine_ns_t t) { return t < 2 * platform::NS_PER_S; }));
}

TEST_F(RonselFlow, AModeAnswerOfTwoEndsAfterTheFirstPicture) {
    map_lpt1("const:1");
    feed_line("1");
    feed_line("1");
    feed_line("2");
    EXPECT_EQ(ronsel_program(), 0);
    EXPECT_EQ(seen.pictures.size(), 1u);
    // The mode word was never set: the status line ends after its blank.
    const Screen& status = screen_at(Step::start_wait, 0);
    EXPECT_TRUE(row_is(status, 0, "Запуск от канала 1 "));
    EXPECT_TRUE(row_is(status, 1, "Режим запуска "));
}

TEST_F(RonselFlow, AModeAnswerOfTwoKeepsThePreviousModeWord) {
    map_lpt1("const:1");
    feed_line("1");
    feed_line("1");
    feed_line("1");
    feed_text("x");  // after the single-shot picture
    feed_line("2");
    feed_line("0.5");
    EXPECT_EQ(ronsel_program(), 0);
    EXPECT_EQ(seen.pictures.size(), 2u);
    const Screen& status = screen_at(Step::start_wait, 1);
    EXPECT_TRUE(row_is(status, 0, "Запуск от канала 2 "));
    EXPECT_TRUE(row_is(status, 1, "Режим запуска однократный"));
}

TEST_F(RonselFlow, AModeAnswerOfTwoWithCyclicStartGoesOnUntilQ) {
    map_lpt1("const:1");
    feed_line("1");
    feed_line("0");
    feed_line("2");
    type_key_when_picture(4, 'q');
    EXPECT_EQ(ronsel_program(), 0);
    EXPECT_EQ(seen.pictures.size(), 4u);
}

// ---- a logic analyser: libsigrok's demo device ----

std::string demo_port(DemoPattern pattern) {
    return "sigrok:demo:pattern=" + std::string(demo_pattern_name(pattern));
}

// Each of the 10001 samples is the device's next, from `first` on: the
// sample of the acquisition that follows the one where the start level held.
testing::AssertionResult capture_is_pattern(const std::vector<uint8_t>& samples,
                                            DemoPattern pattern, uint64_t first) {
    if (samples.size() != static_cast<size_t>(SAMPLE_COUNT))
        return testing::AssertionFailure() << samples.size() << " samples";
    for (size_t i = 0; i < samples.size(); ++i) {
        const uint8_t want = platform::parallel_status_from_lines(demo_lines(pattern, first + i));
        if (samples[i] != want)
            return testing::AssertionFailure()
                   << "sample " << i << " is " << int(samples[i]) << ", the pattern's " << first + i
                   << " is " << int(want);
    }
    return testing::AssertionSuccess();
}

struct StreamCase {
    DemoPattern pattern;
    const char* channel;
    uint64_t first;  // the acquisition's sample that the capture begins with
};
void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << ronsel_test::printable(demo_pattern_name(c.pattern)) << "_channel_" << c.channel;
}

class RonselStream : public RonselFlow, public testing::WithParamInterface<StreamCase> {};

TEST_P(RonselStream, EachSingleShotCapturesFreshConsecutiveSamplesFromTheStartLevel) {
    map_lpt1_value(demo_port(GetParam().pattern));
    feed_line("1");
    for (int shot = 0; shot < 2; ++shot) {
        feed_line(GetParam().channel);
        feed_line("1");
        feed_text("x");  // the key after the picture
    }
    feed_line("6");
    feed_line("0");
    EXPECT_EQ(ronsel_program(), 0);
    // The second capture, after a menu, is as fresh as the first: not what
    // the device went on sending while the menu waited.
    ASSERT_EQ(seen.captures.size(), 2u);
    for (const std::vector<uint8_t>& samples : seen.captures)
        EXPECT_TRUE(capture_is_pattern(samples, GetParam().pattern, GetParam().first));
}

// Channel 1 starts on a high line A, channels 2-4 on a low B, C or D. The
// walking zero is the line that is low: B in sample 2, C in 3, D in 4.
INSTANTIATE_TEST_SUITE_P(Patterns, RonselStream,
                         testing::Values(StreamCase{DemoPattern::incremental, "1", 2},
                                         StreamCase{DemoPattern::incremental, "2", 1},
                                         StreamCase{DemoPattern::walking_one, "1", 2},
                                         StreamCase{DemoPattern::graycode, "1", 1},
                                         StreamCase{DemoPattern::walking_zero, "1", 1},
                                         StreamCase{DemoPattern::walking_zero, "2", 3},
                                         StreamCase{DemoPattern::walking_zero, "3", 4},
                                         StreamCase{DemoPattern::walking_zero, "4", 5}));

TEST_F(RonselFlow, TheDeviceRunsAtTheLoopsRateAndOnlyWhileAMeasurementDoes) {
    map_lpt1_value(demo_port(DemoPattern::incremental));
    feed_line("1");
    feed_line("1");
    feed_line("1");
    feed_text("x");
    feed_line("6");
    feed_line("0");
    EXPECT_EQ(ronsel_program(), 0);
    // One read of 1000 ns and eleven idle passes of 10 ns: 1110 ns a sample,
    // a rate the demo device has exactly.
    EXPECT_EQ(probe_loop_rate_hz(), 900901u);
    EXPECT_EQ(probe.stream_rate_hz, 900901u);
    ASSERT_EQ(seen.steps.size(), seen.stream_rates.size());
    for (size_t i = 0; i < seen.steps.size(); ++i) {
        // The wait started it and the capture goes on with it; the menus,
        // the status screen and the key wait have none running.
        const uint64_t want = seen.steps[i] == Step::capture ? 900901u : 0u;
        EXPECT_EQ(seen.stream_rates[i], want) << "step " << i;
    }
    EXPECT_EQ(platform::port_stream_rate(LPT1_STATUS_PORT), 0u);
}

TEST_F(RonselFlow, EachCyclicCaptureIsANewAcquisitionFromItsFirstSample) {
    map_lpt1_value(demo_port(DemoPattern::walking_one));
    feed_line("1");
    feed_line("5");
    type_key_when_picture(3, 'q');
    EXPECT_EQ(ronsel_program(), 0);
    ASSERT_EQ(seen.captures.size(), 3u);
    for (const std::vector<uint8_t>& samples : seen.captures)
        EXPECT_TRUE(capture_is_pattern(samples, DemoPattern::walking_one, 0));
}

TEST_F(RonselFlow, EachAutomaticCaptureWaitsOnANewAcquisition) {
    map_lpt1_value(demo_port(DemoPattern::incremental));
    feed_line("1");
    feed_line("1");
    feed_line("0");
    type_key_when_picture(3, 'q');
    EXPECT_EQ(ronsel_program(), 0);
    ASSERT_EQ(seen.captures.size(), 3u);
    for (const std::vector<uint8_t>& samples : seen.captures)
        EXPECT_TRUE(capture_is_pattern(samples, DemoPattern::incremental, 2));
}

TEST_F(RonselFlow, EscapeGivesUpAWaitOnTheDevice) {
    map_lpt1_value("sigrok:demo:pattern=all-high");  // B never low
    feed_line("1");
    feed_line("2");
    feed_line("1");
    feed_line("6");
    feed_line("0");
    ronsel_state.before_step = [](Step step) {
        observe_step(step);
        if (step == Step::start_wait) platform::keyboard_hw_push({platform::scan::ESC, 0x1B, 0});
    };
    EXPECT_EQ(ronsel_program(), 0);
    EXPECT_TRUE(seen.pictures.empty());
    EXPECT_EQ(steps_of(Step::start_menu), 2);
    EXPECT_EQ(platform::port_stream_rate(LPT1_STATUS_PORT), 0u);
}

struct FailureCase {
    const char* port;
    const char* menu_answer;
    const char* reason;
};
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << ronsel_test::printable(c.port) << "_menu_" << c.menu_answer;
}

class RonselDeviceFailure : public RonselFlow, public testing::WithParamInterface<FailureCase> {};

TEST_P(RonselDeviceFailure, IsNamedWithItsReasonInsteadOfAPicture) {
    map_lpt1_value(GetParam().port);
    feed_line("1");
    feed_line(GetParam().menu_answer);
    if (std::string(GetParam().menu_answer) != "5") feed_line("1");
    feed_text("x");  // the key after the message
    feed_line("6");
    feed_line("0");
    EXPECT_EQ(ronsel_program(), 0);
    EXPECT_TRUE(seen.pictures.empty());
    EXPECT_EQ(steps_of(Step::device_failure), 1);
    // The message stays until the key; the menu then comes over it.
    const Screen& s = screen_at(Step::start_menu, 1);
    EXPECT_TRUE(row_is(s, 0, std::string("Сбой устройства ") + GetParam().port));
    EXPECT_TRUE(row_is(s, 1, GetParam().reason));
    EXPECT_TRUE(rows_blank(s, 2, 24));
    EXPECT_EQ(key_feed.next, key_feed.strokes.size());
}

// limit_samples makes the demo device stop after that many samples: in the
// capture (777), in a wait for a level that never comes (B never low), in a
// wait that the failed device's idle lines would end (A reads high once
// the device is gone), and in a cyclic capture.
INSTANTIATE_TEST_SUITE_P(
    Devices, RonselDeviceFailure,
    testing::Values(FailureCase{"sigrok:demo:pattern=incremental:limit_samples=777", "1",
                                "the device stopped sending after 777 samples"},
                    FailureCase{"sigrok:demo:pattern=all-high:limit_samples=100", "2",
                                "the device stopped sending after 100 samples"},
                    FailureCase{"sigrok:demo:pattern=all-low:limit_samples=100", "1",
                                "the device stopped sending after 100 samples"},
                    FailureCase{"sigrok:demo:pattern=incremental:limit_samples=5000", "5",
                                "the device stopped sending after 5000 samples"}));

}  // namespace
