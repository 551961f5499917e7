// Files that would block or kill the analyser: named pipes where it expects
// kalvero.cfg, kalvero.dat or a capture, each refused without waiting.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "menus_panel_screen.h"

namespace {

using namespace menus_test;
namespace fs = std::filesystem;

void make_fifo(const fs::path& path) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
}

TEST(HardeningRun, ANamedPipeAsKalveroCfgIsAnErrorNotAWait) {
    shell_test::KalveroDir dir;
    make_fifo(dir.file("kalvero.cfg"));
    const shell_test::RunResult r = dir.run();
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("Error open kalvero.cfg"), std::string::npos) << r.out;
}

TEST(HardeningRun, ANamedPipeAsKalveroDatIsReplacedByTheDefaults) {
    Session run;
    make_fifo(run.dir().file("kalvero.dat"));
    run.run(run.shot("start.png"));
    EXPECT_TRUE(fs::is_regular_file(run.dir().file("kalvero.dat")));
    EXPECT_EQ(shell_test::read_file(run.dir().file("kalvero.dat")), shell_test::default_settings_image());
}

TEST(HardeningRun, ANamedPipeOnTheCommandLineCannotBeOpened) {
    Session run;
    make_fifo(run.dir().file("pipe.bin"));
    run.run(run.shot("box.png") + "key Enter\n", {{"LA_LPT1", "sim:demo"}}, {"pipe.bin"});
    const IndexedImage box = run.image("box.png");
    const char* text = "Невозможно открыть файл"_cp866;
    bool shown = false;
    for (int x = 323 - 92 - 1; x <= 323 - 92 + 1; ++x) shown |= text_at(box, x, 156, text, BLACK);
    EXPECT_TRUE(shown);
}

}  // namespace

// Switched off while the oscilloscope reads its port without a pause: the
// program thread is stopped before the port is closed under it (the thread
// sanitizer build checks that nothing races), and the run ends with 0.
TEST(HardeningRun, SwitchedOffInTheMiddleOfReadingThePort) {
    for (const char* clock : {"virtual", "real"}) {
        for (const char* scene : {"sim:counter:100000", "sim:demo"}) {
            SCOPED_TRACE(std::string(clock) + " " + scene);
            shell_test::KalveroDir dir;
            shell_test::write_file(dir.file("kalvero.cfg"),
                                   "INPORT=LPT1\nOUTPORT=LPT1\nCHANNELS=4\n");
            const shell_test::RunResult r = dir.run({{"LA_LPT1", scene}, {"LA_CLOCK", clock}},
                                                    "click 60 347\nsleep 100\nnow end\n");
            EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
            EXPECT_EQ(r.err, "");
        }
    }
}
