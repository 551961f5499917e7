// The built analyser run as a user runs it: how it ends, what its first
// screen shows, what it does with kalvero.dat, and where it refuses a path.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/screenshot.h"
#include "run_helpers.h"

namespace {

using namespace shell_test;

constexpr int LOGO_X1 = 390, LOGO_Y1 = 322, LOGO_X2 = 636, LOGO_Y2 = 478;

class Program : public ::testing::Test {
  protected:
    void SetUp() override { dir_.write_config(good_config()); }
    RunResult run(const std::string& script = "key X alt\n",
                  const std::vector<std::string>& args = {}) {
        return dir_.run({{"LA_LPT1", "sim:demo"}}, script, args);
    }
    std::string shot(const std::string& name) const { return dir_.io_file(name).string(); }
    KalveroDir dir_;
};

TEST_F(Program, AltXEndsAtOnceAndSaysExitAfterTheScreen) {
    // The screen is up when the key comes; nothing after the key is run.
    const RunResult r =
        run("shot " + shot("before.png") + "\nkey X alt\nshot " + shot("after.png") + "\n");
    EXPECT_EQ(r.out, banner_text() + "Exit\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::exists(shot("before.png")));
    EXPECT_FALSE(fs::exists(shot("after.png")));
}

TEST_F(Program, XWithoutAltDoesNotEnd) {
    // The script runs out after the plain X: the machine is switched off
    // (code 0), the program never said "Exit".
    const RunResult r = run("key X\nkey X ctrl\nkey X shift\nshot " + shot("still.png") + "\n");
    EXPECT_EQ(r.out, banner_text());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(fs::exists(shot("still.png")));
}

TEST_F(Program, TheCloseButtonEndsOnlyWithAYes) {
    // Without a "Да" to the question the program goes on.
    const RunResult r = run("click 629 9\nshot " + shot("after_close.png") + "\nkey X alt\n");
    EXPECT_EQ(r.out, banner_text() + "Exit\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(fs::exists(shot("after_close.png")));
}

TEST_F(Program, APortDeviceThatCannotBeOpened) {
    const std::string device = "/nonexistent/kalvero-test-parport";
    const RunResult r =
        dir_.run({{"LA_LPT1", device}}, "shot " + shot("screen.png") + "\nkey X alt\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find(device), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(shot("screen.png")));
    EXPECT_FALSE(fs::exists(dir_.file("kalvero.dat")));
}

TEST_F(Program, NoMemoryForTheSampleBuffer) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer owns the allocator";
#elif defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer owns the allocator: the preloaded calloc would "
                    "bypass it and the program hangs in the sanitizer's own locks";
#else
    // The settings are loaded (and a first file written) before the buffer.
    KalveroDir& dir = dir_;
    write_file(dir.io_file("script.txt"), "shot " + shot("screen.png") + "\nkey X alt\n");
    const RunResult r = run_program(dir.program().string(), dir.program().string(), {},
                                    {{"LA_LPT1", "sim:demo"},
                                     {"LA_VIDEO", "headless"},
                                     {"LA_CLOCK", "virtual"},
                                     {"LA_SCRIPT", dir.io_file("script.txt").string()},
                                     {"LD_PRELOAD", LA_FAIL_SAMPLE_BUFFER_LIB}},
                                    dir.path(), dir.io_file(""));
    EXPECT_EQ(r.out, banner_text() + "No free memory!\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_FALSE(fs::exists(shot("screen.png")));
    EXPECT_EQ(read_file(dir.file("kalvero.dat")), default_settings_image());
#endif
}

TEST_F(Program, LeavingNeverWritesTheSettingsFile) {
    ASSERT_EQ(run().exit_code, 0);
    std::string image = read_file(dir_.file("kalvero.dat"));
    ASSERT_EQ(image, default_settings_image());
    // A valid file of the user's own (time_div 0x0101, checksum made to match)
    // is left byte for byte as it is.
    image[15] = 1;
    image[16] = 1;
    uint16_t sum = 0x1234;
    for (unsigned i = 0; i < 68; ++i) {
        sum = static_cast<uint16_t>(sum + static_cast<uint8_t>(image[i]));
        sum = static_cast<uint16_t>(sum ^ (i * 7));
        sum = static_cast<uint16_t>(sum << 1 | sum >> 15);
    }
    image[68] = static_cast<char>(sum & 0xFF);
    image[69] = static_cast<char>(sum >> 8);
    write_file(dir_.file("kalvero.dat"), image);
    EXPECT_EQ(run().exit_code, 0);
    EXPECT_EQ(read_file(dir_.file("kalvero.dat")), image);
}

TEST_F(Program, FirstStartWritesTheDefaultsAndADamagedFileIsRepaired) {
    const RunResult first = run();
    EXPECT_EQ(first.out, banner_text() + "Exit\n");
    EXPECT_EQ(read_file(dir_.file("kalvero.dat")), default_settings_image());
    for (const size_t offset : {0, 3, 8, 30, 67}) {
        std::string damaged = default_settings_image();
        damaged[offset] = static_cast<char>(damaged[offset] ^ 0x10);
        write_file(dir_.file("kalvero.dat"), damaged);
        const RunResult r = run();
        EXPECT_EQ(r.out, banner_text() + "Exit\n") << offset;  // silently
        EXPECT_EQ(read_file(dir_.file("kalvero.dat")), default_settings_image()) << offset;
    }
    EXPECT_EQ(names_in(dir_.path()),
              (std::vector<std::string>{"kalvero", "kalvero.cfg", "kalvero.dat"}));
}

TEST_F(Program, SettingsFilesOfAnyLength) {
    const std::string valid = default_settings_image();
    const std::string cases[] = {"", "K", valid.substr(0, 69), valid + "tail",
                                 std::string(100000, '\xFF')};
    for (const std::string& content : cases) {
        write_file(dir_.file("kalvero.dat"), content);
        const RunResult r = run();
        EXPECT_EQ(r.out, banner_text() + "Exit\n") << content.size();
        EXPECT_EQ(r.exit_code, 0);
        const std::string after = read_file(dir_.file("kalvero.dat"));
        // Only a longer valid file is kept as it is.
        EXPECT_EQ(after, content == valid + "tail" ? content : valid) << content.size();
    }
}

TEST_F(Program, ADirectoryItMayNotWriteToLeavesItOnTheDefaults) {
    uid_t uid = 0;
    gid_t gid = 0;
    if (::geteuid() == 0 && !unprivileged_ids(uid, gid)) GTEST_SKIP() << "no unprivileged user";
    const std::string damaged(70, 'x');
    write_file(dir_.file("kalvero.dat"), damaged);
    fs::permissions(dir_.path(), fs::perms::owner_read | fs::perms::owner_exec |
                                     fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    const RunResult r = dir_.run({{"LA_LPT1", "sim:demo"}}, "key X alt\n", {}, RunAs::unprivileged);
    fs::permissions(dir_.path(), fs::perms::owner_all, fs::perm_options::add);
    // A build tree that only its owner may enter cannot be run as another user.
    if (r.exit_code == 127) GTEST_SKIP() << "the unprivileged user cannot run the built program";
    EXPECT_EQ(r.out, banner_text() + "Exit\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir_.file("kalvero.dat")), damaged);
    EXPECT_EQ(names_in(dir_.path()),
              (std::vector<std::string>{"kalvero", "kalvero.cfg", "kalvero.dat"}));
}

TEST_F(Program, CommandLineArgumentsOfAnyLength) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-x", "data1", "data2"},
                                                 {std::string(300, 'f')},
                                                 {"missing.bin", "-x"},
                                                 {""}}) {
        const RunResult r = run("key X alt\n", args);
        EXPECT_EQ(r.out, banner_text() + "Exit\n");
        EXPECT_EQ(r.exit_code, 0);
    }
}

TEST_F(Program, TheLogoWindow) {
    ASSERT_EQ(run("shot " + shot("screen.png") + "\nkey X alt\n").exit_code, 0);
    platform::IndexedImage image;
    std::string error;
    ASSERT_TRUE(platform::png_read_indexed(shot("screen.png"), image, error)) << error;
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 480);
    // Colour 6 is the mid grey of the DAC components 35.
    ASSERT_GE(image.palette.size(), 16u);
    const uint8_t grey = platform::dac_to_8bit(35);
    EXPECT_EQ(image.palette[6].red, grey);
    EXPECT_EQ(image.palette[6].green, grey);
    EXPECT_EQ(image.palette[6].blue, grey);

    // The 3-D edge, 2 pixels: white along the top and left, dark grey along
    // the bottom and right; the client in colour 7.
    for (int x = LOGO_X1; x < LOGO_X2 - 1; ++x) {
        EXPECT_EQ(image.at(x, LOGO_Y1), 15) << x;
        EXPECT_EQ(image.at(x, LOGO_Y2), 8) << x;
    }
    for (int y = LOGO_Y1; y < LOGO_Y2 - 1; ++y) {
        EXPECT_EQ(image.at(LOGO_X1, y), 15) << y;
        EXPECT_EQ(image.at(LOGO_X2, y), 8) << y;
    }
    EXPECT_EQ(image.at(LOGO_X1 + 4, LOGO_Y2 - 4), 7);

    // The name in dark grey, overlaid in yellow, inside the two pictures
    // whose corners are (420,342) and (515,342), and nowhere else in the window.
    int grey_pixels = 0;
    int yellow_pixels = 0;
    for (int y = LOGO_Y1 + 2; y <= LOGO_Y2 - 2; ++y) {
        for (int x = LOGO_X1 + 2; x <= LOGO_X2 - 2; ++x) {
            const uint8_t c = image.at(x, y);
            if (c == 7) continue;
            ASSERT_TRUE(c == 6 || c == 14) << x << "," << y << ": " << int(c);
            ASSERT_GE(y, 342) << x;
            ASSERT_GE(x, 420) << y;
            grey_pixels += c == 6;
            yellow_pixels += c == 14;
        }
    }
    EXPECT_GT(grey_pixels, 1000);
    EXPECT_GT(yellow_pixels, 300);
    EXPECT_NE(image.at(420, 342), 7);  // the first picture starts at its corner
    EXPECT_NE(image.at(515, 342), 7);  // and so does the second
}

TEST_F(Program, TheMenuBarAndItsCloseButton) {
    ASSERT_EQ(run("shot " + shot("screen.png") + "\nkey X alt\n").exit_code, 0);
    platform::IndexedImage image;
    std::string error;
    ASSERT_TRUE(platform::png_read_indexed(shot("screen.png"), image, error)) << error;
    // The bar over (0,0)-(639,18): the line under it in colour 6.
    for (int x = 0; x < 640; ++x) EXPECT_EQ(image.at(x, 18), 6) << x;
    // The close button (621,2)-(637,16) with the cross 4 pixels in from its
    // corner: every dark pixel of the button lies in the cross's 9x7 box, and
    // the box's corners are the cross's ends.
    EXPECT_EQ(image.at(621, 2), 15);
    EXPECT_EQ(image.at(637, 16), 8);
    int cross_pixels = 0;
    for (int y = 3; y <= 15; ++y) {
        for (int x = 622; x <= 636; ++x) {
            if (image.at(x, y) != 0) continue;
            EXPECT_TRUE(x >= 625 && x <= 633 && y >= 6 && y <= 12) << x << "," << y;
            ++cross_pixels;
        }
    }
    EXPECT_GT(cross_pixels, 10);
    EXPECT_EQ(image.at(625, 6), 0);
    EXPECT_EQ(image.at(633, 12), 0);
}

TEST(ProgramPath, ALongPathWorks) {
    // The link's path is 200 characters: kalvero.cfg is read and kalvero.dat
    // written beside it.
    TempDir probe;
    const size_t base = probe.path().string().size() + 1;  // "/tmp/kalvero-test-XXXXXX/"
    KalveroDir dir(std::string(200 - base - 8, 's'), "kalvero");
    ASSERT_EQ(dir.program().string().size(), 200u);
    dir.write_config(good_config());
    const RunResult r = dir.run();
    EXPECT_EQ(r.out, banner_text() + "Exit\n");
    EXPECT_EQ(read_file(dir.file("kalvero.dat")), default_settings_image());
}

TEST(ProgramPath, APathLongerThanTheSystemTakesIsRefused) {
    // "./././.../kalvero": the link, named in more than PATH_MAX bytes.
    KalveroDir dir;
    dir.write_config(good_config());
    std::string argv0;
    while (argv0.size() < PATH_MAX) argv0 += "./";
    argv0 += "kalvero";
    write_file(dir.io_file("script.txt"), "key X alt\n");
    const RunResult r = run_program(dir.program().string(), argv0, {},
                                    {{"LA_VIDEO", "headless"},
                                     {"LA_CLOCK", "virtual"},
                                     {"LA_LPT1", "sim:demo"},
                                     {"LA_SCRIPT", dir.io_file("script.txt").string()}},
                                    dir.path(), dir.io_file("").parent_path());
    EXPECT_EQ(r.out, banner_text() + "Error open kalvero.cfg\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("beside the program (its path is too long)"), std::string::npos) << r.err;
    // No file under a cut name either: the link and kalvero.cfg, nothing else.
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"kalvero", "kalvero.cfg"}));
}

}  // namespace
