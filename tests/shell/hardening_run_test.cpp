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
