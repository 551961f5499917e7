// The machine seen from outside: a program run headless under scripts.
#include "platform/machine.h"

#include <SDL_scancode.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "platform/display.h"
#include "platform/mouse.h"
#include "platform/screenshot.h"
#include "platform/script.h"
#include "platform/video.h"
#include "tests/support/run_program.h"

using namespace test_support;

namespace {

// The mode is the program's only argument and picks what it does; extra environment settings are
// optional.
RunResult run(const std::string& dir, const std::string& mode, const std::string& script,
              std::vector<std::string> env = {}) {
    return run_program(dir, MACHINE_TEST_PROGRAM, {mode}, env, script);
}

class MachineRun : public ::testing::Test {
  protected:
    ScopedTempDir temp{"machine"};
    std::string dir = temp.str();
};

TEST_F(MachineRun, KeysAndClicksReachTheProgramInOrderAndShowInTheShot) {
    RunResult r =
        run(dir, "echo", "key A\nkey X alt\nclick 100 200\nclick 5 6 right\nshot s.png\nend\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // A key line holds scan code, character and shift bits in hex, then the time in ms. X with Alt
    // has no character, hence 00 and bits 08. One click becomes a move, a press and a release,
    // with button 0 for left and 1 for right.
    EXPECT_EQ(r.out,
              "started\n"
              "key 1E 61 00 t=0\n"
              "key 2D 00 08 t=0\n"
              "mouse move 0 100 200\nmouse press 0 100 200\nmouse release 0 100 200\n"
              "mouse move 0 5 6\nmouse press 1 5 6\nmouse release 1 5 6\n");
    platform::IndexedImage img;
    std::string error;
    ASSERT_TRUE(platform::png_read_indexed(dir + "/s.png", img, error)) << error;
    ASSERT_EQ(img.width, 640);
    ASSERT_EQ(img.height, 480);
    // Row 0 records the keys in order, each as the low four bits of its scan code: 0x1E gives
    // colour 14 and 0x2D gives 13. A click leaves a dot of colour 14.
    EXPECT_EQ(img.at(0, 0), 0x1E & 0x0F);
    EXPECT_EQ(img.at(1, 0), 0x2D & 0x0F);
    EXPECT_EQ(img.at(100, 200), 14);
    EXPECT_EQ(img.at(5, 6), 14);
    EXPECT_EQ(img.at(6, 6), 0);
    ASSERT_EQ(img.palette.size(), 16u);
    // 32 * 255 / 63 is 129.5, stored as 130. Merely multiplying by four would give 128 here and
    // 252 for full intensity.
    EXPECT_EQ(img.palette[6].red, 130);  // the DAC the program set: 32 of 63
    EXPECT_EQ(img.palette[15].red, 255);
}

TEST_F(MachineRun, ProgramExitPrintsItsQueuedTextsAfterTheScreenInUtf8) {
    RunResult r = run(dir, "echo", "type q\n");
    // The code 3 is the program's own and has to come through unchanged, unlike the 0 of a
    // scripted end.
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.out, "started\nkey 10 71 00 t=0\nbye\nВыход\n");
}

TEST_F(MachineRun, EndSwitchesOffWithCodeZeroAndNoTexts) {
    // The q after the end would make the program leave with code 3 and its texts, so their absence
    // shows that nothing after the end was played.
    RunResult r = run(dir, "echo", "key B\nend\nkey q\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "started\nkey 30 62 00 t=0\n");
}

TEST_F(MachineRun, TypeGivesShiftedAndCyrillicCharacters) {
    RunResult r = run(dir, "keys", "type A1!я\nkey Esc\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The script supplies the shift a character needs: 'A' and '!' carry bits 02, while '1' has
    // none although it shares key 02 with '!'. The Cyrillic letter has no key, so its scan code is
    // 00.
    EXPECT_EQ(r.out,
              "started\n"
              "key 1E 41 02 t=0\n"
              "key 02 31 00 t=0\n"
              "key 02 21 02 t=0\n"
              "key 00 EF 00 t=0\n"  // 'я' is 0xEF in code page 866
              "key 01 1B 00 t=0\n");
}

TEST_F(MachineRun, SleepMovesVirtualTimeAndHoldRepeatsAtTheTypematicRate) {
    // First repeat after 500 ms, then 10.9 per second: five more before 1000 ms.
    RunResult r = run(dir, "keys", "sleep 250\nkey Space\nhold Down 1000\nkey Esc\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Down goes down at 250 ms and first repeats at 750. Each further repeat comes 91.74 ms later
    // and is printed in whole milliseconds, so 841.7 shows as 841. After 1208 the next would fall
    // near 1300, but the key is released at 1250, when Esc follows.
    EXPECT_EQ(r.out,
              "started\n"
              "key 39 20 00 t=250\n"
              "key 50 00 00 t=250\n"
              "key 50 00 00 t=750\n"
              "key 50 00 00 t=841\n"
              "key 50 00 00 t=933\n"
              "key 50 00 00 t=1025\n"
              "key 50 00 00 t=1116\n"
              "key 50 00 00 t=1208\n"
              "key 01 1B 00 t=1250\n");
}

TEST_F(MachineRun, EverySleepLetsItsTimePassInRealTimeToo) {
    // Three sleeps of 150 ms before the key: in real time the key comes no
    // sooner than 450 ms after the start (only a lower bound is certain).
    RunResult r = run(dir, "keys", "sleep 150\nsleep 150\nsleep 150\nkey Space\nkey Esc\n",
                      {"LA_CLOCK=real"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    unsigned long long ms = 0;
    // The result is 1 only if all the text before the number matched, so this also proves that
    // Space was the first key.
    ASSERT_EQ(std::sscanf(r.out.c_str(), "started\nkey 39 20 00 t=%llu", &ms), 1) << r.out;
    EXPECT_GE(ms, 450u) << r.out;
}

TEST_F(MachineRun, NowActsOnAPollingProgram) {
    RunResult r = run(dir, "poll", "now sleep 50\nnow shot p.png\nnow key Esc\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    platform::IndexedImage img;
    std::string error;
    ASSERT_TRUE(platform::png_read_indexed(dir + "/p.png", img, error)) << error;
    // Row 10 is the top of the area that the polling program fills.
    EXPECT_EQ(img.at(0, 10), 12);  // it was drawing while it polled
}

TEST_F(MachineRun, SleepHoldsABusyProgramSoNowCommandsActAtThatMoment) {
    // The poll loop takes the key at the first look after 50 ms, and the two
    // runs' screens are the same to the pixel.
    const std::string script = "now sleep 20\nsleep 30\nnow shot p.png\nnow key Esc\n";
    RunResult first = run(dir, "poll", script);
    EXPECT_EQ(first.exit_code, 0) << first.err;
    // The two sleeps add up, 20 + 30, whether or not they are marked with now.
    EXPECT_EQ(first.out, "started\nkey 01 1B 00 t=50\n");
    // Both runs share one directory and the second overwrites the shot, so the first is kept in
    // memory.
    const std::string first_png = read_file(dir + "/p.png");
    RunResult second = run(dir, "poll", script);
    EXPECT_EQ(second.out, first.out);
    EXPECT_EQ(read_file(dir + "/p.png"), first_png);
    platform::IndexedImage img;
    std::string error;
    ASSERT_TRUE(platform::png_read_indexed(dir + "/p.png", img, error)) << error;
    // One pixel a pass, 11 us a pass: the shot shows the 50th millisecond.
    int drawn = 0;
    for (int y = 10; y < 480; ++y)
        for (int x = 0; x < 640; ++x) drawn += img.at(x, y) == 12;
    // 50 ms / 11 us is about 4545 passes, and the bounds leave five pixels either way.
    EXPECT_GE(drawn, 4540);
    EXPECT_LE(drawn, 4550);
}

TEST_F(MachineRun, RetraceIsASixtyHertzGridOfMachineTime) {
    RunResult r = run(dir, "retrace", "");
    EXPECT_EQ(r.exit_code, 0);
    // The steps between the three times are 16666666 ns each, a sixtieth of a second cut to whole
    // nanoseconds.
    EXPECT_EQ(r.out, "started\nretrace 18096666\nretrace 34763332\nretrace 51429998\n");
}

TEST_F(MachineRun, ScriptErrorsStopTheRunBeforeTheProgramStarts) {
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"key A\nfrobnicate\n", "line 2: unknown command \"frobnicate\""},
        {"# comment\n\nsleep x\n", "line 3: sleep needs a number of milliseconds"},
        {"click 700 10\n", "line 1: click needs X (0-639) and Y (0-479)"},
        {"key Nokey\n", "line 1: unknown key \"Nokey\""},
        {"key A meta\n", "line 1: unknown modifier \"meta\""},
        {"now\n", "line 1: \"now\" needs a command after it"},
        {"hold A\n", "line 1: hold needs a key and a number of milliseconds"},
    };
    for (const Case& c : cases) {
        RunResult r = run(dir, "echo", c.script);
        EXPECT_EQ(r.exit_code, 2) << c.script;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Even the valid "key A" ahead of a bad line leaves no output: the whole script is checked
        // before the program starts.
        EXPECT_EQ(r.out, "") << c.script;
    }
}

TEST_F(MachineRun, BadEnvironmentIsAClearErrorWithCodeOne) {
    RunResult r = run(dir, "echo", "", {"LA_CLOCK=fast"});
    EXPECT_EQ(r.exit_code, 1);
    // These messages arrive on standard output, while script errors go to standard error and end
    // with code 2.
    EXPECT_NE(r.out.find("LA_CLOCK must be"), std::string::npos);
    r = run(dir, "echo", "", {"LA_SCALE=0"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("LA_SCALE must be"), std::string::npos);
}

TEST(ScriptParse, CommentsNowAndTheRestOfTheLineForType) {
    std::vector<platform::ScriptCommand> cmds;
    std::string error;
    ASSERT_TRUE(platform::script_parse(
        "# start\nnow down right # the abort\r\ntype  a # b\nshot x.png\nkey F10 ctrl shift\n",
        cmds, error))
        << error;
    // Five lines give four commands, since a line with only a comment yields none.
    ASSERT_EQ(cmds.size(), 4u);
    EXPECT_TRUE(cmds[0].now);
    EXPECT_EQ(cmds[0].op, platform::ScriptOp::down);
    EXPECT_EQ(cmds[0].button, platform::MouseButton::right);
    // Only one blank after type is the separator. The second belongs to the text, and so does the
    // #, which starts a comment in other commands.
    EXPECT_EQ(cmds[1].text, " a # b");
    EXPECT_EQ(cmds[2].text, "x.png");
    EXPECT_EQ(cmds[3].scan_code, 0x44);
    EXPECT_EQ(cmds[3].modifiers, platform::SCRIPT_MOD_CTRL | platform::SCRIPT_MOD_SHIFT);
}

TEST(ScriptParse, KeyNamesGiveTheirScanCodes) {
    // The digit row runs from 1 to 9 and then 0, so "0" has the code after "9". Letters are
    // accepted in either case.
    const std::pair<const char*, uint8_t> names[] = {
        {"Esc", 0x01},   {"Tab", 0x0F},    {"Enter", 0x1C},     {"X", 0x2D},       {"F1", 0x3B},
        {"F10", 0x44},   {"Home", 0x47},   {"PgUp", 0x49},      {"KPMinus", 0x4A}, {"Left", 0x4B},
        {"Right", 0x4D}, {"KPPlus", 0x4E}, {"End", 0x4F},       {"PgDn", 0x51},    {"0", 0x0B},
        {"9", 0x0A},     {"F12", 0x58},    {"Backspace", 0x0E}, {"Del", 0x53},     {"q", 0x10},
    };
    for (auto [name, code] : names) EXPECT_EQ(platform::script_key_scan_code(name), code) << name;
    // 0 stands for an unknown name, so no key may have it as its code.
    EXPECT_EQ(platform::script_key_scan_code("F13"), 0);
}

}  // namespace

namespace {

// Runs inside the test process on the global video and mouse state, so it resets the mouse and
// returns to text mode at the end.
TEST(Presenter, FrameGoesThroughTheDacAndThePointerIsDrawnOverIt) {
    using namespace platform;
    video_set_mode(VideoMode::vga_640x480x16);
    mouse_hw_reset();
    put_pixel(50, 60, 4);
    put_pixel(0, 0, 1);
    dac_set(4, DacEntry{63, 0, 0});
    std::vector<uint32_t> out(640 * 480);
    render_frame(out.data());
    // The frame is stored row by row, so a pixel is at y * 640 + x, as alpha, red, green, blue
    // from the top byte down. DAC values are stretched from 63 to 255: 42 becomes 170, or 0xAA.
    EXPECT_EQ(out[60 * 640 + 50], 0xFFFF0000u);
    EXPECT_EQ(out[0], 0xFF0000AAu);  // colour 1 is 0,0,42
    // The pointer, shown and over (50, 60): its tip is black outline.
    mouse_show();
    mouse_hw_move(50, 60);
    render_frame(out.data());
    EXPECT_EQ(out[60 * 640 + 50], 0xFF000000u);
    EXPECT_EQ(out[62 * 640 + 51], 0xFFFFFFFFu);  // the white inside of the arrow
    // Over the exclusion rectangle it is not drawn.
    mouse_set_exclusion(ScreenRect{40, 50, 70, 80});
    render_frame(out.data());
    // The red dot is back because the pointer goes only into the output frame and never into the
    // screen's own pixels.
    EXPECT_EQ(out[60 * 640 + 50], 0xFFFF0000u);
    mouse_hw_reset();
    video_set_mode(VideoMode::text);
}

TEST(Presenter, SdlScanCodesBecomePcScanCodes) {
    // SDL numbers keys differently from the PC: its X is 27, the PC's is 0x2D. A key outside the
    // table, such as Application, gives 0.
    EXPECT_EQ(platform::pc_scan_code_from_sdl(SDL_SCANCODE_ESCAPE), 0x01);
    EXPECT_EQ(platform::pc_scan_code_from_sdl(SDL_SCANCODE_X), 0x2D);
    EXPECT_EQ(platform::pc_scan_code_from_sdl(SDL_SCANCODE_F10), 0x44);
    EXPECT_EQ(platform::pc_scan_code_from_sdl(SDL_SCANCODE_KP_PLUS), 0x4E);
    EXPECT_EQ(platform::pc_scan_code_from_sdl(SDL_SCANCODE_RSHIFT), 0x36);
    EXPECT_EQ(platform::pc_scan_code_from_sdl(SDL_SCANCODE_PAGEDOWN), 0x51);
    EXPECT_EQ(platform::pc_scan_code_from_sdl(SDL_SCANCODE_APPLICATION), 0);
}

// The window's scale without LA_SCALE: the largest whole one at which the
// screen and a title bar fit the area the display's panels leave free.
TEST(Presenter, TheWindowTakesTheLargestScaleThatFitsTheDisplay) {
    struct Case {
        int width, height, scale;
    };
    const Case cases[] = {
        {1024, 768, 1},  {1024, 740, 1},  {1280, 1024, 2}, {1280, 1000, 2}, {1280, 999, 1},
        {1279, 1024, 1}, {1366, 738, 1},  {1920, 1080, 2}, {1920, 1053, 2}, {2560, 1440, 2},
        {2560, 1600, 3}, {3840, 2160, 4}, {7680, 4320, 8}, {9999, 9999, 8}, {640, 480, 1},
        {320, 200, 1},   {0, 0, 1},       {-1, -1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::fitting_window_scale(c.width, c.height), c.scale)
            << c.width << "x" << c.height;
    }
}

// The real window on X servers of several sizes: the scale that fits, unless
// LA_SCALE says another. xwininfo gives the window's size and place.
TEST_F(MachineRun, TheWindowFitsTheScreenUnlessLaScaleSaysOtherwise) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1 && command -v xwininfo >/dev/null 2>&1") !=
        0)
        GTEST_SKIP() << "no xvfb-run or xwininfo";
    struct Case {
        const char* screen;
        const char* scale;  // LA_SCALE, "" for none
        int width, height;  // the window's
    };
    const Case cases[] = {
        {"1024x768", "", 640, 480},
        {"1280x1024", "", 1280, 960},
        {"1024x768", "2", 1280, 960},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.screen) + " LA_SCALE=" + c.scale);
        const std::string tree = dir + "/tree" + std::to_string(round);
        // The program in its window until it shows up in the server's tree.
        const std::string inner =
            "env -u LA_SCRIPT " +
            (std::string(c.scale).empty() ? std::string("-u LA_SCALE ")
                                          : std::string("LA_SCALE=") + c.scale + " ") +
            "LA_VIDEO=window " + shell_quote(MACHINE_TEST_PROGRAM) + " echo >" +
            shell_quote(tree + ".log") + " 2>&1 & pid=$!; " +
            // Taken once the window has stood still for a moment: a window
            // manager-less server may see it made, dropped and made again
            // while the renderer is chosen, and a busy machine looks between.
            "w() { xwininfo -root -tree 2>/dev/null | grep '\"Machine_test_program\"'; }; "
            "for i in $(seq 1200); do "
            "  a=$(w) && sleep 0.2 && [ \"$(w)\" = \"$a\" ] && break; "
            "  sleep 0.05; "
            "done; "
            "xwininfo -root -tree >" +
            shell_quote(tree) + "; kill $pid; wait $pid; true";
        // A server number of its own (see launcher_run_test.cpp), and -noreset:
        // each xwininfo is a client, and the last one leaving resets the server.
        const std::string server = std::to_string(1000 + (::getpid() % 500) * 4 + round++);
        const std::string cmd = "cd " + shell_quote(dir) + " && timeout 120 xvfb-run -a -n " +
                                server + " -s '-noreset -screen 0 " + c.screen + "x24' sh -c " +
                                shell_quote(inner);
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        const std::string windows = read_file(tree);
        std::smatch found;
        ASSERT_TRUE(std::regex_search(windows, found,
                                      std::regex("\"Machine_test_program\": .* "
                                                 "(\\d+)x(\\d+)\\+(-?\\d+)\\+(-?\\d+)")))
            << windows << "the program said:\n"
            << read_file(tree + ".log");
        EXPECT_EQ(std::stoi(found[1]), c.width) << windows;
        EXPECT_EQ(std::stoi(found[2]), c.height) << windows;
        if (std::string(c.scale).empty()) {
            // Centred, and all of it on the screen.
            const int screen_width = std::stoi(c.screen);
            EXPECT_EQ(std::stoi(found[3]), (screen_width - c.width) / 2) << windows;
            EXPECT_GE(std::stoi(found[4]), 0) << windows;
        }
    }
}

TEST_F(MachineRun, NoDisplayForTheWindowIsAClearErrorNamingHeadless) {
    // Both display variables are removed, so a desktop session running the tests cannot provide a
    // window, and so is any driver forced on SDL.
    const std::string cmd = "cd " + shell_quote(dir) +
                            " && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER"
                            " LA_VIDEO=window " +
                            shell_quote(MACHINE_TEST_PROGRAM) + " echo >stdout.txt 2>stderr.txt";
    int status = std::system(cmd.c_str());
    // system() returns a wait status, so a normal exit must be confirmed before the exit code is
    // read from it.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string out = read_file(dir + "/stdout.txt");
    EXPECT_NE(out.find("LA_VIDEO=headless"), std::string::npos) << out;
    EXPECT_EQ(out.find("started"), std::string::npos);  // the program never ran
}

// The real window, on an X server without a screen when one is installed.
TEST_F(MachineRun, TheSdlWindowRunsTheSameScript) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xvfb-run";
    write_file(dir + "/script.txt", "key A\nclick 10 10\nshot w.png\nend\n");
    // The -a option picks a free server number, so parallel runs do not collide. A run that hangs
    // is ended after 60 seconds with a nonzero status, which fails the test instead of blocking
    // it.
    const std::string cmd = "cd " + shell_quote(dir) +
                            " && timeout 60 xvfb-run -a env LA_VIDEO=window LA_CLOCK=virtual"
                            " LA_SCRIPT=script.txt " +
                            shell_quote(MACHINE_TEST_PROGRAM) + " echo >stdout.txt 2>stderr.txt";
    int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << read_file(dir + "/stderr.txt");
    EXPECT_NE(read_file(dir + "/stdout.txt").find("key 1E 61 00"), std::string::npos);
    platform::IndexedImage img;
    std::string error;
    ASSERT_TRUE(platform::png_read_indexed(dir + "/w.png", img, error)) << error;
    // The same marks as in the headless run: the key's low four bits in the corner and colour 14
    // at the click.
    EXPECT_EQ(img.at(0, 0), 0x1E & 0x0F);
    EXPECT_EQ(img.at(10, 10), 14);
}

}  // namespace
