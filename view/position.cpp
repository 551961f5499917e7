/*
 * Keeps the view position within its limit and the screen in step with it. While a slider exists,
 * positions go through it and its change handler redraws; without one, view_start is clamped
 * directly and nothing is drawn. A refresh settles the limit first, then the position, then the
 * drawing.
 */
#include "view/position.h"

#include <algorithm>

#include "core/settings.h"
#include "kit/pointer.h"
#include "kit/slider.h"
#include "kit/text.h"
#include "view/channel_drawing.h"
#include "view/view_state.h"
#include "view/window_band.h"

namespace view {

void set_position_slider(uint16_t value) {
    if (view_state.position_slider != nullptr) {
        kit::slider_set(view_state.position_slider, value);
        return;
    }
    view_state.view_start = std::min(value, view_state.slider_maximum);
}

uint16_t position_slider_value() {
    if (view_state.position_slider != nullptr) return kit::slider_get(view_state.position_slider);
    return std::min(view_state.view_start, view_state.slider_maximum);
}

void set_slider_maximum(uint16_t maximum) {
    // Stored with or without a slider, because the paths without one clamp against it.
    view_state.slider_maximum = maximum;
    if (view_state.position_slider != nullptr) {
        kit::slider_set_maximum(view_state.position_slider, maximum);
    } else if (view_state.view_start > maximum) {
        view_state.view_start = maximum;
    }
}

void print_status_number(int column, uint16_t value) {
    kit::Frame* w = view_state.waveform_window;
    if (w == nullptr) return;
    // Callers may be in the middle of their own text; they get it back as it was.
    const kit::TextState saved = kit::text_state;
    kit::pointer_hide();
    kit::set_output_window(w);
    // Opaque five-digit output covers the old number without an erase: 42 prints as 00042.
    kit::text_set_opaque(true);
    kit::text_goto(column, STATUS_ROW);
    kit::text_printf("%05u", static_cast<unsigned>(value));
    kit::text_set_opaque(false);
    kit::pointer_show();
    // This also brings back the caller's output window, which is part of the text state.
    kit::text_state = saved;
}

uint16_t on_position_changed(kit::Frame*, kit::Control*) {
    if (view_state.view_start != view_state.last_drawn_start) {
        print_status_number(START_COLUMN, view_state.view_start);
        draw_all_channels();
    }
    view_state.last_drawn_start = view_state.view_start;
    return 0;
}

void view_refresh() {
    uint16_t v = position_slider_value();
    keep_guard_byte();
    const uint16_t k = core::settings.zoom_x2 ? SAMPLES_ZOOM - 1 : SAMPLES_NORMAL - 1;
    // No length can reach past the guard byte, whoever set it.
    const uint16_t length = std::min(view_state.record_length, SAMPLE_COUNT);
    // With 60000 samples and 256 cells the limit is 60000 - 255 = 59745, so the last cell shows
    // index 60000, the guard byte. A length of k or less gives 1, not 0.
    const uint16_t maximum = length > k ? static_cast<uint16_t>(length - k) : uint16_t{1};
    set_slider_maximum(maximum);
    // A mark beyond the limit returns to 0 instead of stopping at the limit.
    if (view_state.view_mark > maximum) view_state.view_mark = 0;
    v = std::min(v, maximum);
    set_position_slider(v);
    print_status_number(LENGTH_COLUMN, view_state.record_length);
    print_status_number(MARK_COLUMN, view_state.view_mark);
    // Needed even if the position stayed: on_position_changed skips an unchanged view_start,
    // though samples or zoom may differ.
    draw_all_channels();
    draw_window_band();
}

uint16_t view_refresh_command(kit::Frame*, kit::Control*) {
    view_refresh();
    return 0;
}

}  // namespace view
