// Ronsel on a logic analyser that libsigrok drives, its demo device, as a
// user runs it: LA_LPT1=sigrok:demo:..., headless, in virtual machine time,
// the screenshots read back dot by dot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printable.h"
#include "scenario_fixture.h"
#include "screen_check.h"
#include "tests/support/demo_patterns.h"

namespace {

using namespace ronsel_test;
using namespace test_support;

struct PatternCase {
    DemoPattern pattern;
    const char* channel;
    uint64_t first;  // the acquisition's sample that the capture begins with
};
void PrintTo(const PatternCase& c, std::ostream* os) {
    *os << ronsel_test::printable(demo_pattern_name(c.pattern)) << "_channel_" << c.channel;
}

// The picture shows every second sample from the capture's first on: x = 2j
// is sample first + 2j of the acquisition.
testing::AssertionResult picture_of_pattern(const Screen& s, DemoPattern pattern, uint64_t first) {
    std::vector<uint8_t> lines;
    if (auto r = read_picture(s, lines); !r) return r;
    for (size_t j = 0; j < lines.size(); ++j) {
        const uint8_t want = demo_lines(pattern, first + 2 * j);
        if (lines[j] != want)
            return testing::AssertionFailure()
                   << "x " << 2 * j << " shows " << int(lines[j]) << ", the pattern's sample "
                   << first + 2 * j << " is " << int(want);
    }
    return testing::AssertionSuccess();
}

class RonselSigrokPattern : public RonselScenario,
                            public testing::WithParamInterface<PatternCase> {};

TEST_P(RonselSigrokPattern, EachPictureIsTheDevicesSamplesFromJustAfterTheStartLevel) {
    ASSERT_TRUE(
        run("sigrok_single_shot", {{"pattern", std::string(demo_pattern_name(GetParam().pattern))},
                                   {"channel", GetParam().channel}}));
    for (const char* name : {"picture1.png", "picture2.png"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(picture_of_pattern(shot(name), GetParam().pattern, GetParam().first));
    }
}

// Channel 1 starts on a high line A, channels 2-4 on a low B, C or D. A
// count's A is high from sample 1 on; the walking zero makes B low in sample
// 2, C in 3, D in 4. The walking patterns repeat every nine samples, so
// their pictures show all of them.
INSTANTIATE_TEST_SUITE_P(Patterns, RonselSigrokPattern,
                         testing::Values(PatternCase{DemoPattern::walking_one, "1", 2},
                                         PatternCase{DemoPattern::incremental, "1", 2},
                                         PatternCase{DemoPattern::graycode, "1", 1},
                                         PatternCase{DemoPattern::walking_zero, "2", 3},
                                         PatternCase{DemoPattern::walking_zero, "3", 4},
                                         PatternCase{DemoPattern::walking_zero, "4", 5}));

struct WaitCase {
    const char* pattern;
    const char* channel;
};
void PrintTo(const WaitCase& c, std::ostream* os) {
    *os << ronsel_test::printable(c.pattern) << "_channel_" << c.channel;
}

class RonselSigrokWait : public RonselScenario, public testing::WithParamInterface<WaitCase> {};

TEST_P(RonselSigrokWait, EscapeGivesUpALevelThatNeverComes) {
    ASSERT_TRUE(
        run("sigrok_wait", {{"pattern", GetParam().pattern}, {"channel", GetParam().channel}}));
    EXPECT_TRUE(status_screen(shot("status.png"), std::string(" ") + GetParam().channel + " ",
                              "автоматический"));
    EXPECT_TRUE(start_menu(shot("menu.png")));
}

INSTANTIATE_TEST_SUITE_P(Levels, RonselSigrokWait,
                         testing::Values(WaitCase{"all-low", "1"}, WaitCase{"all-high", "2"},
                                         WaitCase{"all-high", "4"}));

struct FailureCase {
    const char* port;
    const char* channel;
    const char* reason;
};
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << ronsel_test::printable(c.port) << "_channel_" << c.channel;
}

class RonselSigrokFailure : public RonselScenario,
                            public testing::WithParamInterface<FailureCase> {};

TEST_P(RonselSigrokFailure, IsNamedWithItsReasonEachTimeInsteadOfAPicture) {
    ASSERT_TRUE(
        run("sigrok_failure", {{"port", GetParam().port}, {"channel", GetParam().channel}}));
    for (const char* name : {"failure1.png", "failure2.png"}) {
        SCOPED_TRACE(name);
        const Screen s = shot(name);
        EXPECT_TRUE(row_is(s, 0, std::string("Сбой устройства ") + GetParam().port));
        EXPECT_TRUE(row_is(s, 1, GetParam().reason));
        EXPECT_TRUE(rows_blank(s, 2, 24));
    }
    EXPECT_TRUE(start_menu(shot("menu.png")));
}

// Stopping in the capture; in a wait for a level that never comes, which
// would never end; in a wait that the idle lines of a device gone would end
// (A reads high then), which would draw them as a picture.
INSTANTIATE_TEST_SUITE_P(
    Devices, RonselSigrokFailure,
    testing::Values(FailureCase{"sigrok:demo:pattern=incremental:limit_samples=777", "1",
                                "the device stopped sending after 777 samples"},
                    FailureCase{"sigrok:demo:pattern=all-high:limit_samples=100", "2",
                                "the device stopped sending after 100 samples"},
                    FailureCase{"sigrok:demo:pattern=all-low:limit_samples=100", "1",
                                "the device stopped sending after 100 samples"}));

TEST_F(RonselScenario, ADriverLibsigrokDoesNotHaveIsAStartError) {
    ASSERT_TRUE(launch("sigrok_no_driver"));
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out,
              "LA_LPT1=sigrok:nosuchdriver: libsigrok has no driver "
              "nosuchdriver (sigrok-cli -L lists them)\n");
    EXPECT_FALSE(shot_exists("question.png"));
}

}  // namespace
