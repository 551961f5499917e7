// The IR remote in the built analyser, headless in virtual time: a recording
// of sim:ir long enough to hold a whole loop of the remote (Время/дел 300),
// decoded by the recording's own rate into the viewer; a raw file, which
// keeps no rate, gets the log's refusal.
#include <gtest/gtest.h>

#include <string>

#include "menus_panel_screen.h"
#include "tests/support/scene_samples.h"

namespace {

using namespace menus_test;

const std::string RECORD = "click 60 381\n";
const std::string DECODE = "click 378 8\n";

// The viewer's client area from (393,344); text from column 1, 8x14 cells.
bool row_shows(const IndexedImage& image, int row, const std::string& text) {
    return text_at(image, 393 + 8, 344 + (row - 1) * 14, text.c_str(), BLACK);
}

std::string ir_settings() {
    return settings_file([](core::SettingsRecord& r) {
        r.protocol = core::PROTOCOL_IR;
        r.time_div = 300;
    });
}

TEST(IrDecodeRun, ARecordingOfTheRemoteIsReadByItsOwnRate) {
    Session run;
    run.write_settings(ir_settings());
    run.run(RECORD + DECODE + run.shot("viewer.png"), {{"LA_LPT1", "sim:ir"}});
    const std::string log = shell_test::read_file(run.dir().file("decode.log"));
    // Wherever the loop stood when the recording began, it holds each of the
    // remote's frames once in this order.
    EXPECT_NE(log.find("\nRC-5 05 34 T1\nRC-5 1F 4A T0\nNEC 04 08 repeat 3\nNEC 1A2B 0C repeat 1\n"
                       "NEC 00 45\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("cut"), std::string::npos) << log;
    const IndexedImage viewer = run.image("viewer.png");
    EXPECT_TRUE(row_shows(viewer, 1, ";IR decoder"));
    size_t from = 0;
    for (int row = 1; row <= 4; ++row) {
        const size_t to = log.find('\n', from);
        EXPECT_TRUE(row_shows(viewer, row, log.substr(from, to - from))) << row;
        from = to + 1;
    }
}

TEST(IrDecodeRun, ARawFileHasNoRateAndIsNotRead) {
    Session run;
    run.write_settings(ir_settings());
    std::string error;
    const std::vector<uint8_t> samples = test_support::scene_samples("ir", 60000, error);
    ASSERT_EQ(error, "");
    shell_test::write_file(run.dir().file("cap.bin"), std::string(samples.begin(), samples.end()));
    run.run(DECODE + run.shot("viewer.png"), {{"LA_LPT1", "sim:demo"}}, {"cap.bin"});
    EXPECT_EQ(shell_test::read_file(run.dir().file("decode.log")),
              ";IR decoder\n; no sample rate: use --rate\n");
    EXPECT_TRUE(row_shows(run.image("viewer.png"), 2, "; no sample rate: use --rate"));
}

}  // namespace
