#include "shell/log_viewer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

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

void log_viewer_reset() {
    log_viewer_state = LogViewerState{};
}

namespace {

bool shows_built_in_text() {
    return log_viewer_state.log_text == LOG_EMPTY_TEXT;
}

// Reads at most LOG_TEXT_MAX_BYTES of the file into a block of the kit's
// heap; the empty text for an empty file. False when it cannot be read.
bool load_text(const char* path) {
    LogViewerState& v = log_viewer_state;
    // Without waiting: a named pipe is no log to show.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fd >= 0) ::close(fd);
        return false;
    }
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
    const bool chosen = v.chosen_line == v.log_first_line + v.log_row - 1;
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
void show_line(int32_t line) {
    LogViewerState& v = log_viewer_state;
    const int32_t rows = v.log_visible_rows;
    int32_t first = v.log_first_line;
    if (line < first) first = line;
    if (line >= first + rows) first = line - rows + 1;
    if (v.log_scroll != nullptr && first != v.log_first_line) {
        kit::slider_set(v.log_scroll, static_cast<uint16_t>(first));
        return;
    }
    log_viewer_draw();
}

void choose(int32_t line) {
    LogViewerState& v = log_viewer_state;
    if (line < 0 || line >= v.log_line_count) return;
    v.chosen_line = line;
    show_line(line);
}

}  // namespace

void log_viewer_open(const char* path, const char* title_cp866,
                     LineSamples line_samples) {
    LogViewerState& v = log_viewer_state;
    v.log_visible_rows = LOG_ROWS;
    kit::wait_released();
    if (v.log_viewer_is_open) log_viewer_close();
    v.line_samples = std::move(line_samples);
    v.chosen_line = -1;
    v.last_click_line = -1;
    if (path == nullptr || !load_text(path)) {
        message_box("Невозможно открыть файл"_cp866);
        return;
    }
    uint16_t feeds = 0;
    for (uint32_t i = 0; i < v.log_text_length; ++i) feeds += v.log_text[i] == '\n';
    v.log_line_count = static_cast<uint16_t>(feeds + 1);
    kit::set_pointer_shape(platform::PointerShape::arrow);
    if (v.log_line_count < v.log_visible_rows)
        v.log_visible_rows = static_cast<uint16_t>(v.log_line_count + 1);
    v.log_first_line = 0;

    const kit::Rect& r = LOG_WINDOW_RECT;
    kit::Frame* w = kit::window_create(r.x1, r.y1, r.x2, r.y2);
    if (w == nullptr) {
        if (!shows_built_in_text()) kit::heap_free(v.log_text);
        v.log_text = nullptr;
        return;
    }
    v.log_window = w;
    kit::window_set_font(w, kit::FontId::f8x14);
    kit::window_set_title(w, title_cp866);
    kit::window_set_close_action(w, log_viewer_close);
    v.log_scroll = nullptr;
    if (v.log_line_count > v.log_visible_rows) {
        v.log_scroll = kit::add_edge_scroll_bar(
            w, kit::Orientation::vertical, LOG_SCROLL_LENGTH, &v.log_first_line,
            static_cast<uint16_t>(v.log_line_count - v.log_visible_rows), 1, log_viewer_draw);
    }
    kit::window_show(w);
    if (v.log_scroll != nullptr) {
        kit::hotkey_add(w, kit::key_code(platform::scan::PGDN), log_viewer_line_down, true);
        kit::hotkey_add(w, kit::key_code(platform::scan::PGUP), log_viewer_line_up, true);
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
    if (!v.log_viewer_is_open || v.log_window == nullptr || v.log_text == nullptr) return 0;
    kit::pointer_hide();
    kit::set_output_window(v.log_window);
    kit::window_clear(v.log_window);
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
    if (v.log_first_line + 1 <= kit::slider_maximum(v.log_scroll))
        kit::slider_set(v.log_scroll, static_cast<uint16_t>(v.log_first_line + 1));
    return 0;
}

uint16_t log_viewer_line_up(kit::Frame*, kit::Control*) {
    LogViewerState& v = log_viewer_state;
    if (v.log_scroll == nullptr) return 0;
    if (v.log_first_line > 0)
        kit::slider_set(v.log_scroll, static_cast<uint16_t>(v.log_first_line - 1));
    return 0;
}

uint16_t log_viewer_choose_down(kit::Frame*, kit::Control*) {
    LogViewerState& v = log_viewer_state;
    if (!v.log_viewer_is_open) return 0;
    // None chosen yet: the first line shown is the first to choose.
    choose(v.chosen_line < 0 ? v.log_first_line : v.chosen_line + 1);
    return 0;
}

uint16_t log_viewer_choose_up(kit::Frame*, kit::Control*) {
    LogViewerState& v = log_viewer_state;
    if (!v.log_viewer_is_open) return 0;
    choose(v.chosen_line < 0 ? v.log_first_line : v.chosen_line - 1);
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
    const int32_t line = v.log_first_line + row;
    if (line >= v.log_line_count) return 0;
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

bool log_viewer_jump(int32_t line) {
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
    if (v.log_window != nullptr) kit::window_close(v.log_window);
    v.log_window = nullptr;
    v.log_scroll = nullptr;
    v.log_viewer_is_open = false;
    return 0;
}

}  // namespace shell
