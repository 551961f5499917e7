/*
 * Runs a modal box in which the user walks through directories and picks or types a file name.
 * file_select puts a Selector on its stack, points `sel` at it, builds the window and waits in
 * exec while the handlers work through `sel`, so only one box can be open. Later moves go through
 * change_directory, which rereads the entries and redraws mask and list; accept turns the input
 * line into a new pattern, a new directory or the chosen path. On the way out the mask buffer
 * receives the current directory and pattern, even after a cancel.
 */
#include "kit/file_selector.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "kit/controls.h"
#include "kit/detail.h"
#include "kit/event.h"
#include "kit/frame.h"
#include "kit/graphics.h"
#include "kit/input_line.h"
#include "kit/screen_scope.h"
#include "kit/slider.h"
#include "kit/text.h"
#include "platform/text.h"

namespace kit {

namespace {

using platform::operator""_cp866;

constexpr int ROW_PX = 14;
// Cells of 8 pixels in a row, less 4 pixels of margin: (148 - 4) / 8 = 18.
constexpr int LIST_CHARS = (SELECTOR_LIST_WIDTH - 4) / 8;
constexpr int MASK_CHARS = 29;

// One row of the list; `name` stays unconverted so that paths built from it still open.
struct Entry {
    std::string name;  // as the file system has it
    bool directory = false;
};

// The one selector that can be open; its handlers are plain functions, so it
// lives on file_select's stack and is reached through `sel` while open.
struct Selector {
    Frame* window = nullptr;
    Control* list_bar = nullptr;
    std::string directory;  // without a trailing "/", except the root
    std::string pattern;
    std::vector<Entry> entries;
    uint16_t top = 0;  // first entry shown, bound to the list's scroll bar
    // Index into entries of the highlighted row, -1 for none. It is for display: accept reads the
    // input line, not this.
    int selected = -1;
    InputLine input;  // the name, bytes of the file system's encoding
    // Entry of the previous press, -1 when the next press cannot complete a double click.
    int last_click = -1;
    uint64_t last_click_ns = 0;
    // Set by finish. While it is false `result` means nothing, which is how input that ended is
    // told from an answer.
    bool finished = false;
    int result = 0;
    char* mask_out = nullptr;
    char* name_out = nullptr;
};
Selector* sel = nullptr;

// "*.*" is answered before fnmatch because there it would demand a dot, and a name such as
// "Makefile" would be lost. Other patterns keep that demand: "M*.*" does not match "Makefile".
bool matches(const std::string& name, const std::string& pattern) {
    if (pattern.empty() || pattern == "*.*" || pattern == "*") return true;
    // DOS patterns know no case.
    return fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0;
}

// Refills entries from directory and pattern, directories first and each group sorted by byte
// value. The pattern applies to files only, so sub-directories can be reached under any mask. An
// unreadable directory gives an empty list, not an error. Nothing is drawn here; callers follow
// with draw_mask and refresh_list_range.
void read_directory() {
    sel->entries.clear();
    std::error_code ec;
    std::vector<Entry> dirs, files;
    for (std::filesystem::directory_iterator it(sel->directory, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;  // hidden, and "." and ".."
        // Has its own error code, so an entry whose type cannot be read does not end the loop
        // through `ec`; it is then treated as a file.
        std::error_code type_ec;
        if (it->is_directory(type_ec)) {
            dirs.push_back(Entry{name, true});
        } else if (matches(name, sel->pattern)) {
            files.push_back(Entry{name, false});
        }
    }
    std::sort(dirs.begin(), dirs.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    std::sort(files.begin(), files.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    sel->entries = std::move(dirs);
    sel->entries.insert(sel->entries.end(), files.begin(), files.end());
    // Both are indexes into the old entries and would point at unrelated names in the new list.
    sel->selected = -1;
    sel->last_click = -1;
}

std::string mask_text() {
    if (sel->directory == "/") return "/" + sel->pattern;
    return sel->directory + "/" + sel->pattern;
}

// Screen text of a file system name, cut to its first `chars` characters.
std::string shown(const std::string& raw, int chars) {
    std::string s = platform::utf8_to_cp866(raw);
    if (static_cast<int>(s.size()) <= chars) return s;
    return s.substr(0, chars);
}

// Client to screen coordinates. The client rectangle is read at each call, so the result stays
// right after the window is dragged; sel->window must be set first.
int client_x(int x) {
    return sel->window->client.x1 + x;
}
int client_y(int y) {
    return sel->window->client.y1 + y;
}

// Runs `draw` with the selector's font and alignment in the global text_state, then puts the whole
// former state back so other drawing code keeps its settings.
void with_text(colour_t colour, bool opaque, colour_t background, auto&& draw) {
    TextState saved = text_state;
    text_state.font = FontId::f8x14;
    text_state.hjustify = HJustify::left;
    text_state.vjustify = VJustify::top;
    text_state.colour = colour;
    text_state.opaque = opaque;
    text_state.background = background;
    draw();
    text_state = saved;
}

void draw_mask() {
    ScreenScope screen(platform::WriteMode::replace);
    fill_box(client_x(2), client_y(2), client_x(2 + MASK_CHARS * 8 - 1), client_y(2 + ROW_PX - 1),
             sel->window->background);
    std::string text = platform::utf8_to_cp866(mask_text());
    // The end of a long mask is kept, since it holds the pattern and the innermost directory: a
    // text of 40 characters becomes "..." and its last 26, 29 in all.
    if (static_cast<int>(text.size()) > MASK_CHARS) {
        text = "..." + text.substr(text.size() - (MASK_CHARS - 3));
    }
    with_text(0, false, 0, [&] { draw_text(client_x(2), client_y(2), text.c_str()); });
}

void draw_list() {
    ScreenScope screen(platform::WriteMode::replace);
    int x1 = client_x(SELECTOR_LIST_X), y1 = client_y(SELECTOR_LIST_Y);
    int x2 = x1 + SELECTOR_LIST_WIDTH - 1, y2 = y1 + SELECTOR_LIST_ROWS * ROW_PX - 1;
    draw_sunken_well(x1, y1, x2, y2, 15);
    for (int row = 0; row < SELECTOR_LIST_ROWS; ++row) {
        int index = sel->top + row;
        if (index >= static_cast<int>(sel->entries.size())) break;
        const Entry& e = sel->entries[index];
        bool lit = index == sel->selected;
        int y = y1 + row * ROW_PX;
        if (lit) fill_box(x1, y, x2, y + ROW_PX - 1, 1);
        // A directory gives up one cell for the "/" added below: 17 characters and the slash still
        // fill 18 cells.
        std::string text = shown(e.name, e.directory ? LIST_CHARS - 1 : LIST_CHARS);
        if (e.directory) text += "/";
        with_text(lit ? 15 : 0, false, 0, [&] { draw_text(x1 + 2, y, text.c_str()); });
    }
}

void draw_input() {
    input_line_draw(sel->input, client_x(SELECTOR_INPUT_X), client_y(SELECTOR_INPUT_Y));
}

// Call after every read_directory. The maximum is the highest possible first row: 12 entries in 9
// rows give 3, and 9 or fewer give 0.
void refresh_list_range() {
    int count = static_cast<int>(sel->entries.size());
    uint16_t maximum = static_cast<uint16_t>(std::max(0, count - SELECTOR_LIST_ROWS));
    sel->top = 0;
    slider_set_maximum(sel->list_bar, maximum);
    slider_set(sel->list_bar, 0);  // redraws the list through its handler
}

// Goes to another directory when its mask fits the caller's buffer.
bool change_directory(const std::string& directory) {
    std::string old = sel->directory;
    // Put in place before the checks because mask_text measures sel->directory; each refusal has
    // to restore `old`.
    sel->directory = directory;
    if (mask_text().size() + 1 > PATH_BYTES) {
        sel->directory = old;
        return false;
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(directory, ec)) {
        sel->directory = old;
        return false;
    }
    read_directory();
    draw_mask();
    refresh_list_range();
    return true;
}

// An absolute name replaces the directory altogether, so a full path may be typed into the input
// line.
std::string joined(const std::string& directory, const std::string& name) {
    if (!name.empty() && name[0] == '/') return name;
    if (directory == "/") return "/" + name;
    return directory + "/" + name;
}

// Strips "x/.." and "./" so the mask stays short and readable.
std::string normalised(const std::string& path) {
    // Works on the text alone, without asking the file system: "/home/user/.." becomes "/home/",
    // and the loop below drops the slash. After a symbolic link, ".." therefore leads to the
    // directory that holds the link. The root keeps its only slash.
    std::filesystem::path p = std::filesystem::path(path).lexically_normal();
    std::string s = p.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s.empty() ? std::string(".") : s;
}

void finish(int result) {
    sel->finished = true;
    sel->result = result;
    done(sel->window, result);
}

// Decides what the input line means, in this order: nothing, a pattern, a directory, a file path.
// Only the last ends the box. The path is not checked for existence, so the name of a new file can
// be chosen.
void accept() {
    const std::string typed = sel->input.text;
    if (typed.empty()) return;
    // A pattern typed into the line becomes the new mask.
    if (typed.find_first_of("*?") != std::string::npos && typed.find('/') == std::string::npos) {
        // As in change_directory, the new value is set first so that mask_text can measure it, and
        // is taken back if it does not fit.
        std::string old = sel->pattern;
        sel->pattern = typed;
        if (mask_text().size() + 1 > PATH_BYTES) {
            sel->pattern = old;
            return;
        }
        input_line_set(sel->input, "", false);
        read_directory();
        draw_mask();
        refresh_list_range();
        draw_input();
        return;
    }
    std::string path = joined(sel->directory, typed);
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        if (change_directory(normalised(path))) {
            input_line_set(sel->input, "", false);
            draw_input();
        }
        return;
    }
    if (path.size() + 1 > PATH_BYTES) return;  // would not fit: the box stays open
    std::memcpy(sel->name_out, path.c_str(), path.size() + 1);
    finish(1);
}

uint16_t ok_pressed(Frame*, Control*) {
    accept();
    return 0;
}

uint16_t cancel_pressed(Frame*, Control*) {
    finish(0);
    return 0;
}

uint16_t up_pressed(Frame* w, Control* c) {
    bool over = button_track(w, c);
    // ".." also climbs out of a relative start ("." becomes "..").
    if (over) change_directory(normalised(sel->directory + "/.."));
    return 0;
}

uint16_t list_scrolled(Frame*, Control*) {
    draw_list();
    return 0;
}

// The first press on a row highlights it; a second on the same entry within DOUBLE_CLICK_NS enters
// the directory or copies the file name. Presses below the last entry are ignored.
uint16_t list_clicked(Frame*, Control*) {
    int row = (event_state.mouse_y - client_y(SELECTOR_LIST_Y)) / ROW_PX;
    int index = sel->top + row;
    if (row < 0 || row >= SELECTOR_LIST_ROWS || index >= static_cast<int>(sel->entries.size())) {
        return 0;
    }
    // Compares entries, not rows, so scrolling between presses cannot pair two different names.
    // The >= test keeps the unsigned subtraction from wrapping. Exactly 500000000 ns apart still
    // counts as double.
    bool twice = index == sel->last_click && event_state.time_ns >= sel->last_click_ns &&
                 event_state.time_ns - sel->last_click_ns <= DOUBLE_CLICK_NS;
    sel->last_click = index;
    sel->last_click_ns = event_state.time_ns;
    if (!twice) {
        sel->selected = index;
        draw_list();
        return 0;
    }
    // A third quick press starts a new pair instead of making another double click.
    sel->last_click = -1;
    Entry e = sel->entries[index];
    if (e.directory) {
        change_directory(normalised(joined(sel->directory, e.name)));
    } else {
        // Copied for the user to go on with: typing adds to it.
        input_line_set(sel->input, e.name, false);
        draw_input();
    }
    return 0;
}

uint16_t input_clicked(Frame*, Control*) {
    input_line_click(sel->input, client_x(SELECTOR_INPUT_X), event_state.mouse_x);
    draw_input();
    return 0;
}

// Receives every key event that the exec filter sees. Keys with no use here are dropped, as the
// filter takes them all.
void handle_key(const Event& e) {
    const platform::KeyStroke& k = e.key;
    bool alt_ctrl = (k.shift_bits & (platform::SHIFT_ALT | platform::SHIFT_CTRL)) != 0;
    if (k.scan_code == platform::scan::ESC) {
        finish(0);
    } else if (k.scan_code == platform::scan::TAB && !alt_ctrl) {
        bool shift = (k.shift_bits & (platform::SHIFT_LEFT | platform::SHIFT_RIGHT)) != 0;
        focus_move(sel->window, shift ? -1 : +1);
    } else if (k.scan_code == platform::scan::ENTER) {
        // Repeats are skipped so that holding Enter does not press the focused button again and
        // again.
        if (!e.key_repeat) control_activate(sel->window, focused_control(sel->window));
    } else if (!alt_ctrl && input_line_key(sel->input, k)) {
        draw_input();
    }
}

// Splits a mask into its directory and its pattern.
void take_mask(const char* mask) {
    std::string m = mask ? mask : "";
    size_t slash = m.rfind('/');
    std::string directory, pattern;
    if (slash == std::string::npos) {
        directory = ".";
        pattern = m;
    } else {
        directory = slash == 0 ? "/" : m.substr(0, slash);
        pattern = m.substr(slash + 1);
    }
    if (pattern.empty()) pattern = "*.*";
    std::error_code ec;
    // A starting directory that does not exist is replaced by the current one, or by "/" if that
    // cannot be found either. The pattern is kept.
    if (!std::filesystem::is_directory(directory, ec)) {
        std::filesystem::path cwd = std::filesystem::current_path(ec);
        directory = ec ? std::string("/") : cwd.string();
    }
    sel->directory = normalised(directory);
    sel->pattern = pattern;
    if (mask_text().size() + 1 > PATH_BYTES) sel->pattern = "*.*";
}

}  // namespace

// Only drops the pointer, as the Selector belongs to file_select's stack. Left set, it would make
// every later file_select return 0 at once.
void file_selector_reset() {
    sel = nullptr;
}

int file_select(int x, int y, char* directory_mask, char* name, const char* title_cp866) {
    if (sel != nullptr || directory_mask == nullptr || name == nullptr) return 0;
    Selector state;
    sel = &state;
    sel->mask_out = directory_mask;
    sel->name_out = name;
    // Must come before read_directory, which lists the directory and pattern set here.
    take_mask(directory_mask);
    {
        // The name offered (its last path element) goes at the first key typed.
        std::string given(name, strnlen(name, PATH_BYTES - 1));
        size_t slash = given.rfind('/');
        sel->input.max_bytes = PATH_BYTES - 1;
        sel->input.cells = SELECTOR_INPUT_CHARS;
        input_line_set(sel->input, slash == std::string::npos ? given : given.substr(slash + 1),
                       true);
    }
    read_directory();

    Frame* w = window_create(x, y, x + SELECTOR_WIDTH - 1, y + SELECTOR_HEIGHT - 1);
    if (w == nullptr) {
        sel = nullptr;
        name[0] = '\0';
        return 0;
    }
    sel->window = w;
    w->save_under = true;  // a passing box, whatever the permanent screen was built with
    window_set_font(w, FontId::f8x14);
    window_set_title(w, title_cp866 ? title_cp866 : "");
    window_set_close_action(w, cancel_pressed);
    window_set_modal(w, true);
    window_set_movable(w, true);
    add_button(w, SELECTOR_OK_X, SELECTOR_OK_Y, "  OK  ", ok_pressed);
    add_button(w, SELECTOR_OK_X, SELECTOR_CANCEL_Y, "Отмена"_cp866, cancel_pressed);
    PictureItem up{Picture::arrow_up, 5, 6, 0};
    add_picture_button(w,
                       Rect{SELECTOR_UP_X, SELECTOR_UP_Y, SELECTOR_UP_X + 16, SELECTOR_UP_Y + 16},
                       &up, 1, up_pressed);
    add_click_area(w,
                   Rect{SELECTOR_LIST_X, SELECTOR_LIST_Y, SELECTOR_LIST_X + SELECTOR_LIST_WIDTH - 1,
                        SELECTOR_LIST_Y + SELECTOR_LIST_ROWS * ROW_PX - 1},
                   list_clicked);
    add_click_area(w,
                   Rect{SELECTOR_INPUT_X, SELECTOR_INPUT_Y,
                        SELECTOR_INPUT_X + SELECTOR_INPUT_CHARS * 8 + 3, SELECTOR_INPUT_Y + 15},
                   input_clicked);
    // The bar works on sel->top, which lives on this stack frame, so the window has to be closed
    // before the function returns.
    sel->list_bar = add_slider(w, SELECTOR_LIST_X + SELECTOR_LIST_WIDTH + 2, SELECTOR_LIST_Y,
                               SELECTOR_LIST_ROWS * ROW_PX, Orientation::vertical, &sel->top, 0, 1,
                               list_scrolled);
    // Taken before the loop: if the window goes away inside exec its slot may be reused, and the
    // serial keeps window_close from hitting another frame.
    uint32_t serial = w->serial;
    window_show(w);
    // These draw into the client area, so they follow window_show, which paints its background.
    draw_mask();
    refresh_list_range();
    draw_input();

    // The keys are the input line's; the mouse works the buttons and the
    // list. Input that ends counts as cancelled.
    exec(w, [](const Event& e) {
        if (e.kind != EventKind::key) return false;
        handle_key(e);
        return true;
    });
    if (frame_alive(w, serial)) window_close(w);
    std::string mask = mask_text();
    if (mask.size() + 1 <= PATH_BYTES) std::memcpy(directory_mask, mask.c_str(), mask.size() + 1);
    int result = sel->finished ? sel->result : 0;
    // accept fills `name` only on success; otherwise it still holds the name offered at the start,
    // and is emptied here.
    if (result != 1) name[0] = '\0';
    sel = nullptr;
    return result;
}

}  // namespace kit
