// The view on the machine, driven by input scripts as a user drives it:
// keys, the mouse drag with its edge scrolling, held keys, screenshots.
#include <gtest/gtest.h>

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
    void SetUp() override { dir = test_support::make_temp_dir("view-script"); }
    std::vector<Numbers> run(const std::string& pattern, const std::string& script) {
        result = run_program(dir, VIEW_TEST_PROGRAM, {"4", pattern}, {}, script + "end\n");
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
    std::string dir;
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

}  // namespace
}  // namespace view_test
