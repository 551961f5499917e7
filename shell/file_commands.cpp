#include "shell/file_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/capture_window.h"
#include "core/settings.h"
#include "kit/file_selector.h"
#include "kit/frame.h"
#include "kit/text.h"
#include "platform/text.h"
#include "shell/capture_file.h"
#include "shell/decode_command.h"
#include "shell/panel.h"
#include "shell/shell_state.h"
#include "shell/window_commands.h"
#include "view/position.h"
#include "view/record_length.h"
#include "view/view_state.h"

namespace shell {

using platform::operator""_cp866;

namespace {

// The buffer holds new data: back to its start, its length worked out again,
// everything redrawn.
void show_new_data() {
    view::set_position_slider(0);
    view::update_record_length();
    view::view_refresh();
}

// Works on one code page 866 byte. Lower-case Cyrillic lies in two separate runs at different
// distances from its capitals: A0h becomes 80h, but E0h becomes 90h.
uint8_t upper_case_cp866(uint8_t c) {
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 'A');
    if (c >= 0xA0 && c <= 0xAF) return static_cast<uint8_t>(c - 0xA0 + 0x80);        // а-п
    if (c >= 0xE0 && c <= 0xEF) return static_cast<uint8_t>(c - 0xE0 + 0x90);        // р-я
    // In this stretch each capital is even and its small letter is the next odd code, so F1h
    // becomes F0h and F0h stays.
    if (c >= 0xF0 && c <= 0xF7 && (c & 1) != 0) return static_cast<uint8_t>(c - 1);  // ё є ї ў
    return c;
}

// Opens the file selector with `title`; 1 with the chosen path in
// current_file_name.
int select_file(const char* title_cp866) {
    return kit::file_select(FILE_SELECTOR_X, FILE_SELECTOR_Y, shell_state.directory_mask,
                            shell_state.current_file_name, title_cp866);
}

// The range is fixed before the selector opens, because its title tells the user how many bytes
// will be written.
void save_range(const SampleRange& range) {
    char title[kit::TITLE_CHARS + 1];
    std::snprintf(title, sizeof title, "Сохранить блок %u байт"_cp866,
                  static_cast<unsigned>(range.count));
    if (select_file(title) != 1) return;
    const uint8_t* samples = core::core_state.sample_buffer;
    // A null buffer is passed on as null, with no offset added to it.
    save_capture(shell_state.current_file_name,
                 samples != nullptr ? samples + range.start : nullptr, range.count);
}

}  // namespace

SampleRange trimmed_range(const uint8_t* samples, uint8_t channel_mask, uint16_t length) {
    const auto same = [&](unsigned a, unsigned b) {
        return (samples[a] & channel_mask) == (samples[b] & channel_mask);
    };
    if (length > CAPTURE_MAX_BYTES) length = CAPTURE_MAX_BYTES;
    if (length == 0) return SampleRange{};
    const unsigned final_sample = length - 1u;
    unsigned first = 0;
    while (first < final_sample && same(first, first + 1)) ++first;
    unsigned last = 0;
    for (unsigned k = first + 1; k <= final_sample; ++k) {
        if (!same(k - 1, k)) last = k;
    }
    if (last <= first) return SampleRange{};
    return SampleRange{static_cast<uint16_t>(first), static_cast<uint16_t>(last - first + 1)};
}

SampleRange block_range(uint16_t view_start, uint16_t view_mark, uint16_t last_change,
                        uint16_t length) {
    if (length > CAPTURE_MAX_BYTES) length = CAPTURE_MAX_BYTES;
    if (view_start == view_mark) return SampleRange{0, std::min(last_change, length)};
    // The view may stand past a short capture's end (the editor's whole
    // buffer): what lies there is no part of it.
    if (view_start >= length) return SampleRange{};
    const unsigned final_sample = length - 1u;
    const unsigned start = view_start;
    const unsigned end = view_mark > start && view_mark <= final_sample ? view_mark : final_sample;
    return SampleRange{static_cast<uint16_t>(start), static_cast<uint16_t>(end - start + 1)};
}

int save_capture(const char* file_name, const uint8_t* data, uint16_t count) {
    const int result = write_capture(file_name, data, count);
    if (result == CAPTURE_WRITTEN) show_file_name();
    return result;
}

uint16_t load_capture(const char* file_name, uint8_t* destination, uint16_t maximum) {
    const uint16_t count = read_capture(file_name, destination, maximum);
    show_file_name();
    return count;
}

uint16_t new_command(kit::Frame*, kit::Control*) {
    if (!may_drop_window_edits()) return 0;
    if (core::core_state.sample_buffer != nullptr) {
        std::memset(core::core_state.sample_buffer, 0, CAPTURE_MAX_BYTES);
    }
    shell_state.sample_rate_hz = 0;
    core::window_close();
    core::core_state.capture_length = CAPTURE_MAX_BYTES;
    show_new_data();
    auto_decode_hook();
    return 0;
}

uint16_t open_command(kit::Frame*, kit::Control*) {
    uint8_t* samples = core::core_state.sample_buffer;
    // Asked before the selector, which would already take the new name.
    if (may_drop_window_edits() && select_file("Открыть файл"_cp866) == 1) {
        const uint16_t n = load_capture(shell_state.current_file_name, samples, CAPTURE_MAX_BYTES);
        if (n > 0) {
            // A short file: its last level holds to the end of the buffer,
            // which the view shows; the capture itself ends with the file.
            std::memset(samples + n, samples[n - 1], CAPTURE_MAX_BYTES - n);
            core::core_state.capture_length = n;
            show_new_data();
        }
    }
    auto_decode_hook();
    return 0;
}

uint16_t save_command(kit::Frame*, kit::Control*) {
    const uint8_t* samples = core::core_state.sample_buffer;
    save_range(samples != nullptr ? trimmed_range(samples, core::settings.channel_mask,
                                                  core::core_state.capture_length)
                                  : SampleRange{});
    return 0;
}

uint16_t save_block_command(kit::Frame*, kit::Control*) {
    save_range(block_range(view::view_state.view_start, view::view_state.view_mark,
                           view::find_last_change(), core::core_state.capture_length));
    return 0;
}

void load_command_line_capture(const char* file_name) {
    // Unlike "Открыть", nothing is padded: what the file does not cover keeps
    // the cleared buffer's zeros, which the view shows, but the capture ends
    // with the file, so that neither the decoder nor a save takes the zeros
    // for a fall of every line.
    const uint16_t n = load_capture(file_name, core::core_state.sample_buffer, CAPTURE_MAX_BYTES);
    if (n > 0) core::core_state.capture_length = n;
    view::update_record_length();
    view::view_refresh();
    auto_decode_hook();
}

std::string file_name_display(const char* file_name) {
    if (file_name == nullptr) return {};
    const char* part = file_name;
    for (const char* p = file_name; *p != '\0'; ++p) {
        // Both separators are plain ASCII and cannot occur inside a multi-byte UTF-8 character, so
        // the search can run before conversion. "data/run.dat" gives "RUN.DAT"; a path ending in a
        // separator gives an empty name.
        if (*p == '/' || *p == '\\') part = p + 1;
    }
    std::string shown = platform::utf8_to_cp866(part);
    for (char& c : shown) c = static_cast<char>(upper_case_cp866(static_cast<uint8_t>(c)));
    return shown;
}

void show_file_name() {
    kit::Frame* panel = panel_window();
    if (panel == nullptr || !panel->in_use) return;
    const std::string shown = file_name_display(shell_state.current_file_name);
    kit::set_output_window(panel);
    // Opaque text lets the padding blanks of the field wipe the letters of the previous name; a
    // five-letter name is preceded by seven of them.
    kit::text_set_opaque(true);
    kit::text_goto(FILE_NAME_COLUMN, FILE_NAME_ROW);
    kit::text_printf("Файл:%*s"_cp866, FILE_NAME_FIELD_CHARS, shown.c_str());
    // A longer name ran on to the panel's edge: what a shorter one leaves of
    // it is cleared, so no stray letters stay behind the name.
    while (kit::text_state.column < kit::window_columns(panel)) kit::text_put_char(' ');
    kit::text_set_opaque(false);
}

}  // namespace shell
