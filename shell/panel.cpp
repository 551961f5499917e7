#include "shell/panel.h"

#include "acquire/acquire_state.h"
#include "core/settings.h"
#include "kit/controls.h"
#include "kit/frame.h"
#include "kit/graphics.h"
#include "kit/hotkey.h"
#include "kit/palette.h"
#include "kit/screen_scope.h"
#include "kit/slider.h"
#include "kit/text.h"
#include "platform/text.h"
#include "shell/dialogs.h"
#include "shell/meter_command.h"
#include "shell/playback.h"
#include "shell/port_setup.h"
#include "shell/record_command.h"
#include "shell/scope_command.h"
#include "view/view_state.h"

namespace shell {

using platform::operator""_cp866;

PanelState panel_state;

void panel_reset() {
    panel_state = PanelState{};
}

namespace {

// Client-area positions.
constexpr int BUTTON_LABEL_X = 17;
constexpr int SYNC_X = 145;
constexpr int TIME_DIV_SLIDER_X = 240;
constexpr int TIME_DIV_SLIDER_Y = 45;
constexpr int TIME_DIV_SLIDER_LENGTH = 128;
constexpr kit::Rect SKIP_BOX{146, 109, 215, 130};
// The skip arrows, given from the window's outer corner.
constexpr kit::Rect SKIP_UP_OUTER{202, 112, 217, 122};
constexpr kit::Rect SKIP_DOWN_OUTER{202, 122, 217, 132};
constexpr int ARROW_DX = 4;
constexpr int ARROW_DY = 3;

// The grooves between the blocks, in screen pixels: a dark line and a light
// line beside it.
struct Groove {
    kit::Rect dark;
    kit::Rect light;
};
constexpr Groove GROOVES[] = {
    {{137, 324, 137, 476}, {138, 325, 138, 475}},  // right of the buttons
    {{139, 397, 386, 397}, {139, 398, 386, 398}},  // under sync and time/div
    {{230, 324, 230, 476}, {231, 325, 231, 475}},  // between sync and time/div
};

// A probe device that failed while the oscilloscope or the meter ran is
// named once they have ended, as after a recording.
// Without the probe (a capture opened as a viewer) each says so instead.
uint16_t scope_button(kit::Frame* frame, kit::Control* control) {
    if (!probe_at_hand()) return 0;
    scope_command(frame, control);
    report_port_failure();
    return 0;
}
uint16_t meter_button(kit::Frame* frame, kit::Control* control) {
    if (!probe_at_hand()) return 0;
    return meter_command(frame, control);
}
uint16_t playback_button(kit::Frame* frame, kit::Control* control) {
    if (!probe_at_hand()) return 0;
    return playback_command(frame, control);
}

void draw_grooves() {
    const kit::ScreenScope screen;
    for (const Groove& g : GROOVES) {
        kit::draw_line(g.dark.x1, g.dark.y1, g.dark.x2, g.dark.y2, kit::EDGE_DARK);
        kit::draw_line(g.light.x1, g.light.y1, g.light.x2, g.light.y2, kit::EDGE_LIGHT);
    }
    const kit::Frame* w = panel_state.window;
    const kit::Rect box = kit::rect_offset(SKIP_BOX, w->client.x1, w->client.y1);
    kit::draw_3d_box(box.x1, box.y1, box.x2, box.y2, kit::EDGE_DARK, kit::EDGE_LIGHT);
}

// The two arrows share a pixel row and lie over the sunken box's edge: drawn
// again in this order after anything that drew over them, they always look
// as they did at the start.
void draw_arrows() {
    kit::draw_control(panel_state.skip_up_button);
    kit::draw_control(panel_state.skip_down_button);
}

kit::Control* add_arrow(kit::Frame* w, const kit::Rect& outer, kit::Picture picture,
                        kit::Handler handler) {
    const kit::PictureItem arrow{picture, ARROW_DX, ARROW_DY, kit::TEXT};
    return kit::add_picture_button(w, kit::rect_from_outer(w, outer), &arrow, 1, handler);
}

// Prints a read-out into its cells with an opaque background, so a shorter or
// greyed value replaces the old one completely.
void print_value(int column, int row, kit::colour_t colour, const char* format, unsigned value) {
    kit::Frame* w = panel_state.window;
    if (w == nullptr) return;
    kit::set_output_window(w);
    kit::text_set_opaque(true);
    kit::text_goto(column, row);
    kit::text_set_colour(colour);
    kit::text_printf(format, value);
    kit::text_set_colour(kit::TEXT);
    kit::text_set_opaque(false);
}

// A recording whose device failed keeps what it took; the user is told.
uint16_t record_button(kit::Frame* frame, kit::Control* control) {
    if (!probe_at_hand()) return 0;
    record_command(frame, control);
    if (acquire::acquire_state.last_recording.end == acquire::RecordingEnd::device_failed)
        report_port_failure();
    return 0;
}

}  // namespace

kit::Frame* panel_window() {
    return panel_state.window;
}

void build_command_panel() {
    kit::Frame* w = kit::window_create(PANEL_RECT.x1, PANEL_RECT.y1, PANEL_RECT.x2, PANEL_RECT.y2);
    if (w == nullptr) return;
    panel_state.window = w;
    kit::window_set_border(w, 2);
    kit::window_set_colours(w, kit::EDGE_LIGHT, kit::EDGE_DARK, kit::WINDOW_FACE);
    kit::window_set_font(w, kit::FontId::f8x14);

    // The focus goes through the buttons and then the sync modes, in this order.
    kit::add_button(w, BUTTON_LABEL_X, 15, "Осциллограф"_cp866, scope_button);
    kit::add_button(w, BUTTON_LABEL_X, 49, "   Запись  "_cp866, record_button);
    kit::add_button(w, BUTTON_LABEL_X, 83, "Воспроизвед"_cp866, playback_button);
    kit::add_button(w, BUTTON_LABEL_X, 117, " Частотомер"_cp866, meter_button);
    kit::add_radio_button(w, SYNC_X, 8, "Авт"_cp866, &core::settings.sync_mode,
                          core::SYNC_MODE_AUTO, show_skip_count);
    kit::add_radio_button(w, SYNC_X, 28, "Жд.все"_cp866, &core::settings.sync_mode,
                          core::SYNC_MODE_WAIT_ANY, show_skip_count);
    kit::add_radio_button(w, SYNC_X, 48, "Жд.синх"_cp866, &core::settings.sync_mode,
                          core::SYNC_MODE_WAIT_SYNC, show_skip_count);
    kit::add_static_text(w, SYNC_X, 85, "Пропуск:"_cp866, kit::TEXT);
    panel_state.skip_up_button = add_arrow(w, SKIP_UP_OUTER, kit::Picture::arrow_up, skip_up);
    panel_state.skip_down_button =
        add_arrow(w, SKIP_DOWN_OUTER, kit::Picture::arrow_down, skip_down);
    panel_state.time_div = core::settings.time_div;
    panel_state.time_div_slider = kit::add_slider(
        w, TIME_DIV_SLIDER_X, TIME_DIV_SLIDER_Y, TIME_DIV_SLIDER_LENGTH,
        kit::Orientation::horizontal, &panel_state.time_div, TIME_DIV_SLIDER_MAX, 1, show_time_div);
    kit::hotkey_add(w, kit::key_code(GREY_PLUS_SCAN), time_div_up, true);
    kit::hotkey_add(w, kit::key_code(GREY_MINUS_SCAN), time_div_down, true);

    kit::window_show(w);
    draw_grooves();
    draw_arrows();
    // The view's handlers hand the text output back to the panel when done.
    view::view_state.command_panel = w;

    show_skip_count(w, nullptr);
    show_time_div(w, nullptr);
}

uint16_t show_time_div(kit::Frame*, kit::Control*) {
    const uint16_t value = panel_state.time_div_slider != nullptr
                               ? kit::slider_get(panel_state.time_div_slider)
                               : panel_state.time_div;
    core::settings.time_div = value;
    acquire::acquire_state.sample_delay = static_cast<uint16_t>(value * SAMPLE_DELAY_PER_TIME_DIV);
    const kit::colour_t colour = core::settings.delta_recording != 0 ? kit::TEXT_GREYED : kit::TEXT;
    print_value(TIME_DIV_COLUMN, TIME_DIV_ROW, colour, "Время/дел:%04u"_cp866, value);
    return 0;
}

uint16_t show_skip_count(kit::Frame*, kit::Control*) {
    const kit::colour_t colour =
        core::settings.sync_mode == core::SYNC_MODE_AUTO ? kit::TEXT_GREYED : kit::TEXT;
    print_value(SKIP_COUNT_COLUMN, SKIP_COUNT_ROW, colour, "%05u",
                static_cast<uint16_t>(core::settings.skip_count));
    return 0;
}

uint16_t time_div_up(kit::Frame*, kit::Control*) {
    kit::Control* slider = panel_state.time_div_slider;
    if (slider == nullptr) return 0;
    const uint16_t value = kit::slider_get(slider);
    if (value < kit::slider_maximum(slider)) kit::slider_set(slider, value + 1);
    return 0;
}

uint16_t time_div_down(kit::Frame*, kit::Control*) {
    kit::Control* slider = panel_state.time_div_slider;
    if (slider == nullptr) return 0;
    const uint16_t value = kit::slider_get(slider);
    if (value > 0) kit::slider_set(slider, value - 1);
    return 0;
}

uint16_t skip_up(kit::Frame* frame, kit::Control* control) {
    kit::button_track(frame, control);
    draw_arrows();
    core::settings.skip_count = static_cast<uint16_t>(core::settings.skip_count + 1);
    show_skip_count(frame, control);
    return 0;
}

uint16_t skip_down(kit::Frame* frame, kit::Control* control) {
    kit::button_track(frame, control);
    draw_arrows();
    core::settings.skip_count = static_cast<uint16_t>(core::settings.skip_count - 1);
    show_skip_count(frame, control);
    return 0;
}

}  // namespace shell
