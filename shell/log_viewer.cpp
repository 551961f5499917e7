#include "shell/log_viewer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/capture_window.h"
#include "core/file_replace.h"
#include "kit/controls.h"
#include "kit/event.h"
#include "kit/file_selector.h"
#include "kit/frame.h"
#include "kit/graphics.h"
#include "kit/heap.h"
#include "kit/hotkey.h"
#include "kit/palette.h"
#include "kit/pointer.h"
#include "kit/screen_scope.h"
#include "kit/slider.h"
#include "kit/text.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "shell/dialogs.h"
#include "shell/event_jump.h"
#include "shell/line_samples.h"

namespace shell {

using platform::operator""_cp866;

const char* const LOG_EMPTY_TEXT = "\n     Нет информации"_cp866;

LogViewerState log_viewer_state;

// Forgets the state without freeing the text or closing the window, so an open viewer has to go
// through log_viewer_close first.
void log_viewer_reset() {
    log_viewer_state = LogViewerState{};
}

namespace {

// Compares addresses, not characters: the built-in text must not reach heap_free, while a file
// that happens to hold the same words is a heap block and must.
bool shows_built_in_text() {
    return log_viewer_state.log_text == LOG_EMPTY_TEXT;
}

bool paged() {
    return log_viewer_state.paged.is_open();
}

// The first line shown when the last line is in the window's last row.
uint64_t last_first_line() {
    const uint64_t count = log_viewer_line_count();
    const uint16_t rows = log_viewer_state.log_visible_rows;
    return count > rows ? count - rows : 0;
}

// A paged log's scroll bar: its 16 bits spread over the lines, the last
// position the last lines, so that the thumb tells how far in the log the
// view is and a drag reaches every part of it.
uint16_t paged_slider_maximum() {
    return static_cast<uint16_t>(std::min<uint64_t>(last_first_line(), UINT16_MAX));
}

uint64_t line_of_position(uint16_t position) {
    const uint64_t last = last_first_line(), maximum = paged_slider_maximum();
    if (maximum == 0) return 0;
    if (position >= maximum) return last;
    // In two parts, which cannot overflow however long the log.
    return last / maximum * position + last % maximum * position / maximum;
}

uint16_t position_of_line(uint64_t line) {
    const uint64_t last = last_first_line(), maximum = paged_slider_maximum();
    if (last == 0) return 0;
    if (line >= last) return static_cast<uint16_t>(maximum);
    return static_cast<uint16_t>(line / last * maximum + line % last * maximum / last);
}

// Set while a key moves the paged view: the scroll bar follows the line
// chosen rather than the line following the bar's coarser position.
bool keyed_move = false;

void show_from(uint64_t first);

uint16_t paged_scrolled(kit::Frame*, kit::Control*) {
    LogViewerState& v = log_viewer_state;
    if (keyed_move) return log_viewer_draw();
    // One step from where the line stands is an arrow's click (a drag moves
    // hundreds of positions a pixel): one line, as a short log's arrows go,
    // even where a position stands for several lines.
    const uint16_t was = position_of_line(v.paged_first_line);
    if (v.paged_slider == was + 1) {
        show_from(v.paged_first_line + 1);
    } else if (v.paged_slider + 1 == was) {
        show_from(v.paged_first_line > 0 ? v.paged_first_line - 1 : 0);
    } else {
        v.paged_first_line = line_of_position(v.paged_slider);
        log_viewer_draw();
    }
    return 0;
}

// The view from line `first` (the scroll bar moves, which redraws).
void show_from(uint64_t first) {
    LogViewerState& v = log_viewer_state;
    if (v.log_scroll == nullptr) return;
    first = std::min(first, last_first_line());
    if (!paged()) {
        kit::slider_set(v.log_scroll, static_cast<uint16_t>(first));
        return;
    }
    v.paged_first_line = first;
    keyed_move = true;
    kit::slider_set(v.log_scroll, position_of_line(first));
    keyed_move = false;
}

// A long capture's log longer than the text the viewer holds: indexed to be
// paged from its file. False for any other log (and for one it cannot read,
// which load_text then refuses as it does).
bool index_long_log(const char* path) {
    LogViewerState& v = log_viewer_state;
    if (!core::window_is_open() || !v.paged.open(path)) return false;
    if (v.paged.file_size() > LOG_TEXT_MAX_BYTES) return true;
    v.paged.close();
    return false;
}

// Reads at most LOG_TEXT_MAX_BYTES of the file into a block of the kit's
// heap; the empty text for an empty file. False when it cannot be read.
bool load_text(const char* path) {
    LogViewerState& v = log_viewer_state;
    // Without waiting: a named pipe is no log to show.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    // The check is made on the opened descriptor, so it judges the very file that is read. Folders
    // and devices are refused too.
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    // Compared as off_t before narrowing: a file of 4 GiB plus 10 bytes would otherwise pass for
    // one of 10 bytes.
    const uint32_t length = info.st_size < static_cast<off_t>(LOG_TEXT_MAX_BYTES)
                                ? static_cast<uint32_t>(info.st_size)
                                : LOG_TEXT_MAX_BYTES;
    if (length == 0) {
        ::close(fd);
        v.log_text = const_cast<char*>(LOG_EMPTY_TEXT);
        v.log_text_length = static_cast<uint32_t>(std::strlen(LOG_EMPTY_TEXT));
        return true;
    }
    char* text = static_cast<char*>(kit::heap_alloc(length + 1));
    const size_t got = core::read_up_to(fd, reinterpret_cast<uint8_t*>(text), length);
    ::close(fd);
    // The terminator follows what was really read, which can be less than length if the file
    // shrank meanwhile. The extra byte in the allocation is for it.
    text[got] = '\0';
    v.log_text = text;
    v.log_text_length = static_cast<uint32_t>(got);
    return true;
}

// The chosen line is shown white on blue, as a chosen name of the file
// selector is.
constexpr kit::colour_t CHOSEN_BACKGROUND = kit::BLUE;
constexpr kit::colour_t CHOSEN_TEXT = kit::WHITE;

int row_height() {
    return kit::font_of(kit::FontId::f8x14).height;
}

// Column 1 of the next row; false when the window is full. The row of the
// chosen line gets its background, and its text the chosen colour.
bool next_row() {
    LogViewerState& v = log_viewer_state;
    v.log_column = 1;
    if (v.log_row >= v.log_visible_rows) return false;
    ++v.log_row;
    kit::text_goto(1, v.log_row);
    const bool chosen = v.chosen_line >= 0 && static_cast<uint64_t>(v.chosen_line) ==
                                                  log_viewer_first_line() + v.log_row - 1;
    kit::text_set_colour(chosen ? CHOSEN_TEXT : v.log_window->text_colour);
    if (chosen) {
        const kit::Rect& c = v.log_window->client;
        const int y = c.y1 + (v.log_row - 1) * row_height();
        const kit::ScreenScope screen(platform::WriteMode::replace);
        kit::fill_box(c.x1, y, c.x2, std::min(c.y2, y + row_height() - 1), CHOSEN_BACKGROUND);
    }
    return true;
}

// The first line shown that puts `line` in sight (the scroll bar moves, which
// redraws), or the same lines redrawn.
void show_line(int64_t line) {
    LogViewerState& v = log_viewer_state;
    const int64_t rows = v.log_visible_rows;
    const int64_t shown = static_cast<int64_t>(log_viewer_first_line());
    int64_t first = shown;
    if (line < first) first = line;
    if (line >= first + rows) first = line - rows + 1;
    if (v.log_scroll != nullptr && first != shown) {
        show_from(static_cast<uint64_t>(first));
        return;
    }
    log_viewer_draw();
}

void choose(int64_t line) {
    LogViewerState& v = log_viewer_state;
    if (line < 0 || static_cast<uint64_t>(line) >= log_viewer_line_count()) return;
    v.chosen_line = line;
    show_line(line);
}

// A line of the text at column 1 of the row next_row began: tabs as blanks,
// other control bytes left out, a long line cut at the window's edge.
void put_line(const char* text, size_t length, int columns) {
    LogViewerState& v = log_viewer_state;
    for (size_t i = 0; i < length && v.log_column <= columns; ++i) {
        uint8_t c = static_cast<uint8_t>(text[i]);
        if (c == '\t') c = ' ';
        if (c < 0x20) continue;
        kit::text_put_char(c);
        ++v.log_column;
    }
}

// Bytes of a line read for its row: the row's columns many times over, for
// control bytes left out; what lies beyond is never shown.
constexpr size_t PAGED_LINE_BYTES = 4096;

void draw_paged(int columns) {
    LogViewerState& v = log_viewer_state;
    const std::vector<std::string> lines =
        v.paged.lines(v.paged_first_line, v.log_visible_rows, PAGED_LINE_BYTES);
    v.log_row = 0;
    for (const std::string& line : lines) {
        if (!next_row()) break;
        put_line(line.data(), line.size(), columns);
    }
}

}  // namespace

uint64_t log_viewer_line_count() {
    const LogViewerState& v = log_viewer_state;
    return paged() ? v.paged.line_count() : v.log_line_count;
}

uint64_t log_viewer_first_line() {
    const LogViewerState& v = log_viewer_state;
    return paged() ? v.paged_first_line : v.log_first_line;
}

void log_viewer_open(const char* path, const char* title_cp866, LineSamples line_samples) {
    LogViewerState& v = log_viewer_state;
    v.log_visible_rows = LOG_ROWS;
    kit::wait_released();
    if (v.log_viewer_is_open) log_viewer_close();
    v.line_samples = std::move(line_samples);
    v.chosen_line = -1;
    v.last_click_line = -1;
    v.paged.close();
    v.paged_first_line = 0;
    v.paged_slider = 0;
    if (path == nullptr || (!index_long_log(path) && !load_text(path))) {
        message_box("Невозможно открыть файл"_cp866);
        return;
    }
    if (paged()) {
        v.log_line_count =
            static_cast<uint16_t>(std::min<uint64_t>(v.paged.line_count(), UINT16_MAX));
    } else {
        uint16_t feeds = 0;
        for (uint32_t i = 0; i < v.log_text_length; ++i) feeds += v.log_text[i] == '\n';
        v.log_line_count = static_cast<uint16_t>(feeds + 1);
    }
    kit::set_pointer_shape(platform::PointerShape::arrow);
    if (log_viewer_line_count() < v.log_visible_rows)
        v.log_visible_rows = static_cast<uint16_t>(log_viewer_line_count() + 1);
    v.log_first_line = 0;

    const kit::Rect& r = LOG_WINDOW_RECT;
    kit::Frame* w = kit::window_create(r.x1, r.y1, r.x2, r.y2);
    if (w == nullptr) {
        if (v.log_text != nullptr && !shows_built_in_text()) kit::heap_free(v.log_text);
        v.log_text = nullptr;
        v.paged.close();
        return;
    }
    v.log_window = w;
    kit::window_set_font(w, kit::FontId::f8x14);
    kit::window_set_title(w, title_cp866);
    kit::window_set_close_action(w, log_viewer_close);
    v.log_scroll = nullptr;
    if (paged() && log_viewer_line_count() > v.log_visible_rows) {
        v.log_scroll =
            kit::add_edge_scroll_bar(w, kit::Orientation::vertical, LOG_SCROLL_LENGTH,
                                     &v.paged_slider, paged_slider_maximum(), 1, paged_scrolled);
    } else if (!paged() && v.log_line_count > v.log_visible_rows) {
        v.log_scroll = kit::add_edge_scroll_bar(
            w, kit::Orientation::vertical, LOG_SCROLL_LENGTH, &v.log_first_line,
            static_cast<uint16_t>(v.log_line_count - v.log_visible_rows), 1, log_viewer_draw);
    }
    kit::window_show(w);
    if (v.log_scroll != nullptr) {
        kit::hotkey_add(w, kit::key_code(platform::scan::PGDN), log_viewer_line_down, true);
        kit::hotkey_add(w, kit::key_code(platform::scan::PGUP), log_viewer_line_up, true);
        if (paged()) {
            kit::hotkey_add(w, kit::key_code(platform::scan::HOME), log_viewer_home, false);
            kit::hotkey_add(w, kit::key_code(platform::scan::END), log_viewer_end, false);
        }
    }
    v.log_viewer_is_open = true;
    kit::hotkey_add(w, kit::key_code(platform::scan::ESC), log_viewer_close, false);
    kit::hotkey_add(w, kit::key_code(platform::scan::DOWN), log_viewer_choose_down, true);
    kit::hotkey_add(w, kit::key_code(platform::scan::UP), log_viewer_choose_up, true);
    kit::hotkey_add(w, kit::key_code(platform::scan::ENTER), log_viewer_enter, false);
    kit::add_click_area(
        w, kit::Rect{0, 0, kit::rect_width(w->client) - 1, kit::rect_height(w->client) - 1},
        log_viewer_pressed);
    log_viewer_draw();
}

uint16_t log_viewer_draw(kit::Frame*, kit::Control*) {
    LogViewerState& v = log_viewer_state;
    if (!v.log_viewer_is_open || v.log_window == nullptr) return 0;
    if (v.log_text == nullptr && !paged()) return 0;
    kit::pointer_hide();
    kit::set_output_window(v.log_window);
    kit::window_clear(v.log_window);
    if (paged()) {
        draw_paged(kit::window_columns(v.log_window));
        kit::text_set_colour(v.log_window->text_colour);
        kit::pointer_show();
        return 0;
    }
    uint32_t i = 0;
    for (uint16_t passed = 0; passed < v.log_first_line && i < v.log_text_length; ++i)
        passed += v.log_text[i] == '\n';
    v.log_row = 0;
    const int columns = kit::window_columns(v.log_window);
    if (next_row()) {
        for (; i < v.log_text_length; ++i) {
            uint8_t c = static_cast<uint8_t>(v.log_text[i]);
            if (c == '\n') {
                if (!next_row()) break;
                continue;
            }
            if (v.log_column > columns) continue;  // long lines are cut, not wrapped
            if (c == '\t') c = ' ';
            if (c < 0x20) continue;
            kit::text_put_char(c);
            ++v.log_column;
        }
    }
    kit::text_set_colour(v.log_window->text_colour);
    kit::pointer_show();
    return 0;
}

uint16_t log_viewer_line_down(kit::Frame*, kit::Control*) {
    LogViewerState& v = log_viewer_state;
    if (v.log_scroll == nullptr) return 0;
    if (paged()) {
        show_from(v.paged_first_line + 1);
        return 0;
    }
    if (v.log_first_line + 1 <= kit::slider_maximum(v.log_scroll))
        kit::slider_set(v.log_scroll, static_cast<uint16_t>(v.log_first_line + 1));
    return 0;
}

uint16_t log_viewer_line_up(kit::Frame*, kit::Control*) {
    LogViewerState& v = log_viewer_state;
    if (v.log_scroll == nullptr) return 0;
    if (paged()) {
        if (v.paged_first_line > 0) show_from(v.paged_first_line - 1);
        return 0;
    }
    if (v.log_first_line > 0)
        kit::slider_set(v.log_scroll, static_cast<uint16_t>(v.log_first_line - 1));
    return 0;
}

uint16_t log_viewer_home(kit::Frame*, kit::Control*) {
    if (log_viewer_state.log_viewer_is_open) show_from(0);
    return 0;
}

uint16_t log_viewer_end(kit::Frame*, kit::Control*) {
    if (log_viewer_state.log_viewer_is_open) show_from(last_first_line());
    return 0;
}

uint16_t log_viewer_choose_down(kit::Frame*, kit::Control*) {
    LogViewerState& v = log_viewer_state;
    if (!v.log_viewer_is_open) return 0;
    // None chosen yet: the first line shown is the first to choose.
    choose(v.chosen_line < 0 ? static_cast<int64_t>(log_viewer_first_line()) : v.chosen_line + 1);
    return 0;
}

uint16_t log_viewer_choose_up(kit::Frame*, kit::Control*) {
    LogViewerState& v = log_viewer_state;
    if (!v.log_viewer_is_open) return 0;
    choose(v.chosen_line < 0 ? static_cast<int64_t>(log_viewer_first_line()) : v.chosen_line - 1);
    return 0;
}

uint16_t log_viewer_enter(kit::Frame*, kit::Control*) {
    LogViewerState& v = log_viewer_state;
    if (v.log_viewer_is_open && v.chosen_line >= 0) log_viewer_jump(v.chosen_line);
    return 0;
}

uint16_t log_viewer_pressed(kit::Frame*, kit::Control*) {
    LogViewerState& v = log_viewer_state;
    if (!v.log_viewer_is_open || v.log_window == nullptr) return 0;
    const int row = (kit::event_state.mouse_y - v.log_window->client.y1) / row_height();
    if (row < 0 || row >= v.log_visible_rows) return 0;
    const int64_t line = static_cast<int64_t>(log_viewer_first_line()) + row;
    if (static_cast<uint64_t>(line) >= log_viewer_line_count()) return 0;
    const uint64_t now = kit::event_state.time_ns;
    const bool twice = line == v.last_click_line && now >= v.last_click_ns &&
                       now - v.last_click_ns <= kit::DOUBLE_CLICK_NS;
    v.last_click_line = twice ? -1 : line;
    v.last_click_ns = now;
    if (!twice) {
        choose(line);
        return 0;
    }
    // The press that closes the viewer is not also one on what lies below.
    kit::wait_released();
    log_viewer_jump(line);
    return 0;
}

bool log_viewer_jump(int64_t line) {
    LogViewerState& v = log_viewer_state;
    if (!v.log_viewer_is_open || line < 0) return false;
    const uint64_t sample = v.line_samples.at(static_cast<size_t>(line));
    if (sample == decode::LogSink::NO_SAMPLE) return false;
    log_viewer_close();
    show_event_at(sample);
    return true;
}

void log_viewer_forget_samples() {
    log_viewer_state.line_samples.clear();
}

uint16_t log_viewer_close(kit::Frame*, kit::Control*) {
    LogViewerState& v = log_viewer_state;
    if (!v.log_viewer_is_open) return 0;
    if (v.log_text != nullptr && !shows_built_in_text()) kit::heap_free(v.log_text);
    v.log_text = nullptr;
    v.paged.close();
    if (v.log_window != nullptr) kit::window_close(v.log_window);
    v.log_window = nullptr;
    v.log_scroll = nullptr;
    v.log_viewer_is_open = false;
    return 0;
}

}  // namespace shell
