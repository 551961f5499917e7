/*
 * Measures a frequency from a small window and shows it live. meter_command opens the window and
 * stores it with its serial in meter_state; meter_start finds it there and loops inside a single
 * handler call until the stop button is pressed. Each pass counts edges for one gate, prints twice
 * the count and flips the indicator's colour.
 */
#include "shell/meter_command.h"

#include "acquire/acquire_state.h"
#include "acquire/channel_masks.h"
#include "acquire/frequency_meter.h"
#include "acquire/host_section.h"
#include "acquire/sampling_port.h"
#include "core/hardware_config.h"
#include "kit/controls.h"
#include "kit/frame.h"
#include "kit/graphics.h"
#include "kit/palette.h"
#include "kit/pointer.h"
#include "kit/screen_scope.h"
#include "kit/text.h"
#include "platform/text.h"
#include "shell/dialogs.h"

namespace shell {

using platform::operator""_cp866;

MeterState meter_state;

void meter_reset() {
    meter_state = MeterState{};
}

namespace {

// meter_state keeps the old pointer after this, and the serial check in meter_start keeps it from
// being used.
uint16_t meter_exit(kit::Frame* frame, kit::Control*) {
    kit::window_close(frame);
    return 0;
}

// The value replaces the one before it, in its nine places.
void show_value(uint32_t hertz) {
    kit::set_output_window(meter_state.meter_window);
    kit::text_set_opaque(true);
    kit::text_goto(METER_VALUE_COLUMN, METER_TEXT_ROW);
    kit::text_printf("%9lu", static_cast<unsigned long>(hertz));
    kit::text_set_opaque(false);
}

// METER_INDICATOR is in screen pixels, hence the ScreenScope; it does not follow METER_WINDOW_RECT
// if that is moved.
void show_indicator(uint8_t phase) {
    const kit::ScreenScope screen;
    const kit::Rect& r = METER_INDICATOR;
    kit::fill_box(r.x1, r.y1, r.x2, r.y2, phase == 0 ? kit::RED : kit::BROWN);
}

}  // namespace

uint16_t meter_command(kit::Frame*, kit::Control*) {
    const kit::Rect& r = METER_WINDOW_RECT;
    kit::Frame* w = kit::window_create(r.x1, r.y1, r.x2, r.y2);
    if (w == nullptr) return 0;
    meter_state.meter_window = w;
    meter_state.window_serial = w->serial;
    kit::window_set_modal(w, true);
    kit::window_set_title(w, "Частотомер"_cp866);
    kit::add_button(w, METER_START_X, METER_BUTTON_Y, "Пуск"_cp866, meter_start);
    kit::add_button(w, METER_EXIT_X, METER_BUTTON_Y, "Выход"_cp866, meter_exit);
    kit::window_show(w);
    kit::set_output_window(w);
    {
        // The well's corners are client positions turned into screen pixels by adding the client
        // origin. The scope ends before the text below, which is placed in the window's own cells.
        const kit::ScreenScope screen;
        const kit::Rect& d = METER_DISPLAY;
        kit::draw_sunken_well(w->client.x1 + d.x1, w->client.y1 + d.y1, w->client.x1 + d.x2,
                              w->client.y1 + d.y2, kit::WINDOW_FACE);
    }
    kit::text_goto(METER_HZ_COLUMN, METER_TEXT_ROW);
    kit::text_write("Hz");
    return 0;
}

uint16_t meter_start(kit::Frame*, kit::Control*) {
    if (!kit::frame_alive(meter_state.meter_window, meter_state.window_serial)) return 0;
    uint8_t phase = 0;
    // Must come before sync_mask is read, since the mask is copied once and used for the whole
    // run.
    acquire::update_channel_masks();
    const uint8_t sync_mask = acquire::acquire_state.sync_mask;
    const acquire::SamplingPort port =
        acquire::resolve_sampling_port(core::hardware_config.input_port);
    const acquire::StopButton& stop = acquire::acquire_state.stop_button;
    kit::set_pointer_shape(platform::PointerShape::hourglass);
    // Drops an earlier press, which would otherwise end the loop before its first gate.
    stop.clear();
    acquire::enter_host_critical();
    // The button is noticed after each gate and its display.
    while (!stop.pressed()) {
        const uint32_t edges = acquire::meter_count_gate(port, sync_mask);
        kit::pointer_hide();
        // 600 edges are shown as 1200.
        show_value(2 * edges);
        show_indicator(phase);
        // The colour alternates red, brown, red, so a finished gate is visible even when the value
        // stays the same.
        phase ^= 1;
        kit::pointer_show();
    }
    // The loop has no other way out, so each enter is matched by this leave before a port failure
    // is reported.
    acquire::leave_host_critical();
    stop.clear();
    kit::set_pointer_shape(platform::PointerShape::arrow);
    report_port_failure();
    return 0;
}

}  // namespace shell
