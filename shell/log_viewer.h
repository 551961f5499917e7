#pragma once
// The decode log's viewer: a small window over the lower right panel that
// shows a log file, nine rows at a time, with an edge scroll bar and PgDn and
// PgUp (one line each) when the log is longer. One viewer at a time.
#include <cstdint>

#include "kit/types.h"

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
};
extern LogViewerState log_viewer_state;
void log_viewer_reset();

// Opens the viewer on the file at `path` (a viewer already open goes first);
// "Невозможно открыть файл" when the file cannot be read.
void log_viewer_open(const char* path, const char* title_cp866);
// The handlers: Esc and the close button, the scroll bar, PgDn and PgUp.
uint16_t log_viewer_close(kit::Frame* frame = nullptr, kit::Control* control = nullptr);
uint16_t log_viewer_draw(kit::Frame* frame = nullptr, kit::Control* control = nullptr);
uint16_t log_viewer_line_down(kit::Frame* frame = nullptr, kit::Control* control = nullptr);
uint16_t log_viewer_line_up(kit::Frame* frame = nullptr, kit::Control* control = nullptr);

}  // namespace shell
