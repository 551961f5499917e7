// The built program run as a user runs it: headless, in virtual machine time,
// on simulated ports, fed by the input scripts in scenarios/, its screenshots
// checked pixel by pixel.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "printable.h"
#include "scenario_fixture.h"
#include "screen_check.h"
#include "tests/support/run_program.h"
#include "tests/support/stub_kernel.h"

namespace {

using namespace ronsel_test;

// ---- the port question ----

struct PortCase {
    const char* answer;
    uint8_t sample;  // what the chosen port reads
};
void PrintTo(const PortCase& c, std::ostream* os) {
    *os << ronsel_test::printable(c.answer);
}

class RonselPortChoice : public RonselScenario, public testing::WithParamInterface<PortCase> {};

TEST_P(RonselPortChoice, TwoReads279hAndEveryOtherAnswer379h) {
    const std::string answer = GetParam().answer;
    ASSERT_TRUE(run("port_choice", {{"answer", answer}}));
    const Screen question = shot("question.png");
    EXPECT_TRUE(row_is(question, 0, PORT_QUESTION));
    EXPECT_TRUE(rows_blank(question, 1, 24));
    EXPECT_TRUE(start_menu(shot("menu.png")));
    EXPECT_TRUE(picture_is(shot("picture.png"), constant(GetParam().sample)));
}

INSTANTIATE_TEST_SUITE_P(Answers, RonselPortChoice,
                         testing::Values(PortCase{"2", 0xFF}, PortCase{"1", 0x8F},
                                         PortCase{"3", 0x8F}, PortCase{"0", 0x8F},
                                         PortCase{"", 0x8F}));

// ---- menus ----

TEST_F(RonselScenario, MenuTextsAndAnswerSixEndsAfterModeAndStatus) {
    ASSERT_TRUE(run("menu_texts"));
    EXPECT_TRUE(start_menu(shot("menu.png")));
    const Screen mode = shot("mode.png");
    EXPECT_TRUE(menu_on(mode, 0));
    EXPECT_TRUE(row_is(mode, 8, "? 6"));
    for (size_t i = 0; i < MODES.size(); ++i)
        EXPECT_TRUE(row_is(mode, 9 + static_cast<int>(i), MODES[i]));
    EXPECT_TRUE(row_is(mode, 12, "? "));
    EXPECT_TRUE(rows_blank(mode, 13, 24));
    EXPECT_FALSE(shot_exists("after.png"));
}

TEST_F(RonselScenario, EmptyAnswersMeanLpt1AndCyclicStartAfterTheModeQuestion) {
    ASSERT_TRUE(run("empty_answers"));
    const Screen mode = shot("mode.png");
    EXPECT_TRUE(menu_on(mode, 0));
    EXPECT_TRUE(row_is(mode, 8, "? "));
    for (size_t i = 0; i < MODES.size(); ++i)
        EXPECT_TRUE(row_is(mode, 9 + static_cast<int>(i), MODES[i]));
    // Cyclic: in virtual time each shot catches one exact moment, here a
    // whole picture of lines B-D high, never a text.
    EXPECT_TRUE(picture_is(shot("cyclic1.png"), constant(0xF7)));
    EXPECT_TRUE(picture_is(shot("cyclic2.png"), constant(0xF7)));
    EXPECT_FALSE(shot_exists("after.png"));  // Q ended it
}

// ---- start conditions ----

TEST_F(RonselScenario, AWaitKeepsTheStatusScreenUpUntilEscapeReturnsToTheMenu) {
    ASSERT_TRUE(run("waits"));
    const char* words[] = {"автоматический", "однократный", "автоматический", "однократный"};
    for (int ch = 1; ch <= 4; ++ch) {
        SCOPED_TRACE("channel " + std::to_string(ch));
        // Built by appending: GCC 12 at -O3 misreads `" " + std::string` as an overlap.
        const std::string number = std::to_string(ch);
        std::string channel = " ";
        channel.append(number).append(" ");
        EXPECT_TRUE(status_screen(shot(std::string("status").append(number).append(".png")),
                                  channel, words[ch - 1]));
        EXPECT_TRUE(start_menu(shot(std::string("menu").append(number).append(".png"))));
    }
}

TEST_F(RonselScenario, LevelsThatAlreadyHoldStartTheCaptureAtOnce) {
    ASSERT_TRUE(run("levels"));
    for (int ch = 1; ch <= 4; ++ch) {
        SCOPED_TRACE("channel " + std::to_string(ch));
        // Line A high, B-D low: the sample 8Fh, drawn as 08h is.
        EXPECT_TRUE(picture_is(shot("picture" + std::to_string(ch) + ".png"), constant(0x8F)));
    }
}

// ---- pictures ----

struct DotRowsCase {
    const char* lines;    // the simulated levels, bit 0 = line A
    const char* channel;  // a channel whose start level they hold
    uint8_t sample;       // the status byte the port reads
    std::array<int, 4> rows;
};
void PrintTo(const DotRowsCase& c, std::ostream* os) {
    *os << "lines_" << c.lines;
}

class RonselDotRows : public RonselScenario, public testing::WithParamInterface<DotRowsCase> {};

TEST_P(RonselDotRows, EachChannelOnItsHighOrLowRow) {
    ASSERT_TRUE(run("dot_rows", {{"lines", GetParam().lines}, {"channel", GetParam().channel}}));
    const Screen s = shot("picture.png");
    EXPECT_TRUE(picture_is(s, constant(GetParam().sample)));
    for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(s.at(0, GetParam().rows[ch]), 1) << ch;
}

// The simulated port reads 1 in the bits that carry no line, so 08h comes as
// 8Fh and 78h as FFh: bits 0-2 and 7 are not drawn.
INSTANTIATE_TEST_SUITE_P(Samples, RonselDotRows,
                         testing::Values(DotRowsCase{"1", "1", 0x8F, {0, 60, 100, 140}},
                                         DotRowsCase{"F", "1", 0xFF, {0, 40, 80, 120}},
                                         DotRowsCase{"0", "2", 0x87, {20, 60, 100, 140}}));

// What a counter's picture must show: each count one more than the last,
// one every 32-33 columns.
void expect_counter_picture(const std::vector<uint8_t>& lines) {
    // 14000 counts a second, a sample every 1110 ns, every second sample
    // drawn: a new count every 32.2 columns, each one more than the last.
    // Channel 1 started the capture on a high line A, so the first count is odd.
    EXPECT_EQ(lines[0] & 1, 1);
    std::vector<size_t> changes;
    for (size_t i = 1; i < lines.size(); ++i) {
        if (lines[i] == lines[i - 1]) continue;
        EXPECT_EQ(lines[i], (lines[i - 1] + 1) & 0x0F) << "column " << i;
        changes.push_back(i);
    }
    ASSERT_GE(changes.size(), 8u);
    for (size_t k = 1; k < changes.size(); ++k) {
        EXPECT_GE(changes[k] - changes[k - 1], 32u) << k;
        EXPECT_LE(changes[k] - changes[k - 1], 33u) << k;
    }
}

TEST_F(RonselScenario, ACounterLooksLikeACounter) {
    ASSERT_TRUE(run("counter"));
    std::vector<uint8_t> lines;
    ASSERT_TRUE(read_picture(shot("counter.png"), lines));
    expect_counter_picture(lines);
}

// The same counter on a parallel port through ppdev and on a USB serial
// adapter's modem lines, both through the stand-in kernel.
TEST_F(RonselScenario, ACounterOnTheRealPortPathsLooksLikeACounter) {
    test_support::make_stub_devices(dir);
    const std::map<std::string, std::string> stub = test_support::stub_env(dir, "counter:7000");
    for (const char* device : {"parport9", "ttyUSB9"}) {
        SCOPED_TRACE(device);
        ASSERT_TRUE(run("probe_counter", {{"stub", stub.at("LD_PRELOAD")},
                                          {"devices", dir},
                                          {"device", dir + "/" + device},
                                          {"asan", stub.at("ASAN_OPTIONS")}}));
        std::vector<uint8_t> lines;
        ASSERT_TRUE(read_picture(shot("counter.png"), lines));
        expect_counter_picture(lines);
    }
}

// ---- after the picture ----

TEST_F(RonselScenario, SingleShotQWhileWaitingForTheKeyReturnsQAlreadyTypedEnds) {
    ASSERT_TRUE(run("single_shot"));
    EXPECT_TRUE(picture_is(shot("picture.png"), constant(0x8F)));
    EXPECT_TRUE(start_menu(shot("menu.png")));
    EXPECT_TRUE(status_screen(shot("status.png"), " 1 ", "однократный"));
    EXPECT_FALSE(shot_exists("after.png"));
}

// One value of automatic.bin before the step to a high line C, as the last
// picture of a run of pictures shows it: the capture began on `first` and may
// have run into the change.
testing::AssertionResult last_picture_of_a_phase(const Screen& s, uint8_t first) {
    std::vector<uint8_t> lines;
    if (auto r = read_picture(s, lines); !r) return r;
    if (lines[0] != first) return testing::AssertionFailure() << "begins with " << int(lines[0]);
    size_t i = 0;
    while (i < lines.size() && lines[i] == first) ++i;
    while (i < lines.size() && lines[i] == 0x4) ++i;
    if (i != lines.size())
        return testing::AssertionFailure() << "column " << i << " shows " << int(lines[i]);
    return testing::AssertionSuccess();
}

TEST_F(RonselScenario, AutomaticWaitsAgainWithThePictureUpAndCapturesWhenTheLevelReturns) {
    ASSERT_TRUE(run("automatic"));
    EXPECT_TRUE(last_picture_of_a_phase(shot("wait1.png"), 0x1));
    EXPECT_TRUE(last_picture_of_a_phase(shot("wait2.png"), 0x2));
    EXPECT_FALSE(shot_exists("after.png"));  // q, typed during the wait
}

TEST_F(RonselScenario, CyclicShowsNoModeNoStatusAndRunsUntilq) {
    ASSERT_TRUE(run("cyclic"));
    for (int i = 1; i <= 4; ++i)
        EXPECT_TRUE(picture_is(shot("cyclic" + std::to_string(i) + ".png"), constant(0xAF))) << i;
    EXPECT_FALSE(shot_exists("after.png"));
}

// Virtual time is exact: one script started many times at once, the host
// loaded by all of them, gives one screenshot, byte for byte.
TEST_F(RonselScenario, OneScriptRunManyTimesAtOnceGivesOneScreenshot) {
    constexpr int RUNS = 24;
    std::ifstream in(SCENARIOS + "/cyclic_moment.txt");
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::string> dirs(RUNS);
    std::vector<test_support::RunResult> results(RUNS);
    std::vector<std::thread> runs;
    for (int i = 0; i < RUNS; ++i) {
        dirs[static_cast<size_t>(i)] = dir + "/run" + std::to_string(i);
        std::filesystem::create_directory(dirs[static_cast<size_t>(i)]);
        runs.emplace_back([&, i] {
            results[static_cast<size_t>(i)] = test_support::run_program(
                dirs[static_cast<size_t>(i)], "timeout", {RUN_LIMIT_S, RONSEL},
                {"LA_LPT1=sim:const:1"}, text.str());
        });
    }
    for (std::thread& t : runs) t.join();
    const std::string first = test_support::read_file(dirs[0] + "/moment.png");
    ASSERT_FALSE(first.empty());
    // Line A high, B-D low, every dot drawn.
    Screen s;
    ASSERT_TRUE(screen_from_png(dirs[0] + "/moment.png", s));
    EXPECT_TRUE(picture_is(s, constant(0x8F)));
    for (int i = 0; i < RUNS; ++i) {
        EXPECT_EQ(results[static_cast<size_t>(i)].exit_code, 0) << i;
        EXPECT_TRUE(test_support::read_file(dirs[static_cast<size_t>(i)] + "/moment.png") == first)
            << "run " << i << " saw another moment";
    }
}

TEST_F(RonselScenario, AFirstModeAnswerOfTwoShowsNoWordAndEndsAfterOnePicture) {
    ASSERT_TRUE(run("mode_two"));
    EXPECT_TRUE(status_screen(shot("status.png"), " 1 ", ""));
    EXPECT_FALSE(shot_exists("after.png"));
}

TEST_F(RonselScenario, AModeAnswerOfTwoKeepsTheWordOfTheModeBefore) {
    ASSERT_TRUE(run("mode_two_after_single_shot"));
    EXPECT_TRUE(picture_is(shot("picture.png"), constant(0x8F)));
    EXPECT_TRUE(status_screen(shot("status.png"), " 1 ", "однократный"));
    EXPECT_FALSE(shot_exists("after.png"));
}

// ---- bad input ----

TEST_F(RonselScenario, BadAnswersAreRedoFromStartNeverAFault) {
    ASSERT_TRUE(run("bad_input"));
    const Screen port = shot("port.png");
    const std::string redo = "Redo from start";
    EXPECT_TRUE(row_is(port, 0, PORT_QUESTION + "abc"));
    EXPECT_TRUE(row_is(port, 1, redo));
    EXPECT_TRUE(row_is(port, 2, PORT_QUESTION + "один"));
    EXPECT_TRUE(row_is(port, 3, redo));
    // 200 nines typed, 80 kept: the echo wraps into the next row.
    EXPECT_TRUE(row_is(port, 4, PORT_QUESTION + std::string(80, '9')));
    EXPECT_TRUE(row_is(port, 6, redo));
    EXPECT_TRUE(row_is(port, 7, PORT_QUESTION + "1e39"));
    EXPECT_TRUE(row_is(port, 8, redo));
    EXPECT_TRUE(row_is(port, 9, PORT_QUESTION + "1,5"));
    EXPECT_TRUE(row_is(port, 10, redo));
    EXPECT_TRUE(row_is(port, 11, PORT_QUESTION));
    EXPECT_TRUE(rows_blank(port, 12, 24));

    const Screen menu_redo = shot("menu_redo.png");
    EXPECT_TRUE(menu_on(menu_redo, 0));
    EXPECT_TRUE(row_is(menu_redo, 8, "? x1"));
    EXPECT_TRUE(row_is(menu_redo, 9, redo));
    EXPECT_TRUE(row_is(menu_redo, 10, "? "));

    EXPECT_TRUE(start_menu(shot("menu_again.png")));

    const Screen mode_redo = shot("mode_redo.png");
    EXPECT_TRUE(menu_on(mode_redo, 0));
    EXPECT_TRUE(row_is(mode_redo, 8, "? " + std::string(41, '9')));
    EXPECT_TRUE(row_is(mode_redo, 9, redo));
    EXPECT_TRUE(row_is(mode_redo, 10, "? 1"));
    EXPECT_TRUE(row_is(mode_redo, 11, MODES[0]));
    EXPECT_TRUE(row_is(mode_redo, 14, "? 1e99"));
    EXPECT_TRUE(row_is(mode_redo, 15, redo));
    EXPECT_TRUE(row_is(mode_redo, 16, "? "));

    // 2.0 chose LPT2, where line A is high: channel 1 started at once.
    EXPECT_TRUE(picture_is(shot("picture.png"), constant(0xFF)));
}

}  // namespace
