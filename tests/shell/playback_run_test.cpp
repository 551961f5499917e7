// "Воспроизвед" in the real program, run headless in virtual time with a
// loop-back plug (sim:loop) on the output port.
#include <gtest/gtest.h>

#include <string>

#include "menus_panel_screen.h"

namespace {

using namespace menus_test;

const std::string RECORD = "click 60 380\n";    // "   Запись  "
const std::string PLAYBACK = "click 60 414\n";  // "Воспроизвед"
// " Опции " -> "Цикл-воспроизведение" (its fourth entry).
const std::string LOOP_OPTION = "click 225 8\nclick 246 85\n";
const std::string WAIT_ALL = "click 170 360\n";  // the sync mode "Жд.все"
// The channel window and the waveform window with their traces.
const Box VIEW{0, 19, 639, 320};

// A recording of 100 changing samples, the last of them 0Ah (B and D high);
// after it the buffer is left at 0, so the record length is 100 and a
// playback puts out samples 0..99.
std::string pattern_capture() {
    std::string bytes;
    for (int i = 0; i < 99; ++i) bytes.push_back(static_cast<char>((i * 5 + 3) & 0x0F));
    bytes.push_back(0x0A);
    return bytes;
}

// With the output port looped back to the input port, a recording taken after
// a playback holds the levels the playback left on the lines: its last sample.
// The same screen as a recording of constant lines at 0Ah; without the
// playback the lines are still low.
TEST(PlaybackRun, RecordingAfterPlaybackShowsWhatWasPlayed) {
    const std::map<std::string, std::string> loop{{"LA_LPT1", "sim:loop"}};

    Session played;
    shell_test::write_file(played.dir().file("pattern.bin"), pattern_capture());
    played.run(PLAYBACK + RECORD + played.shot("after.png"), loop, {"pattern.bin"});

    Session constant;
    constant.run(RECORD + constant.shot("after.png"), {{"LA_LPT1", "sim:const:A"}});

    Session not_played;
    shell_test::write_file(not_played.dir().file("pattern.bin"), pattern_capture());
    not_played.run(RECORD + not_played.shot("after.png"), loop, {"pattern.bin"});

    const std::string shown = region(played.image("after.png"), VIEW);
    EXPECT_EQ(shown, region(constant.image("after.png"), VIEW));
    EXPECT_NE(shown, region(not_played.image("after.png"), VIEW));
}

// "Цикл-воспроизведение" plays the recording again and again until the right
// mouse button; afterwards the panel works as before.
TEST(PlaybackRun, LoopedPlaybackEndsWithTheRightButton) {
    Session run("INPORT=LPT1\nOUTPORT=LPT2\n");
    std::string script = RECORD + LOOP_OPTION + run.shot("before.png") + PLAYBACK;
    script += "sleep 500\nnow down right\nnow up right\n";
    script += run.shot("stopped.png") + WAIT_ALL + run.shot("wait_all.png");
    run.run(script, {{"LA_LPT1", "sim:counter:1000"}, {"LA_LPT2", "sim:loop"}});

    // Nothing on the screen tells of the playback once it is over.
    EXPECT_EQ(region(run.image("stopped.png"), Box{0, 0, 639, 479}),
              region(run.image("before.png"), Box{0, 0, 639, 479}));
    // The skip count turns black: the click after the playback was handled.
    EXPECT_TRUE(text_at(run.image("wait_all.png"), 3 + 19 * 8, 325 + 8 * 14, "00001", BLACK));
}

// Nothing recorded, nothing played: the command returns at once.
TEST(PlaybackRun, NothingToPlayAfterNew) {
    Session run;
    run.run(run.shot("before.png") + PLAYBACK + run.shot("after.png"), {{"LA_LPT1", "sim:loop"}});
    EXPECT_EQ(region(run.image("after.png"), Box{0, 0, 639, 479}),
              region(run.image("before.png"), Box{0, 0, 639, 479}));
}

}  // namespace
