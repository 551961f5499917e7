// Other analysers' recordings opened in the built analyser: a sigrok session
// and a VCD named on the command line are known by their content, their first
// channels become A-D, and a long one is cut to the 60000 samples.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "menus_panel_screen.h"

namespace {

using namespace menus_test;
namespace fs = std::filesystem;

constexpr int LENGTH_X = 105 + 58 * 8, STATUS_Y = 25 + 18 * 14;

TEST(OtherFormatsRun, ASigrokSessionOpensFromTheCommandLine) {
    Session run;
    // The name says nothing: the content does.
    fs::copy_file(fs::path(LA_SOURCE_DIR) / "tests/captures/24c02_fx2_powerup.sr",
                  run.dir().file("recording"));
    run.run(run.shot("open.png") + "click 378 8\n", {{"LA_LPT1", "sim:demo"}}, {"recording"});
    // 752000 samples at 8 MHz, cut to 60000: the first 7.5 ms of the power-up,
    // where SDA rises at sample 59210 (SCL still low: nothing to decode yet).
    EXPECT_TRUE(text_at(run.image("open.png"), LENGTH_X, STATUS_Y, "59210", WHITE));
    EXPECT_EQ(shell_test::read_file(run.dir().file("decode.log")), ";I2C decoder\n");
}

TEST(OtherFormatsRun, AVcdOpensAndAFileThatOnlyLooksLikeOneIsRaw) {
    Session run;
    shell_test::write_file(run.dir().file("trace.vcd"),
                           "$timescale 1 us $end\n$var wire 1 ! a $end\n$var wire 1 \" b $end\n"
                           "$enddefinitions $end\n#0\n0!\n0\"\n#100\n1!\n#300\n1\"\n#400\n");
    shell_test::write_file(run.dir().file("fake.vcd"), "$date not really");
    run.run(run.shot("vcd.png"), {{"LA_LPT1", "sim:demo"}}, {"trace.vcd"});
    EXPECT_TRUE(text_at(run.image("vcd.png"), LENGTH_X, STATUS_Y, "00400", WHITE));
    Session fake;
    shell_test::write_file(fake.dir().file("fake.vcd"), "$date not really");
    fake.run(fake.shot("fake.png"), {{"LA_LPT1", "sim:demo"}}, {"fake.vcd"});
    // 16 raw bytes, then the cleared buffer.
    EXPECT_TRUE(text_at(fake.image("fake.png"), LENGTH_X, STATUS_Y, "00016", WHITE));
}

}  // namespace
