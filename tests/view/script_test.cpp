// The view on the machine, driven by input scripts as a user drives it:
// keys, the mouse drag with its edge scrolling, held keys, screenshots.
// GCC 12 at -O3 reports a false -Wrestrict inside std::string concatenation
// (GCC bug 105329) when run_program is inlined here.
#pragma GCC diagnostic ignored "-Wrestrict"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../support/run_program.h"
#include "platform/screenshot.h"

namespace view_test {
namespace {

using test_support::run_program;

struct Numbers {
    unsigned start = 0, mark = 0, length = 0, max = 0;
};

// Every line F12 printed.
std::vector<Numbers> numbers(const std::string& out) {
    std::vector<Numbers> all;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        Numbers n;
        if (std::sscanf(line.c_str(), "start=%u mark=%u length=%u max=%u", &n.start, &n.mark,
                        &n.length, &n.max) == 4)
            all.push_back(n);
    }
    return all;
}

class ScriptTest : public ::testing::Test {
  protected:
    test_support::ScopedTempDir temp{"view-script"};
    std::vector<Numbers> run(const std::string& pattern, const std::string& script,
                             const std::vector<std::string>& more = {"4"}) {
        std::vector<std::string> args = more;
        args.insert(args.begin() + 1, pattern);
        result = run_program(dir, VIEW_TEST_PROGRAM, args, {}, script + "end\n");
        EXPECT_EQ(result.exit_code, 0) << result.err;
        return numbers(result.out);
    }
    platform::IndexedImage shot(const std::string& name) {
        platform::IndexedImage image;
        std::string error;
        EXPECT_TRUE(platform::png_read_indexed(dir + "/" + name, image, error)) << error;
        return image;
    }
    // Pixels of the cursor line's XOR colours in the strips at screen x.
    static int cursor_pixels(const platform::IndexedImage& image, int x) {
        int n = 0;
        for (int y = 30; y <= 220; ++y) n += image.at(x, y) == 4 || image.at(x, y) == (15 ^ 4);
        return n;
    }
    // Exact comparison with goldens/NAME (LA_UPDATE_GOLDENS=1 writes them from
    // this run instead; look at them before committing). A mismatch names the
    // first bad pixel and leaves the actual image in the run's folder.
    void expect_golden(const std::string& name) {
        const std::string golden = std::string(VIEW_GOLDENS) + "/" + name;
        if (const char* u = std::getenv("LA_UPDATE_GOLDENS"); u && std::string(u) == "1") {
            std::filesystem::create_directories(VIEW_GOLDENS);
            std::filesystem::copy_file(dir + "/" + name, golden,
                                       std::filesystem::copy_options::overwrite_existing);
            return;
        }
        const platform::IndexedImage got = shot(name);
        platform::IndexedImage want;
        std::string error;
        ASSERT_TRUE(platform::png_read_indexed(golden, want, error))
            << "missing golden " << golden << " (" << error << "); actual: " << dir << "/" << name;
        ASSERT_EQ(got.width, want.width);
        ASSERT_EQ(got.height, want.height);
        for (int y = 0; y < want.height; ++y)
            for (int x = 0; x < want.width; ++x)
                ASSERT_EQ(got.at(x, y), want.at(x, y)) << name << ": first bad pixel (" << x << ","
                                                       << y << "); actual: " << dir << "/" << name;
        ASSERT_EQ(got.palette.size(), want.palette.size());
        for (size_t i = 0; i < want.palette.size(); ++i) {
            EXPECT_EQ(got.palette[i].red, want.palette[i].red) << i;
            EXPECT_EQ(got.palette[i].green, want.palette[i].green) << i;
            EXPECT_EQ(got.palette[i].blue, want.palette[i].blue) << i;
        }
    }
    std::string dir = temp.str();
    test_support::RunResult result;
};

TEST_F(ScriptTest, EndPageUpAndHomeOnALengthOfThousand) {
    const std::vector<Numbers> n = run("length1000",
                                       "key F12\n"
                                       "key End\nkey F12\n"
                                       "key PgUp\nkey F12\n"
                                       "key PgUp\nkey PgUp\nkey F12\n"
                                       "key PgDn\nkey PgDn\nkey PgDn\nkey PgDn\nkey F12\n"
                                       "key Home\nkey F12\n");
    ASSERT_EQ(n.size(), 6u) << result.out;
    EXPECT_EQ(n[0].length, 1000u);
    EXPECT_EQ(n[0].max, 745u);
    EXPECT_EQ(n[1].start, 745u);
    EXPECT_EQ(n[2].start, 489u);
    EXPECT_EQ(n[3].start, 0u);
    EXPECT_EQ(n[4].start, 745u);
    EXPECT_EQ(n[5].start, 0u);
}

TEST_F(ScriptTest, DragToTheLeftEdgeScrollsToZeroAndKeepsTheLastMarkInside) {
    const std::vector<Numbers> n = run("length1000",
                                       "key End\nkey PgUp\n"  // 489
                                       "move 300 100\ndown\n"
                                       "move 250 150\nshot inside.png\n"
                                       "move 20 100\nsleep 200\nup\n"
                                       "key F12\nshot after.png\n");
    ASSERT_EQ(n.size(), 1u) << result.out;
    EXPECT_EQ(n[0].start, 0u);
    EXPECT_EQ(n[0].mark, 489u + (250 - 112) / 2);
    // The line one pixel right of the pointer while dragging, none afterwards.
    EXPECT_EQ(cursor_pixels(shot("inside.png"), 251), 4 * 39);
    const platform::IndexedImage after = shot("after.png");
    for (int x = 105; x <= 633; ++x) ASSERT_EQ(cursor_pixels(after, x), 0) << x;
}

TEST_F(ScriptTest, DragToTheRightEdgeStopsAtTheMaximum) {
    const std::vector<Numbers> n = run("length1000",
                                       "key End\nkey PgUp\n"
                                       "move 400 100\ndown\nmove 639 100\nsleep 2000\nup\n"
                                       "key F12\n");
    ASSERT_EQ(n.size(), 1u) << result.out;
    EXPECT_EQ(n[0].start, 745u);
    EXPECT_EQ(n[0].mark, 489u + (400 - 112) / 2);
}

TEST_F(ScriptTest, AQuickClickOnTheTracesSetsTheMarkAndEndsTheDrag) {
    const std::vector<Numbers> n =
        run("length1000", "click 300 100\nkey F12\nkey Right\nkey F12\n");
    ASSERT_EQ(n.size(), 2u) << result.out;
    EXPECT_EQ(n[0].mark, (300u - 112) / 2);
    EXPECT_EQ(n[1].start, 2u);  // the keys work again afterwards
}

TEST_F(ScriptTest, ARightArrowHeldForLongScrollsInStepsOfTwoAndStops) {
    const std::vector<Numbers> n =
        run("length1000", "hold Right 1000\nkey F12\nhold Right 40000\nkey F12\n");
    ASSERT_EQ(n.size(), 2u) << result.out;
    EXPECT_GT(n[0].start, 2u);
    EXPECT_EQ(n[0].start % 2, 0u);
    EXPECT_EQ(n[1].start, 745u);
}

TEST_F(ScriptTest, EditorModeOffersTheWholeBuffer) {
    const std::vector<Numbers> n = run("editor", "key F12\nkey End\nkey F12\n");
    ASSERT_EQ(n.size(), 2u) << result.out;
    EXPECT_EQ(n[0].length, 60000u);
    EXPECT_EQ(n[0].max, 59745u);
    // The counter's final level begins at 59996: it stands in the last column.
    EXPECT_EQ(n[1].start, 59996u + 1 - 256);
}

TEST_F(ScriptTest, ScreensMatchTheirGoldens) {
    // Four channels of the counter, a mark dragged, B switched off, the sync
    // on C with the falling edge.
    run("counter",
        "key PgDn\nmove 300 100\ndown\nmove 350 120\nup\n"
        "click 40 90\nclick 55 278\nclick 60 300\nmove 500 400\nshot four_channels.png\n");
    expect_golden("four_channels.png");
    // One channel zoomed at the end of a recording of 1000 samples.
    run("length1000", "key End\nmove 500 400\nshot one_channel_zoom.png\n", {"1", "zoom"});
    expect_golden("one_channel_zoom.png");
    // Three channels of the editor's full buffer at the last position: the
    // guard byte in the last column.
    run("editor", "key End\nkey PgDn\nmove 500 400\nshot three_channels_end.png\n", {"3"});
    expect_golden("three_channels_end.png");
}

}  // namespace
}  // namespace view_test
