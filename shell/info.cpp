#include "shell/info.h"

#include <string>

#include "acquire/acquire_state.h"
#include "acquire/calibration.h"
#include "core/capture_window.h"
#include "core/core_state.h"
#include "core/hardware_config.h"
#include "kit/event.h"
#include "kit/frame.h"
#include "kit/heap.h"
#include "kit/hotkey.h"
#include "kit/palette.h"
#include "kit/text.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "shell/shell_state.h"
#include "view/view_state.h"

namespace shell {

using platform::operator""_cp866;

namespace {

struct Unit {
    uint64_t scale;  // of the value given
    const char* name_cp866;
};

// `value` / `scale` to three decimals, rounded, without trailing zeros, with
// a decimal comma as Russian writes it: "19,2", "410".
std::string decimal_text(uint64_t value, uint64_t scale) {
    const unsigned __int128 thousandths =
        (static_cast<unsigned __int128>(value) * 1000 + scale / 2) / scale;
    std::string text = std::to_string(static_cast<uint64_t>(thousandths / 1000));
    unsigned fraction = static_cast<unsigned>(thousandths % 1000);
    if (fraction == 0) return text;
    int digits = 3;
    while (fraction % 10 == 0) {
        fraction /= 10;
        --digits;
    }
    std::string tail = std::to_string(fraction);
    tail.insert(0, static_cast<size_t>(digits) - tail.size(), '0');
    return text + "," + tail;
}

// In the largest unit the value reaches (the last one for anything smaller).
template <size_t N>
std::string with_unit(uint64_t value, const Unit (&units)[N]) {
    size_t i = 0;
    while (i + 1 < N && value < units[i].scale) ++i;
    if (value == 0) i = 0;
    return decimal_text(value, units[i].scale) + " " + units[i].name_cp866;
}

}  // namespace

std::string info_rate_text(uint64_t rate_hz) {
    static const Unit UNITS[] = {
        {1000000000, "ГГц"_cp866}, {1000000, "МГц"_cp866}, {1000, "кГц"_cp866}, {1, "Гц"_cp866}};
    return with_unit(rate_hz, UNITS);
}

std::string info_time_text(uint64_t samples, uint64_t rate_hz) {
    if (rate_hz == 0) return {};
    // In picoseconds: 60000 samples at 1 Hz are 6e16, well inside 64 bits.
    constexpr uint64_t PS_PER_SECOND = 1000000000000ull;
    const auto ps = static_cast<uint64_t>(
        (static_cast<unsigned __int128>(samples) * PS_PER_SECOND + rate_hz / 2) / rate_hz);
    static const Unit UNITS[] = {{PS_PER_SECOND, "с"_cp866},
                                 {1000000000, "мс"_cp866},
                                 {1000000, "мкс"_cp866},
                                 {1000, "нс"_cp866}};
    return with_unit(ps, UNITS);
}

uint16_t close_info_box(kit::Frame* frame, kit::Control* /*control*/) {
    // A frame that is null or no longer in use is left alone, so a repeated close does nothing.
    if (frame != nullptr && frame->in_use) kit::window_close(frame);
    return 0;
}

uint16_t info_command(kit::Frame* /*frame*/, kit::Control* /*control*/) {
    kit::wait_released();
    const uint64_t rate_hz = shell_state.sample_rate_hz;
    const bool windowed = core::window_is_open();
    kit::Rect box = rate_hz != 0 ? INFO_BOX_WITH_RATE_RECT : INFO_BOX_RECT;
    if (windowed) box.y2 += INFO_WINDOW_ROWS_HEIGHT;
    kit::Frame* w = kit::window_create(box.x1, box.y1, box.x2, box.y2);
    if (w == nullptr) return 0;
    kit::window_set_font(w, kit::FontId::f8x14);
    kit::window_set_colours(w, w->edge_light, w->edge_dark, kit::WINDOW_FACE);
    kit::window_set_title(w, "Информация"_cp866);
    kit::window_set_title_colours(w, kit::TITLE_BAR, kit::TITLE_TEXT);
    kit::window_set_modal(w, true);
    kit::window_set_close_action(w, close_info_box);
    kit::window_show(w);

    // Measured now, with the box already up: the rate of this moment, not of
    // the start (another program may be loading the machine by now).
    acquire::calibrate_max_rate();

    kit::hotkey_add(w, kit::key_code(platform::scan::ESC), close_info_box, false);

    kit::set_output_window(w);
    kit::text_set_opaque(false);
    kit::text_set_colour(kit::TEXT);
    kit::text_goto(INFO_TEXT_COLUMN, INFO_INPUT_PORT_ROW);
    kit::text_printf("Порт ввода:  %XH\n"_cp866,
                     static_cast<unsigned>(core::hardware_config.input_port));
    kit::text_goto(INFO_TEXT_COLUMN, INFO_OUTPUT_PORT_ROW);
    kit::text_printf("Порт вывода: %XH\n"_cp866,
                     static_cast<unsigned>(core::hardware_config.output_port));
    kit::text_goto(INFO_TEXT_COLUMN, INFO_RATE_ROW);
    kit::text_printf("Макс. частота: %lu кГц (%s)"_cp866,
                     static_cast<unsigned long>(acquire::acquire_state.max_rate / 1000u),
                     acquire::acquire_state.host_label);
    kit::text_goto(INFO_TEXT_COLUMN, INFO_MEMORY_ROW);
    kit::text_printf("Свободная память: %u K"_cp866,
                     static_cast<unsigned>(kit::heap_free_bytes() / 1024u));
    if (windowed) {
        // The window's first sample and the whole capture's length, in time
        // where the rate says it, else in samples.
        const core::CaptureWindow& capture = core::capture_window;
        const auto amount = [rate_hz](uint64_t samples) {
            return rate_hz != 0 ? info_time_text(samples, rate_hz) : std::to_string(samples);
        };
        const int row = rate_hz != 0 ? INFO_MARK_ROW + 2 : INFO_SAMPLE_RATE_ROW;
        kit::text_goto(INFO_TEXT_COLUMN, row);
        kit::text_printf("Окно с: %s"_cp866, amount(capture.start).c_str());
        kit::text_goto(INFO_TEXT_COLUMN, row + 2);
        kit::text_printf("Длина файла: %s"_cp866, amount(capture.total).c_str());
    }
    if (rate_hz == 0) return 0;
    // The capture's own time: its rate, its length and where the mark is,
    // which the status line gives in samples only.
    kit::text_goto(INFO_TEXT_COLUMN, INFO_SAMPLE_RATE_ROW);
    kit::text_printf("Частота отсчётов: %s"_cp866, info_rate_text(rate_hz).c_str());
    kit::text_goto(INFO_TEXT_COLUMN, INFO_LENGTH_ROW);
    kit::text_printf("Длительность: %s"_cp866,
                     info_time_text(core::core_state.capture_length, rate_hz).c_str());
    kit::text_goto(INFO_TEXT_COLUMN, INFO_MARK_ROW);
    kit::text_printf("Метка: %s"_cp866,
                     info_time_text(view::view_state.view_mark, rate_hz).c_str());
    return 0;
}

}  // namespace shell
