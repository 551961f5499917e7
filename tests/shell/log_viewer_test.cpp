// The decode log's viewer in process: the text it shows, its rows, its scroll
// bar and keys, the 24000-byte limit, and what closing it gives back.
#include "shell/log_viewer.h"

#include <gtest/gtest.h>

#include <string>

#include "decode/log_sink.h"
#include "dialogs_fixture.h"
#include "kit/heap.h"
#include "kit/slider.h"
#include "run_helpers.h"

namespace {

using dialogs_test::DialogsTest;
using dialogs_test::text_in_cells;
using kit_test::run_queue;
using platform::operator""_cp866;

// Opens the viewer on small log files and compares its shared state record, and the cells it drew,
// with what the text should give. Every test starts from a reset viewer on a freshly built screen.
// Keys are only queued by key(), so state and rows are read after run_queue() has delivered them.
// The viewer is closed before the base fixture tears down.
class LogViewer : public DialogsTest {
  protected:
    void SetUp() override {
        DialogsTest::SetUp();
        shell::log_viewer_reset();
        build_screen();
    }
    void TearDown() override {
        shell::log_viewer_close();
        DialogsTest::TearDown();
    }
    // Writes `text` as a log file and opens the viewer on it.
    void open(const std::string& text) {
        const std::string path = (dir_.path() / "test.log").string();
        shell_test::write_file(path, text);
        shell::log_viewer_open(path.c_str(), "Декодер"_cp866);
    }
    static const shell::LogViewerState& v() { return shell::log_viewer_state; }
    // Colour 0 is that of an ordinary row. The chosen row is drawn in 15, so tests of it call
    // text_in_cells directly.
    static bool row_shows(int row, const std::string& text) {
        return text_in_cells(v().log_window, 1, row, text.c_str(), 0);
    }
    // The last line gets no line feed, because the viewer counts line feeds + 1: a final feed
    // would make n + 1 lines.
    static std::string lines(int n) {
        std::string s;
        for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + (i < n ? "\n" : "");
        return s;
    }
    shell_test::TempDir dir_;
};

TEST_F(LogViewer, AnEmptyLogShowsTheBuiltInText) {
    open("");
    ASSERT_TRUE(v().log_viewer_is_open);
    // One line feed and 19 characters (5 blanks, then 14 of text) make the 20 bytes. The feed
    // comes first, so the text stands on row 2.
    EXPECT_EQ(v().log_text_length, 20u);
    EXPECT_EQ(v().log_line_count, 2);
    EXPECT_EQ(v().log_visible_rows, 3);
    EXPECT_EQ(v().log_scroll, nullptr);
    EXPECT_TRUE(row_shows(2, "     Нет информации"_cp866));
    EXPECT_TRUE(dialogs_test::title_is(v().log_window, "Декодер"_cp866));
}

TEST_F(LogViewer, RowsAndTheScrollBarFollowTheLineCount) {
    struct Case {
        int lines;
        uint16_t visible;
        bool scroll;
    };
    // The window has one row more than the log has lines, up to 9: 3 lines give 4 rows, 8 give 9.
    // The cases 9 and 10 stand on either side of the point where the bar appears.
    for (const Case c : {Case{3, 4, false}, Case{8, 9, false}, Case{9, 9, false}, Case{10, 9, true},
                         Case{40, 9, true}}) {
        SCOPED_TRACE(std::to_string(c.lines) + " lines");
        open(lines(c.lines));
        EXPECT_EQ(v().log_line_count, c.lines);
        EXPECT_EQ(v().log_visible_rows, c.visible);
        EXPECT_EQ(v().log_scroll != nullptr, c.scroll);
        if (c.scroll) {
            EXPECT_EQ(kit::slider_maximum(v().log_scroll), c.lines - 9);
        }
        EXPECT_TRUE(row_shows(1, "line 1"));
        EXPECT_TRUE(
            row_shows(std::min(c.lines, 9), "line " + std::to_string(std::min(c.lines, 9))));
    }
}

TEST_F(LogViewer, PgDnAndPgUpMoveOneLineWithinTheBar) {
    open(lines(11));
    const uint16_t max = kit::slider_maximum(v().log_scroll);
    ASSERT_EQ(max, 2);
    // Two presses more than the bar allows (11 - 9 = 2), so the last two must change nothing.
    for (int i = 0; i < 4; ++i) dialogs_test::key(platform::scan::PGDN);
    run_queue();
    EXPECT_EQ(v().log_first_line, 2);
    EXPECT_TRUE(row_shows(1, "line 3"));
    dialogs_test::key(platform::scan::PGUP);
    run_queue();
    EXPECT_EQ(v().log_first_line, 1);
    EXPECT_TRUE(row_shows(1, "line 2"));
    EXPECT_TRUE(row_shows(9, "line 10"));
}

TEST_F(LogViewer, ShorterLogsHaveNoKeys) {
    open(lines(5));
    dialogs_test::key(platform::scan::PGDN);
    run_queue();
    EXPECT_EQ(v().log_first_line, 0);
    EXPECT_TRUE(row_shows(1, "line 1"));
}

TEST_F(LogViewer, LongLinesAreCutTabsAreBlanksAndControlBytesDropped) {
    // The literal is split after \x01 because a hex escape takes every hex digit that follows:
    // with the C joined on, it would be the single byte 0x1C.
    open(std::string(60, 'x') +
         "\nA\tB\x01"
         "C\n");
    // From column 1 to the window's last cell; the rest of the line is dropped.
    const int columns = kit::window_columns(v().log_window);
    EXPECT_TRUE(row_shows(1, std::string(columns - 1, 'x')));
    EXPECT_TRUE(row_shows(2, "A BC"));
}

TEST_F(LogViewer, ALogLongerThanTheLimitIsShownUpToIt) {
    open(std::string(30000, 'y') + "\nlast");
    // The cut falls inside the run of 30000, before the line feed, hence a single line below.
    EXPECT_EQ(v().log_text_length, shell::LOG_TEXT_MAX_BYTES);
    EXPECT_EQ(v().log_line_count, 1);
}

TEST_F(LogViewer, ANewLogReplacesTheViewerAndClosingGivesEverythingBack) {
    const uint32_t free_before = kit::heap_free_bytes();
    open(lines(20));
    kit::Frame* first = v().log_window;
    // The serial is copied while the frame is alive, since `first` may dangle once the second open
    // has replaced the window.
    const uint32_t first_serial = first->serial;
    open(lines(2));
    EXPECT_FALSE(kit::frame_alive(first, first_serial));
    EXPECT_TRUE(row_shows(2, "line 2"));
    dialogs_test::key(platform::scan::ESC);
    run_queue();
    EXPECT_FALSE(v().log_viewer_is_open);
    EXPECT_EQ(kit::frame_top(), shell::panel_window());
    EXPECT_EQ(kit::heap_free_bytes(), free_before);
}

// Down and Up choose a line, white on blue, and scroll to keep it in sight;
// a line of no event, or any once the buffer changed, leads nowhere.
TEST_F(LogViewer, DownAndUpChooseALineAndKeepItInSight) {
    const std::string path = (dir_.path() / "test.log").string();
    shell_test::write_file(path, lines(20));
    shell::LineSamples samples;
    for (int i = 0; i < 20; ++i) samples.push(i == 12 ? 345 : decode::LogSink::NO_SAMPLE);
    shell::log_viewer_open(path.c_str(), "Декодер"_cp866, std::move(samples));
    EXPECT_EQ(v().chosen_line, -1);
    EXPECT_TRUE(row_shows(1, "line 1"));
    for (int i = 0; i < 12; ++i) dialogs_test::key(platform::scan::DOWN);
    run_queue();
    EXPECT_EQ(v().chosen_line, 11);
    EXPECT_EQ(v().log_first_line, 3);
    EXPECT_TRUE(text_in_cells(v().log_window, 1, 9, "line 12", 15));
    EXPECT_TRUE(row_shows(8, "line 11"));
    for (int i = 0; i < 13; ++i) dialogs_test::key(platform::scan::UP);
    run_queue();
    EXPECT_EQ(v().chosen_line, 0);
    EXPECT_EQ(v().log_first_line, 0);
    EXPECT_TRUE(text_in_cells(v().log_window, 1, 1, "line 1", 15));
    // Line 1 has no event: Enter leaves the viewer as it is.
    dialogs_test::key(platform::scan::ENTER);
    run_queue();
    EXPECT_TRUE(v().log_viewer_is_open);
    EXPECT_FALSE(shell::log_viewer_jump(0));
    // Entries run from 0 to 19, so 20 is just past the last.
    EXPECT_FALSE(shell::log_viewer_jump(20));
    // Line 13 has one, until the buffer changes.
    shell::log_viewer_forget_samples();
    // Entry 12 held a sample, so the refusal comes from the forgetting and not from a line without
    // an event.
    EXPECT_FALSE(shell::log_viewer_jump(12));
    EXPECT_TRUE(v().log_viewer_is_open);
}

TEST_F(LogViewer, AMissingLogSaysSo) {
    answer_message();
    shell::log_viewer_open((dir_.path() / "missing.log").c_str(), "Декодер"_cp866);
    run_queue();
    EXPECT_EQ(messages, std::vector<std::string>{"Невозможно открыть файл"_cp866});
    EXPECT_FALSE(v().log_viewer_is_open);
}

}  // namespace
