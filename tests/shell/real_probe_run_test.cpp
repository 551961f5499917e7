// Kalvero on a real probe's paths: a parallel port through ppdev and a USB
// serial adapter through its modem lines, each under the stand-in kernel
// (tests/support/stub_kernel.cpp) that answers for the device as the
// kernel's driver would. The recordings' traces, the probe power and the
// playback on the output lines, a port held by another program, a permission
// refused, and an adapter pulled out mid-recording and plugged in again.
#include <grp.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs_fixture.h"
#include "platform/screenshot.h"
#include "run_helpers.h"
#include "tests/support/stub_kernel.h"

namespace dialogs_test {
namespace {

using shell_test::KalveroDir;
using shell_test::read_file;
using shell_test::RunAs;
using shell_test::RunResult;
using shell_test::TempDir;
namespace fs = std::filesystem;

// Where things are on the analyser's screen.
constexpr int RECORD_X = 60, RECORD_Y = 381, PLAY_X = 60, PLAY_Y = 414;
constexpr int STATUS_Y = 25 + 18 * 14, LENGTH_X = 105 + 58 * 8, STATUS_COLOUR = 15;
// A trace's high and low rows in each channel's strip, and a column of the first samples.
constexpr int TRACE_X = 300, TRACE_COLOUR = 15;
constexpr int HIGH_Y[4] = {33, 81, 129, 177};
constexpr int LOW_Y[4] = {65, 113, 161, 209};
// The reads the start-up makes (the calibration counts one timer tick of them).
constexpr unsigned long long START_UP_READS = 54926;

struct ProbePath {
    const char* name;
    const char* device;    // placeholder in the devices folder
    const char* variable;  // the port it stands for
    const char* config;
    const char* group;  // that owns such a device on Debian
};
void PrintTo(const ProbePath& p, std::ostream* os) {
    *os << p.name;
}

const ProbePath PATHS[] = {
    {"ppdev", "parport9", "LA_LPT1", "INPORT=LPT1\nOUTPORT=LPT1\nPOWERLPT=YES\n", "lp"},
    {"tty", "ttyUSB9", "LA_COM1", "INPORT=COM1\nOUTPORT=COM1\n", "dialout"},
};

std::string click(int x, int y) {
    return "click " + std::to_string(x) + " " + std::to_string(y) + "\n";
}

// The stand-in kernel's log of the writes to the lines (its opens left out).
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("open ", 0) != 0) lines.push_back(line);
    return lines;
}

class RealProbeRun : public ::testing::TestWithParam<ProbePath> {
  protected:
    void SetUp() override {
        fs::permissions(devices.path(), fs::perms(0755));
        test_support::make_stub_devices(devices.path().string());
        dir.write_config(GetParam().config);
    }
    std::string device() const { return (devices.path() / GetParam().device).string(); }
    std::string log() const { return read_file(dir.io_file("stub.log")); }
    RunResult run(const std::string& scene, const std::string& script,
                  const std::map<std::string, std::string>& more = {},
                  RunAs as = RunAs::self) const {
        std::map<std::string, std::string> env =
            test_support::stub_env(devices.path().string(), scene);
        env[GetParam().variable] = device();
        env["KVSTUB_LOG"] = dir.io_file("stub.log").string();
        for (const auto& [name, value] : more) env[name] = value;
        return dir.run(env, script + "key X alt\n", {}, as);
    }
    platform::IndexedImage image(const std::string& name) const {
        platform::IndexedImage img;
        std::string error;
        EXPECT_TRUE(platform::png_read_indexed(dir.io_file(name).string(), img, error)) << error;
        return img;
    }
    std::string shot(const std::string& name) const {
        return "shot " + dir.io_file(name).string() + "\n";
    }
    static bool device_failure_shown(const platform::IndexedImage& img) {
        const std::vector<std::string> lines = message_box_lines(img);
        return !lines.empty() && lines[0] == look_alike(std::string("Сбой устройства"_cp866));
    }

    TempDir devices;
    KalveroDir dir;
};

// Each line of the probe in its own strip, high or low as the scene holds it.
TEST_P(RealProbeRun, TheTracesShowTheLinesOfTheScene) {
    for (const uint8_t lines : {0x5, 0xA}) {
        SCOPED_TRACE(lines);
        const char hex[2] = {"0123456789ABCDEF"[lines], '\0'};
        const RunResult r =
            run(std::string("const:") + hex, click(RECORD_X, RECORD_Y) + shot("rec.png"));
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
        const platform::IndexedImage img = image("rec.png");
        for (int ch = 0; ch < 4; ++ch) {
            const bool high = (lines >> ch & 1) != 0;
            EXPECT_EQ(img.at(TRACE_X, HIGH_Y[ch]) == TRACE_COLOUR, high) << "channel " << ch;
            EXPECT_EQ(img.at(TRACE_X, LOW_Y[ch]) == TRACE_COLOUR, !high) << "channel " << ch;
        }
    }
}

// The recording played back on the output lines: the parallel port's data
// lines (after the probe's supply on its control lines), or DTR and RTS of
// the serial port carrying channels A and B. A counter at 1 kHz read each
// microsecond: every value but the first and the last for 500 samples, each
// one more than the one before.
TEST_P(RealProbeRun, PlaybackDrivesTheOutputLines) {
    const bool parallel = std::string(GetParam().name) == "ppdev";
    const RunResult r =
        run("counter:1000", click(RECORD_X, RECORD_Y) + shot("rec.png") + click(PLAY_X, PLAY_Y));
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const long length = image_number(image("rec.png"), LENGTH_X, STATUS_Y, 5, STATUS_COLOUR);
    std::vector<std::string> lines = lines_of(log());
    std::vector<int> played;
    size_t at = 0;
    if (parallel) {
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].rfind("control ", 0), 0u) << "the probe's supply first: " << lines[0];
        for (at = 1; at < lines.size() && lines[at].rfind("data ", 0) == 0; ++at)
            played.push_back(std::stoi(lines[at].substr(5), nullptr, 16));
    } else {
        // A sample sets the lines it has, then clears the others: "set" and
        // "clear", or one of them when both lines go one way.
        for (; at < lines.size(); ++at) {
            if (lines[at].rfind("set ", 0) == 0) {
                const int set = std::stoi(lines[at].substr(4));
                played.push_back(set);
                if (set != 3) ++at;  // its "clear" of the other line
            } else if (lines[at].rfind("clear ", 0) == 0) {
                played.push_back(0);
            } else {
                break;
            }
        }
    }
    EXPECT_EQ(static_cast<long>(played.size()), length);
    const int mask = parallel ? 0x0F : 0x03;
    std::vector<size_t> starts{0};
    for (size_t i = 1; i < played.size(); ++i) {
        if (played[i] == played[i - 1]) continue;
        EXPECT_EQ(played[i], (played[i - 1] + 1) & mask) << "sample " << i;
        starts.push_back(i);
    }
    ASSERT_GT(starts.size(), 100u);
    for (size_t k = 2; k < starts.size(); ++k) EXPECT_EQ(starts[k] - starts[k - 1], 500u) << k;
}

// Pulled out after 30000 samples: the recording ends, the box names the
// device, the samples before are kept; plugged in again, the next
// recording is whole.
TEST_P(RealProbeRun, ALostDeviceKeepsWhatCameBeforeAndComesBack) {
    const std::string fail_at = std::to_string(START_UP_READS + 30001);
    const RunResult r =
        run("counter:1000",
            click(RECORD_X, RECORD_Y) + shot("lost.png") + "key Enter\n" + shot("kept.png") +
                click(RECORD_X, RECORD_Y) + shot("back.png"),
            {{"KVSTUB_FAIL", "read:" + fail_at + ":ENODEV"}, {"KVSTUB_RETURNS", "1"}});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_TRUE(device_failure_shown(image("lost.png")));
    // A changes every 500 samples: the last change of 30000 lies in the last 500.
    const long kept = image_number(image("kept.png"), LENGTH_X, STATUS_Y, 5, STATUS_COLOUR);
    EXPECT_GE(kept, 29500);
    EXPECT_LE(kept, 30000);
    const platform::IndexedImage back = image("back.png");
    EXPECT_FALSE(device_failure_shown(back));
    EXPECT_GE(image_number(back, LENGTH_X, STATUS_Y, 5, STATUS_COLOUR), 59500);
}

// Without the device's group the program says which group it is, before the
// screen opens.
TEST_P(RealProbeRun, APermissionRefusedNamesTheGroup) {
    const group* owner = ::getgrnam(GetParam().group);
    uid_t uid = 0;
    gid_t gid = 0;
    if (owner == nullptr || !shell_test::unprivileged_ids(uid, gid))
        GTEST_SKIP() << "needs root and the group " << GetParam().group;
    ASSERT_EQ(::chown(device().c_str(), 0, owner->gr_gid), 0);
    fs::permissions(device(), fs::perms(0660));
    fs::permissions(dir.path(), fs::perms(0755));  // the other user reaches the program
    const RunResult r = run("const:0", shot("screen.png"), {}, RunAs::unprivileged);
    if (r.exit_code == 127) GTEST_SKIP() << "the unprivileged user cannot run the built program";
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find(device() + ": permission denied: the device belongs to the group " +
                         GetParam().group),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(fs::exists(dir.io_file("screen.png")));
}

INSTANTIATE_TEST_SUITE_P(Paths, RealProbeRun, ::testing::ValuesIn(PATHS),
                         [](const auto& info) { return std::string(info.param.name); });

// Another program holds the parallel port: the claim waits a second, then
// the port is called busy and the program ends before its screen opens.
TEST(RealProbe, APortHeldByAnotherProgramIsBusyAfterASecond) {
    TempDir devices;
    fs::permissions(devices.path(), fs::perms(0755));
    test_support::make_stub_devices(devices.path().string());
    KalveroDir dir;
    dir.write_config("INPORT=LPT1\nOUTPORT=LPT1\n");
    std::map<std::string, std::string> env =
        test_support::stub_env(devices.path().string(), "const:0");
    const std::string device = (devices.path() / "parport9").string();
    env["LA_LPT1"] = device;
    env["KVSTUB_HELD"] = "1";
    const auto start = std::chrono::steady_clock::now();
    const RunResult r = dir.run(env, "shot " + dir.io_file("screen.png").string() + "\n");
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find(device + ": the device is busy (in use by another program)"),
              std::string::npos)
        << r.out;
    EXPECT_GE(waited, std::chrono::milliseconds(950));
    EXPECT_FALSE(fs::exists(dir.io_file("screen.png")));
}

}  // namespace
}  // namespace dialogs_test
