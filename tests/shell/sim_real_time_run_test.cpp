// The simulated probe recorded in real time, as `make demo` runs it: a read
// lasts what a real port's does, so the first screen of a recording shows the
// changes a real probe would.
#include <gtest/gtest.h>

#include <string>

#include "menus_panel_screen.h"
#include "view/channel_drawing.h"

namespace {

using namespace menus_test;

// Channel A's trace with four channels.
constexpr Box TRACE_A{view::TRACE_X, 34, view::TRACE_X + 511, 64};

// The columns where A's trace changes level: a vertical line over most of
// its height. Neighbouring columns of one edge count once.
int edges_of_trace_a(const IndexedImage& image) {
    int edges = 0;
    bool in_edge = false;
    for (int x = TRACE_A.x1; x <= TRACE_A.x2; ++x) {
        const bool edge = count_colour(image, Box{x, TRACE_A.y1, x, TRACE_A.y2}, BLACK) <
                          (TRACE_A.y2 - TRACE_A.y1) / 2;
        edges += edge && !in_edge;
        in_edge = edge;
    }
    return edges;
}

TEST(SimRealTimeRun, TheFirstScreenOfARecordingShowsA10KhzSignal) {
    shell_test::KalveroDir dir;
    dir.write_config(shell_test::good_config());
    const fs::path script = dir.io_file("script.txt"), shot = dir.io_file("recorded.png");
    // "   Запись  " with no delay: 256 samples of A at 10 kHz. A read of at
    // least a microsecond puts at least 256 us on the screen, five half
    // periods of 50 us; reads as fast as the scene is computed would show
    // 10 us and one change at most.
    shell_test::write_file(script, "click 60 381\nshot " + shot.string() + "\nkey X alt\n");
    const shell_test::RunResult r =
        shell_test::run_program(dir.program().string(), dir.program().string(), {},
                                {{"LA_LPT1", "sim:counter:10000"},
                                 {"LA_VIDEO", "headless"},
                                 {"LA_CLOCK", "real"},
                                 {"LA_SCRIPT", script.string()}},
                                dir.path(), dir.io_file(""));
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_GE(edges_of_trace_a(load_shot(shot)), 4);
}

}  // namespace
