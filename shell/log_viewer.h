#pragma once
// The decode log's viewer: a small window over the lower right panel that
// shows a log file, nine rows at a time, with an edge scroll bar and PgDn and
// PgUp (one line each) when the log is longer. One viewer at a time.
//
// A line of the log can be chosen (a click, or Down and Up, which scroll to
// keep it in sight; it is then shown white on blue): Enter on it, or a double
// click on a line, closes the viewer and shows that line's event at the left
// of the waveform window (shell/event_jump.h). A line of no event (the
// header, a memory map), and every line once the buffer has changed since the
// decode, lead nowhere: nothing happens. No line is chosen when the viewer
// opens.
//
// While a long capture is open (core/capture_window.h) its log holds the
// traffic of the whole file, often millions of lines: a log longer than
// LOG_TEXT_MAX_BYTES is then paged from its file (shell/log_index.h), every
// line of it in reach and only the rows on screen read, Home and End going to
// its first and last lines. The scroll bar's 16-bit position then stands for
// a share of the lines rather than a line; its arrows still go one line.
#include <cstdint>
#include <vector>

#include "kit/types.h"
#include "shell/line_samples.h"
#include "shell/log_index.h"

namespace shell {

constexpr kit::Rect LOG_WINDOW_RECT{390, 322, 636, 478};
constexpr uint32_t LOG_TEXT_MAX_BYTES = 24000;
constexpr uint16_t LOG_ROWS = 9;
constexpr int LOG_SCROLL_LENGTH = 100;
// Shown for an empty log: "Нет информации" on the second line, five blanks in.
extern const char* const LOG_EMPTY_TEXT;

struct LogViewerState {
    char* log_text = nullptr;       // the log's bytes, or LOG_EMPTY_TEXT
    uint32_t log_text_length = 0;   // bytes shown: at most 24000
    uint16_t log_line_count = 0;    // line feeds + 1
    uint16_t log_visible_rows = 0;  // 9, or line count + 1 for a shorter log
    uint16_t log_first_line = 0;    // the scroll bar's variable
    kit::Frame* log_window = nullptr;
    kit::Control* log_scroll = nullptr;  // only when the log is longer than the window
    bool log_viewer_is_open = false;
    uint16_t log_row = 0;
    uint16_t log_column = 0;
    // The sample of each line's event, as the decoder wrote the log
    // (shell/line_samples.h); emptied when the buffer changes.
    LineSamples line_samples;
    int64_t chosen_line = -1;      // the chosen line, -1: none
    int64_t last_click_line = -1;  // for telling a double click
    uint64_t last_click_ns = 0;
    // A long capture's log read from its file as the view moves (is_open());
    // log_text is then unused.
    LogIndex paged;
    uint64_t paged_first_line = 0;  // the first line shown
    uint16_t paged_slider = 0;      // the scroll bar's variable
};
extern LogViewerState log_viewer_state;
void log_viewer_reset();

// Opens the viewer on the file at `path` (a viewer already open goes first);
// "Невозможно открыть файл" when the file cannot be read. `line_samples`
// gives the sample of each line's event (none: no line leads anywhere).
void log_viewer_open(const char* path, const char* title_cp866, LineSamples line_samples = {});
// The buffer changed: the lines shown no longer tell where its traffic is.
void log_viewer_forget_samples();
// The handlers: Esc and the close button, the scroll bar, PgDn and PgUp.
uint16_t log_viewer_close(kit::Frame* frame = nullptr, kit::Control* control = nullptr);
uint16_t log_viewer_draw(kit::Frame* frame = nullptr, kit::Control* control = nullptr);
uint16_t log_viewer_line_down(kit::Frame* frame = nullptr, kit::Control* control = nullptr);
uint16_t log_viewer_line_up(kit::Frame* frame = nullptr, kit::Control* control = nullptr);
// Down and Up (the chosen line), Enter (its jump), a press on the text.
uint16_t log_viewer_choose_down(kit::Frame* frame = nullptr, kit::Control* control = nullptr);
uint16_t log_viewer_choose_up(kit::Frame* frame = nullptr, kit::Control* control = nullptr);
uint16_t log_viewer_enter(kit::Frame* frame = nullptr, kit::Control* control = nullptr);
uint16_t log_viewer_pressed(kit::Frame* frame = nullptr, kit::Control* control = nullptr);
// Home and End of a paged log: its first and its last lines.
uint16_t log_viewer_home(kit::Frame* frame = nullptr, kit::Control* control = nullptr);
uint16_t log_viewer_end(kit::Frame* frame = nullptr, kit::Control* control = nullptr);
// The lines of the log and the first one shown, paged or not.
uint64_t log_viewer_line_count();
uint64_t log_viewer_first_line();
// Closes the viewer and shows the event of line `line` (from 0), when it has
// one; false (the viewer left as it is) when it has none.
bool log_viewer_jump(int64_t line);

}  // namespace shell
