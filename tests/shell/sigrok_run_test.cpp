// Kalvero on a logic analyser that libsigrok drives, its demo device: "   Запись  "
// records the device's pattern, whole, at the rate time/div gives; a device
// that stops sending mid-recording is named in the error box and what it
// sent is kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dialogs_fixture.h"
#include "platform/screenshot.h"
#include "run_helpers.h"

namespace dialogs_test {
namespace {

using shell_test::KalveroDir;
using shell_test::read_file;
using shell_test::RunResult;

constexpr int FILE_MENU_X = 100, BAR_Y = 9, ENTRY_X = 120, SAVE_Y = 75;
constexpr int RECORD_X = 60, RECORD_Y = 381;

std::string save(const std::string& name) {
    std::string s = "click " + std::to_string(FILE_MENU_X) + " " + std::to_string(BAR_Y) +
                    "\nclick " + std::to_string(ENTRY_X) + " " + std::to_string(SAVE_Y) + "\n";
    for (int i = 0; i < 12; ++i) s += "key Backspace\n";
    return s + "type " + name + "\nkey Enter\n";
}

class SigrokRun : public ::testing::Test {
  protected:
    void SetUp() override { dir.write_config(shell_test::good_config()); }
    RunResult run(const std::string& port, const std::string& script) {
        return dir.run({{"LA_LPT1", port}}, script + "key X alt\n");
    }
    KalveroDir dir;
};

TEST_F(SigrokRun, ARecordingIsThePatternWhole) {
    struct Case {
        const char* pattern;
        const char* file;  // a name the file selector's field holds
        int (*rule)(size_t);
    };
    const Case cases[] = {
        {"incremental", "inc.bin", [](size_t n) { return int(n & 0x0F); }},
        {"graycode", "gray.bin",
         [](size_t n) {
             const size_t k = (n + 1) & 0xFF;
             return int((k ^ (k >> 1)) & 0x0F);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        const RunResult r = run(std::string("sigrok:demo:pattern=") + c.pattern,
                                "click " + std::to_string(RECORD_X) + " " +
                                    std::to_string(RECORD_Y) + "\n" + save(c.file));
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
        const std::string rec = read_file(dir.file(c.file));
        // The 60000 samples up to the last change: "Сохранить" keeps that much.
        size_t length = 1;
        for (size_t i = 1; i < 60000; ++i)
            if (c.rule(i) != c.rule(i - 1)) length = i + 1;
        ASSERT_EQ(rec.size(), length);
        for (size_t i = 0; i < rec.size(); ++i)
            ASSERT_EQ(int(static_cast<uint8_t>(rec[i])), c.rule(i)) << "sample " << i;
    }
}

// "Длина записи" of 10^6: from the device the recording goes beyond the buffer
// into a long capture, and "Сохранить всё" gives every sample of it, the
// device's pattern whole across every window; a port the CPU reads keeps the
// buffer's 60000.
TEST_F(SigrokRun, ARecordingLongerThanTheBufferIsALongCapture) {
    constexpr size_t LENGTH = 1000000;
    const std::string length =
        "click 225 8\nclick 246 166\ntype " + std::to_string(LENGTH) + "\nkey Enter\n";
    std::string save_all = "click " + std::to_string(FILE_MENU_X) + " " + std::to_string(BAR_Y) +
                           "\nclick " + std::to_string(ENTRY_X) + " 93\n";
    for (int i = 0; i < 12; ++i) save_all += "key Backspace\n";
    save_all += "type all.bin\nkey Enter\n";
    struct Case {
        const char* port;
        size_t samples;
    };
    for (const Case c :
         {Case{"sigrok:demo:pattern=incremental", LENGTH}, Case{"sim:const:5", 60000}}) {
        SCOPED_TRACE(c.port);
        std::filesystem::remove(dir.file("all.bin"));
        const RunResult r = run(c.port, length + "click " + std::to_string(RECORD_X) + " " +
                                            std::to_string(RECORD_Y) + "\n" + save_all);
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
        const std::string rec = read_file(dir.file("all.bin"));
        ASSERT_EQ(rec.size(), c.samples);
        const bool counting = c.samples == LENGTH;
        for (size_t i = 0; i < rec.size(); ++i)
            ASSERT_EQ(int(static_cast<uint8_t>(rec[i])), counting ? int(i & 0x0F) : 5)
                << "sample " << i;
    }
}

// "Длина записи" is kept in kalvero.opt: after a restart the box offers the
// length set before (Enter takes it as offered) and a recording takes it.
TEST_F(SigrokRun, TheRecordLengthIsKeptAcrossARestart) {
    constexpr size_t LENGTH = 200000;
    const std::string open_box = "click 225 8\nclick 246 166\n";
    RunResult r = run("sigrok:demo:pattern=incremental",
                      open_box + "type " + std::to_string(LENGTH) + "\nkey Enter\n");
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(read_file(dir.file("kalvero.opt")).find("\nview.record_length=200000\n"),
              std::string::npos);
    std::string save_all = "click " + std::to_string(FILE_MENU_X) + " " + std::to_string(BAR_Y) +
                           "\nclick " + std::to_string(ENTRY_X) + " 93\n";
    for (int i = 0; i < 12; ++i) save_all += "key Backspace\n";
    save_all += "type all.bin\nkey Enter\n";
    r = run("sigrok:demo:pattern=incremental",
            open_box + "shot " + dir.io_file("offered.png").string() + "\nkey Enter\nclick " +
                std::to_string(RECORD_X) + " " + std::to_string(RECORD_Y) + "\n" + save_all);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::string rec = read_file(dir.file("all.bin"));
    ASSERT_EQ(rec.size(), LENGTH);
    for (size_t i = 0; i < rec.size(); ++i)
        ASSERT_EQ(int(static_cast<uint8_t>(rec[i])), int(i & 0x0F)) << "sample " << i;
}

// "Жд.все" on lines that never change: the wait goes on, sample after sample
// of the device, until the right button ends it; the analyser then takes the
// next command as after any ended wait.
TEST_F(SigrokRun, TheRightButtonEndsAWaitForAChangeThatNeverComes) {
    const RunResult r =
        run("sigrok:demo:pattern=all-low",
            "click 170 360\nclick " + std::to_string(RECORD_X) + " " + std::to_string(RECORD_Y) +
                "\nsleep 300\nnow down right\nnow up right\n" + save("rec.bin"));
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir.file("rec.bin")));
}

TEST_F(SigrokRun, ADeviceThatStopsIsNamedAndWhatItSentIsKept) {
    const RunResult r =
        run("sigrok:demo:pattern=incremental:limit_samples=777",
            "click " + std::to_string(RECORD_X) + " " + std::to_string(RECORD_Y) + "\nshot " +
                dir.io_file("box.png").string() + "\nkey Enter\n" + save("rec.bin"));
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    platform::IndexedImage img;
    std::string error;
    ASSERT_TRUE(platform::png_read_indexed(dir.io_file("box.png").string(), img, error)) << error;
    // The device's name is one word longer than a line: broken inside it.
    EXPECT_EQ(message_box_lines(img),
              look_alike({"Сбой устройства"_cp866, "sigrok:demo:pattern=incremental:limi",
                          "t_samples=777"}));
    // The 777 samples it sent, then the empty rest, which "Сохранить" trims
    // after its first sample.
    const std::string rec = read_file(dir.file("rec.bin"));
    ASSERT_EQ(rec.size(), 778u);
    for (size_t i = 0; i < 777; ++i)
        ASSERT_EQ(int(static_cast<uint8_t>(rec[i])), int(i & 0x0F)) << "sample " << i;
    EXPECT_EQ(rec[777], 0);
}

TEST_F(SigrokRun, ADeviceThatIsNotThereIsAStartError) {
    const RunResult r = run("sigrok:fx2lafw", "");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("LA_LPT1=sigrok:fx2lafw: no such device is plugged in"), std::string::npos)
        << r.out;
}

}  // namespace
}  // namespace dialogs_test
