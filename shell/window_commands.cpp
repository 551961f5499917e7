#include "shell/window_commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "core/capture_formats.h"
#include "core/capture_window.h"
#include "core/core_state.h"
#include "core/file_replace.h"
#include "core/number_text.h"
#include "decode/decoder.h"
#include "decode/protocol_options.h"
#include "decode/protocol_table.h"
#include "kit/controls.h"
#include "kit/event.h"
#include "kit/file_selector.h"
#include "kit/frame.h"
#include "kit/hotkey.h"
#include "kit/input_line.h"
#include "kit/palette.h"
#include "kit/pointer.h"
#include "kit/text.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "shell/annotations.h"
#include "shell/decode_command.h"
#include "shell/dialogs.h"
#include "shell/file_commands.h"
#include "shell/shell_state.h"
#include "view/view.h"

namespace shell {

using platform::operator""_cp866;

namespace {

constexpr int GO_TO_OK = 1;
constexpr int GO_TO_CANCEL = 2;

struct GoToState {
    kit::InputLine line;
    kit::Control* field = nullptr;
};
GoToState go_to_state;

// The box that says the file is no longer the one opened; the buffer keeps
// the window it shows, which no longer has a file behind it to move over.
// With edits kept the capture stays open, so that nothing is dropped unasked.
void tell_file_changed() {
    if (!core::window_unsaved(core::core_state.sample_buffer)) {
        core::window_close();
        view::view_refresh();
    }
    message_box("Файл изменён после открытия:\nпоказано прочитанное"_cp866);
}

// The view at `sample` of the buffer, the mark cleared: as after a new
// capture, but where the user asked to look.
void show_at(uint16_t sample) {
    view::view_state.view_mark = 0;
    view::update_record_length();
    view::set_position_slider(sample);
    view::view_refresh();
}

// Numbers with a decimal point or comma: whole and thousand-millionths.
bool parse_decimal(std::string_view text, uint64_t& whole, uint64_t& nano) {
    const size_t point = text.find_first_of(".,");
    const std::string_view integer = text.substr(0, point);
    if (!core::parse_u64(integer.empty() && point != std::string_view::npos ? "0" : integer, whole))
        return false;
    nano = 0;
    if (point == std::string_view::npos) return true;
    const std::string_view fraction = text.substr(point + 1);
    if (fraction.empty() || fraction.size() > 9) return false;
    uint64_t scale = 100000000;
    for (const char c : fraction) {
        if (c < '0' || c > '9') return false;
        nano += static_cast<uint64_t>(c - '0') * scale;
        scale /= 10;
    }
    return true;
}

bool typing_keys(const kit::Event& e) {
    GoToState& s = go_to_state;
    if (e.kind != kit::EventKind::key || s.field == nullptr) return false;
    const platform::KeyStroke& k = e.key;
    if ((k.shift_bits & (platform::SHIFT_ALT | platform::SHIFT_CTRL)) != 0 ||
        k.scan_code == platform::scan::ESC || k.scan_code == platform::scan::ENTER ||
        k.scan_code == platform::scan::TAB)
        return false;
    if (!kit::input_line_key(s.line, k)) return false;
    kit::draw_control(s.field);
    return true;
}

uint16_t go_to_ok(kit::Frame* frame, kit::Control*) {
    kit::done(frame, GO_TO_OK);
    return 0;
}

uint16_t go_to_cancel(kit::Frame* frame, kit::Control*) {
    kit::done(frame, GO_TO_CANCEL);
    return 0;
}

uint16_t field_pressed(kit::Frame*, kit::Control*) {
    return 0;
}

// A box titled `title` with `label` over an input line holding `offered`;
// the typed text, or false when cancelled.
bool ask_text(const char* title_cp866, const char* label_cp866, const std::string& offered,
              std::string& typed) {
    const kit::TextState saved_text = kit::text_state;
    kit::wait_released();
    const kit::Rect& r = GO_TO_BOX_RECT;
    kit::Frame* w = kit::window_create(r.x1, r.y1, r.x2, r.y2);
    if (w == nullptr) return false;
    kit::window_set_font(w, kit::FontId::f8x14);
    kit::window_set_colours(w, w->edge_light, w->edge_dark, kit::WINDOW_FACE);
    kit::window_set_title(w, title_cp866);
    kit::window_set_title_colours(w, kit::TITLE_BAR, kit::TITLE_TEXT);
    kit::window_set_modal(w, true);
    kit::window_set_close_action(w, go_to_cancel);
    kit::add_static_text(w, GO_TO_FIELD_X, 6, label_cp866, kit::TEXT);
    GoToState& s = go_to_state;
    s.line = kit::InputLine{};
    s.line.cells = 30;
    s.line.max_bytes = 40;
    kit::input_line_set(s.line, offered, !offered.empty());
    s.field = kit::add_input_field(w, GO_TO_FIELD_X, GO_TO_FIELD_Y, &s.line, field_pressed);
    kit::add_button(w, GO_TO_OK_X, GO_TO_BUTTON_Y, " OK ", go_to_ok);
    kit::add_button(w, GO_TO_CANCEL_X, GO_TO_BUTTON_Y, "Отмена"_cp866, go_to_cancel);
    kit::hotkey_add(w, kit::key_code(platform::scan::ESC), go_to_cancel, false);
    kit::hotkey_add(w, kit::key_code(platform::scan::ENTER), go_to_ok, false);
    kit::window_show(w);
    const uint32_t serial = w->serial;
    const int result = kit::exec(w, typing_keys);
    if (kit::frame_alive(w, serial)) kit::window_close(w);
    s.field = nullptr;
    kit::text_state = saved_text;
    typed = s.line.text;
    return result == GO_TO_OK;
}

}  // namespace

bool move_window(uint64_t start, uint64_t view_sample) {
    uint8_t* buffer = core::core_state.sample_buffer;
    if (!core::window_is_open() || buffer == nullptr) return false;
    kit::set_pointer_shape(platform::PointerShape::hourglass);
    // The window as the user left it, edits and all, before another takes the buffer.
    core::window_keep(buffer);
    const core::WindowRead read = core::window_read(start, buffer);
    kit::set_pointer_shape(platform::PointerShape::arrow);
    switch (read) {
        case core::WindowRead::read:
            break;
        case core::WindowRead::changed:
            tell_file_changed();
            return false;
        case core::WindowRead::failed:
            message_box("Ошибка чтения файла"_cp866);
            return false;
    }
    const uint64_t first = core::capture_window.start;
    const bool inside = view_sample >= first && view_sample - first < core::WINDOW_SAMPLES;
    core::core_state.capture_length = core::SAMPLE_COUNT;
    // The capture's own rate: what "Сжатие" or "Растяжение" made of the last
    // window's is not the new one's.
    shell_state.sample_rate_hz = core::capture_window.rate_hz;
    // No decode again: it ran over the whole capture; its rows are the new window's.
    update_annotations();
    show_at(inside ? static_cast<uint16_t>(view_sample - first) : uint16_t{0});
    return true;
}

bool show_capture_sample(uint64_t sample) {
    if (!core::window_is_open()) {
        const uint64_t last = core::SAMPLE_COUNT - 1;
        show_at(static_cast<uint16_t>(std::min(sample, last)));
        return true;
    }
    const core::CaptureWindow& w = core::capture_window;
    sample = std::min(sample, w.total - 1);
    // Already in the window shown: the view alone moves.
    if (sample >= w.start && sample - w.start < core::WINDOW_SAMPLES) {
        view::set_position_slider(static_cast<uint16_t>(sample - w.start));
        return true;
    }
    return move_window(core::window_start_centred(sample), sample);
}

uint16_t window_forward(kit::Frame*, kit::Control*) {
    if (!core::window_is_open()) return 0;
    const uint64_t start = core::capture_window.start + core::WINDOW_STEP;
    move_window(start, core::window_start_within(start));
    return 0;
}

uint16_t window_back(kit::Frame*, kit::Control*) {
    if (!core::window_is_open()) return 0;
    const uint64_t from = core::capture_window.start;
    const uint64_t start = from > core::WINDOW_STEP ? from - core::WINDOW_STEP : 0;
    move_window(start, start);
    return 0;
}

uint16_t window_first(kit::Frame*, kit::Control*) {
    if (core::window_is_open()) move_window(0, 0);
    return 0;
}

uint16_t window_last(kit::Frame*, kit::Control*) {
    if (!core::window_is_open()) return 0;
    const uint64_t start = core::window_start_within(core::capture_window.total);
    move_window(start, start);
    return 0;
}

void define_window_keys() {
    using kit::key_code;
    namespace scan = platform::scan;
    // The view's own PgDn, PgUp, Home and End take any shift state; these
    // ask for Ctrl and so win over them.
    kit::hotkey_add_global(key_code(scan::PGDN, platform::SHIFT_CTRL), window_forward, false);
    kit::hotkey_add_global(key_code(scan::PGUP, platform::SHIFT_CTRL), window_back, false);
    kit::hotkey_add_global(key_code(scan::HOME, platform::SHIFT_CTRL), window_first, false);
    kit::hotkey_add_global(key_code(scan::END, platform::SHIFT_CTRL), window_last, false);
}

bool may_drop_window_edits() {
    if (!core::window_unsaved(core::core_state.sample_buffer)) return true;
    return confirm_box("Внимание"_cp866,
                       "\x03Изменения окон не сохранены.\n\x03Продолжить без них ?"_cp866) == 1;
}

uint16_t save_all_command(kit::Frame*, kit::Control*) {
    const uint8_t* buffer = core::core_state.sample_buffer;
    if (!core::window_is_open()) {
        // The buffer is the whole capture.
        if (kit::file_select(FILE_SELECTOR_X, FILE_SELECTOR_Y, shell_state.directory_mask,
                             shell_state.current_file_name, "Сохранить всё"_cp866) == 1)
            save_capture(shell_state.current_file_name, buffer, core::core_state.capture_length);
        return 0;
    }
    if (kit::file_select(FILE_SELECTOR_X, FILE_SELECTOR_Y, shell_state.directory_mask,
                         shell_state.current_file_name, "Сохранить всё"_cp866) != 1)
        return 0;
    const std::string path = shell_state.current_file_name;
    if (path.empty()) return 0;
    // The window in the buffer counts as one kept, edited or not.
    core::window_keep(buffer);
    if (!core::window_file_unchanged()) {
        message_box("Файл изменён после открытия:\nпоказано прочитанное"_cp866);
        return 0;
    }
    struct stat old_info {};
    if (::stat(path.c_str(), &old_info) == 0) {
        if (!S_ISREG(old_info.st_mode)) {
            message_box("Невозможно открыть файл"_cp866);
            return 0;
        }
        if (confirm_box("Внимание"_cp866, "\x03Файл существует. Перезаписать ?"_cp866) != 1)
            return 0;
    }
    const bool onto_itself =
        !core::capture_window.own_copy && core::same_file(core::capture_window.path, path);
    const core::CaptureFormat format = core::format_from_name(path);
    std::string error;
    core::OutputFile out;
    if (!out.open_file_without_waiting(path, error)) {
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, error.c_str());
        message_box("Невозможно открыть файл"_cp866);
        return 0;
    }
    kit::set_pointer_shape(platform::PointerShape::hourglass);
    const std::unique_ptr<core::CaptureWriter> writer =
        core::make_capture_writer(format, out.get());
    // The capture's own rate: "Сжатие" and "Растяжение" change one window's.
    core::WriteOptions options;
    options.rate_hz = core::capture_window.rate_hz;
    bool written = writer->begin(options, error);
    bool read = true;
    if (written) {
        read = core::window_copy_range(0, core::capture_window.total,
                                       [&](const uint8_t* samples, size_t count) {
                                           written = writer->write(samples, count, error);
                                           return written;
                                       });
        // A sink that refused (a write error) stops the copy too: that is no read error.
        if (!written) read = true;
        if (!read) error = path + ": the capture could not be read whole";
    }
    written = written && read && writer->finish(error);
    if (written && std::fflush(out.get()) != 0)
        error = std::string("write error (") + std::strerror(errno) + ")";
    std::string close_error;
    const bool placed = written && out.close(true, close_error);
    if (!written) out.close(false, close_error);
    kit::set_pointer_shape(platform::PointerShape::arrow);
    if (!placed) {
        // The old file is as it was; what went wrong named for the terminal.
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name,
                     (close_error.empty() ? error : close_error).c_str());
        message_box(read ? "Ошибка записи файла"_cp866 : "Ошибка чтения файла"_cp866);
        return 0;
    }
    core::capture_window.unsaved = false;
    // Saved over its own raw file: that file now holds the edits and is the capture.
    if (onto_itself && format == core::CaptureFormat::raw) core::window_reopen_saved(path);
    show_file_name();
    return 0;
}

bool parse_go_to(const std::string& text, uint64_t rate_hz, uint64_t& sample) {
    std::string_view t = text;
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    if (t.empty()) return false;
    if (core::parse_number(t, core::Multiples::decimal, sample)) return true;
    if (rate_hz == 0) return false;
    struct Unit {
        std::string_view name;
        uint64_t per_second;
    };
    // Longest names first: "мкс" before "с", "ms" before "s".
    static constexpr Unit UNITS[] = {
        {"мкс", 1000000}, {"мс", 1000},       {"нс", 1000000000}, {"ms", 1000},
        {"us", 1000000},  {"ns", 1000000000}, {"с", 1},           {"s", 1},
    };
    for (const Unit& unit : UNITS) {
        if (t.size() <= unit.name.size() || t.substr(t.size() - unit.name.size()) != unit.name)
            continue;
        std::string_view number = t.substr(0, t.size() - unit.name.size());
        while (!number.empty() && number.back() == ' ') number.remove_suffix(1);
        uint64_t whole = 0, nano = 0;
        if (!parse_decimal(number, whole, nano)) return false;
        // Samples = time * rate, rounded down: the sample under way at that time.
        const unsigned __int128 scaled =
            (static_cast<unsigned __int128>(whole) * 1000000000 + nano) * rate_hz /
            (static_cast<unsigned __int128>(unit.per_second) * 1000000000);
        if (scaled > UINT64_MAX) return false;
        sample = static_cast<uint64_t>(scaled);
        return true;
    }
    return false;
}

bool feed_whole_capture(decode::Decoder& decoder) {
    core::window_keep(core::core_state.sample_buffer);
    const bool whole = core::window_copy_range(0, core::capture_window.total,
                                               [&decoder](const uint8_t* samples, size_t count) {
                                                   decoder.feed(samples, count);
                                                   return true;
                                               });
    if (!whole) message_box("Файл изменён после открытия:\nпоказано прочитанное"_cp866);
    return whole;
}

uint16_t record_length_command(kit::Frame*, kit::Control*) {
    std::string typed;
    if (!ask_text("Длина записи"_cp866, "Отсчётов для sigrok:"_cp866,
                  std::to_string(decode_state.options.record_length), typed))
        return 0;
    uint64_t length = 0;
    std::string_view text = typed;
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (!core::parse_number(text, core::Multiples::decimal, length) ||
        length < decode::RECORD_LENGTH_MIN || length > RECORD_LENGTH_MAX) {
        const std::string range = std::string("Длина записи от "_cp866) +
                                  std::to_string(decode::RECORD_LENGTH_MIN) + " " + "до"_cp866 +
                                  " " + std::to_string(RECORD_LENGTH_MAX);
        message_box(range.c_str());
        return 0;
    }
    decode_state.options.record_length = length;
    // Kept at once beside the protocols' options, as "Разметка" is: no
    // message when kalvero.opt cannot be written, the length stays for this run.
    decode::save_protocol_options(decode_state.options_path, decode_state.options);
    return 0;
}

uint16_t go_to_command(kit::Frame*, kit::Control*) {
    const bool timed =
        (core::window_is_open() ? core::capture_window.rate_hz : shell_state.sample_rate_hz) != 0;
    std::string typed;
    if (!ask_text("Перейти"_cp866,
                  timed ? "Отсчёт или время (мс, мкс):"_cp866 : "Номер отсчёта:"_cp866, "", typed))
        return 0;
    // A time is the capture's: its own rate where a long one is open.
    const uint64_t rate_hz =
        core::window_is_open() ? core::capture_window.rate_hz : shell_state.sample_rate_hz;
    uint64_t sample = 0;
    if (!parse_go_to(typed, rate_hz, sample)) {
        message_box(rate_hz != 0 ? "Нужен номер отсчёта или время"_cp866
                                 : "Нужен номер отсчёта"_cp866);
        return 0;
    }
    show_capture_sample(sample);
    return 0;
}

}  // namespace shell
