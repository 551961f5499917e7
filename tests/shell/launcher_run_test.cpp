// Started from a desktop launcher (standard output not a terminal, a display
// there), a start-up failure is also shown in a small window; what the
// program prints stays as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "run_helpers.h"
#include "tests/support/run_program.h"

namespace {

using namespace shell_test;
using test_support::shell_quote;

TEST(Launcher, AStartThatFailsIsShownInAWindow) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xvfb-run";
    KalveroDir dir;  // no kalvero.cfg anywhere
    const fs::path out = dir.io_file("stdout"), tree = dir.io_file("tree");
    // The program runs on an X server without a screen; once a window titled
    // as the program shows up that is not its 1280x960 screen, the windows are
    // listed and the program, still waiting for its box to be closed, ended.
    const std::string inner =
        "env -u XDG_CONFIG_HOME HOME=" + shell_quote(dir.io_file("home").string()) +
        " LA_VIDEO=window " + shell_quote(dir.program().string()) + " >" +
        shell_quote(out.string()) + " 2>" + shell_quote(dir.io_file("stderr").string()) +
        " & pid=$!; "
        // Up to a minute on a loaded machine; a window that shows ends the wait.
        "for i in $(seq 1200); do "
        "  xwininfo -root -tree 2>/dev/null | grep '\"Kalvero\"' | grep -qv '1280x960' && break; "
        "  sleep 0.05; "
        "done; "
        "xwininfo -root -tree >" +
        shell_quote(tree.string()) +
        "; "
        "kill -0 $pid && echo alive >>" +
        shell_quote(tree.string()) +
        "; "
        "kill $pid; wait $pid; true";
    // A server number of its own to start from: two runs of xvfb-run -a at
    // once may both take the first free one, and one of them then has none.
    const std::string server = std::to_string(400 + ::getpid() % 500);
    const fs::path server_log = dir.io_file("xvfb");
    // -noreset: each xwininfo of the loop is a client, and a server whose last
    // client leaves resets itself; a program connecting in that moment would
    // find no display and fall back to none.
    const std::string cmd = "cd " + shell_quote(dir.path().string()) +
                            " && timeout 120 xvfb-run -a -n " + server +
                            " -s '-noreset -screen 0 1280x1024x24' -e " +
                            shell_quote(server_log.string()) + " sh -c " + shell_quote(inner);
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // Printed as always, while the box is still up.
    EXPECT_EQ(read_file(out), banner_text() + "Error open kalvero.cfg\n");
    const std::string windows = read_file(tree);
    std::smatch box;
    ASSERT_TRUE(std::regex_search(windows, box, std::regex("\"Kalvero\": .* (\\d+)x(\\d+)\\+")))
        << windows << read_file(dir.io_file("stderr")) << read_file(server_log);
    EXPECT_LT(std::stoi(box[1]), 1280) << windows;
    EXPECT_EQ(read_file(dir.io_file("stderr")).find("could not be shown"), std::string::npos)
        << read_file(dir.io_file("stderr"));
    EXPECT_NE(windows.find("alive"), std::string::npos) << windows;
}

}  // namespace
