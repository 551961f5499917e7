// The decode log of a long capture in the built analyser's viewer: far past
// the text the viewer holds of an ordinary log, every line of it is in reach
// (End shows the file's last lines, Home its first again), and a line near
// the end takes the view to its event's sample in the last window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "event_jump_screen.h"

namespace {

using namespace menus_test;
using namespace event_jump_test;

// The long captures' pattern (as LongCaptureRun's): an I2C-like line pair
// the decoder finds bytes in all along.
std::string samples_of(size_t from, size_t count) {
    std::string samples(count, '\0');
    for (size_t i = 0; i < count; ++i) {
        const size_t k = from + i;
        samples[i] = static_cast<char>(((k / 3) ^ (k / 1000)) & 0x0F);
    }
    return samples;
}

// The lines as the viewer counts them: line feeds + 1 (the last empty after
// a final line feed).
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines(1);
    for (const char c : text) {
        if (c == '\n') {
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    return lines;
}

// The viewer's rows are 27 columns wide: what of a line a row shows.
std::string row_text(const std::string& line) {
    return line.substr(0, 27);
}

constexpr int ROWS = 9;
// The scroll bar's thumb at the head of its track, taken and dragged past
// the track's foot.
const std::string ARROW_DOWN = "click 626 436\n";
const std::string DRAG_TO_FOOT = "move 626 367\ndown\nmove 626 470\nup\n";

// 8 * 10^6 samples: a log of some 150000 lines (3.4 MB), more than twice
// what the scroll bar's 16 bits count.
TEST(LongLogViewerRun, EveryLineOfALongCapturesLogIsInReach) {
    constexpr size_t TOTAL = 8000000, WINDOW_START = TOTAL - 60000;
    Session run;
    shell_test::write_file(run.dir().file("long.bin"), samples_of(0, TOTAL));
    // End, Home, the scroll bar's lower arrow, its thumb dragged to the foot, End again and PgUp
    // (one line back); then the third line of the last rows chosen and its jump.
    run.run("click 378 8\n" + run.shot("open.png") + "key End\n" + run.shot("end.png") +
                "key Home\n" + run.shot("home.png") + ARROW_DOWN + run.shot("arrow.png") +
                DRAG_TO_FOOT + run.shot("dragged.png") + "key Home\n" + "key End\nkey PgUp\n" +
                run.shot("up.png") + "key PgDn\nkey Down\nkey Down\nkey Down\n" +
                run.shot("chosen.png") + "key Enter\n" + run.shot("jumped.png"),
            {{"LA_LPT1", "sim:demo"}}, {"long.bin"});
    const std::string kvtool = std::string(LA_BINARY_DIR) + "/tools/kvtool decode --samples -o '" +
                               run.dir().file("numbered.log").string() + "' '" +
                               run.dir().file("long.bin").string() + "'";
    ASSERT_EQ(std::system(kvtool.c_str()), 0) << kvtool;
    const std::string log = shell_test::read_file(run.dir().file("decode.log"));
    ASSERT_GT(log.size(), 24000u * 50);
    const std::vector<std::string> lines = lines_of(log);
    ASSERT_GT(lines.size(), 2u * 65536);
    const size_t last_first = lines.size() - ROWS;

    const IndexedImage open = run.image("open.png");
    const IndexedImage home = run.image("home.png");
    for (int row = 1; row <= ROWS; ++row) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(viewer_row_shows(open, row, row_text(lines[row - 1]), BLACK));
        EXPECT_TRUE(viewer_row_shows(home, row, row_text(lines[row - 1]), BLACK));
    }
    // The scroll bar's lower arrow: one line on, as in a short log.
    const IndexedImage arrow = run.image("arrow.png");
    for (int row = 1; row <= ROWS; ++row) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(viewer_row_shows(arrow, row, row_text(lines[row]), BLACK));
    }
    const IndexedImage end = run.image("end.png");
    const IndexedImage up = run.image("up.png");
    const IndexedImage dragged = run.image("dragged.png");
    for (int row = 1; row <= ROWS; ++row) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(viewer_row_shows(end, row, row_text(lines[last_first + row - 1]), BLACK));
        EXPECT_TRUE(viewer_row_shows(dragged, row, row_text(lines[last_first + row - 1]), BLACK));
        EXPECT_TRUE(viewer_row_shows(up, row, row_text(lines[last_first + row - 2]), BLACK));
    }
    ASSERT_FALSE(lines.back().empty());
    // The scroll bar's thumb at the foot of its track at the end, at its head
    // at the start: the same bar as a short log's.
    EXPECT_NE(region(end, Box{620, 340, 636, 440}), region(home, Box{620, 340, 636, 440}));
    EXPECT_EQ(region(dragged, Box{390, 322, 636, 478}), region(end, Box{390, 322, 636, 478}));

    const size_t chosen = last_first + 2;
    EXPECT_TRUE(viewer_row_shows(run.image("chosen.png"), 3, row_text(lines[chosen]), WHITE));
    const uint64_t sample = numbered_line_sample(
        shell_test::read_file(run.dir().file("numbered.log")), static_cast<int>(chosen));
    ASSERT_NE(sample, NO_SAMPLE);
    ASSERT_GT(sample, WINDOW_START);
    const IndexedImage jumped = run.image("jumped.png");
    EXPECT_FALSE(viewer_open(jumped));
    EXPECT_TRUE(text_at(jumped, 112, 246, "Окно с отсчёта 7940000 из 8000000"_cp866, YELLOW));
    EXPECT_EQ(status_number(jumped, MARK_X), static_cast<int>(sample - WINDOW_START));
}

}  // namespace
