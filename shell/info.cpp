/*
 * Builds a modal window, measures the sampling rate while it is on screen, then prints the figures
 * into it once. info_command returns with the window still open; closing comes later through
 * close_info_box, which serves both Esc and the close button. The figures are a snapshot, as
 * nothing here prints them again.
 */
#include "shell/info.h"

#include "acquire/acquire_state.h"
#include "acquire/calibration.h"
#include "core/hardware_config.h"
#include "kit/event.h"
#include "kit/frame.h"
#include "kit/heap.h"
#include "kit/hotkey.h"
#include "kit/palette.h"
#include "kit/text.h"
#include "platform/keyboard.h"
#include "platform/text.h"

namespace shell {

using platform::operator""_cp866;

namespace {}  // namespace

uint16_t close_info_box(kit::Frame* frame, kit::Control* /*control*/) {
    // A frame that is null or no longer in use is left alone, so a repeated close does nothing.
    if (frame != nullptr && frame->in_use) kit::window_close(frame);
    return 0;
}

uint16_t info_command(kit::Frame* /*frame*/, kit::Control* /*control*/) {
    // Comes before the window is created, so the click or key that chose the entry is over when
    // the box appears.
    kit::wait_released();
    kit::Frame* w =
        kit::window_create(INFO_BOX_RECT.x1, INFO_BOX_RECT.y1, INFO_BOX_RECT.x2, INFO_BOX_RECT.y2);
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

    // Chosen after the measurement and directly before printing, since the text calls that follow
    // go to the current output window.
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
    // Whole kilohertz, rounded down: 1999999 is printed as 1999.
    kit::text_printf("Макс. частота: %lu кГц (%s)"_cp866,
                     static_cast<unsigned long>(acquire::acquire_state.max_rate / 1000u),
                     acquire::acquire_state.host_label);
    kit::text_goto(INFO_TEXT_COLUMN, INFO_MEMORY_ROW);
    kit::text_printf("Свободная память: %u K"_cp866,
                     static_cast<unsigned>(kit::heap_free_bytes() / 1024u));
    return 0;
}

}  // namespace shell
