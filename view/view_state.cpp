#include "view/view_state.h"

#include <algorithm>

#include "core/core_state.h"
#include "core/hardware_config.h"
#include "kit/text.h"
#include "view/annotation_rows.h"
#include "view/window_band.h"

namespace view {

ViewState view_state;

void view_reset() {
    view_state = ViewState{};
    annotation_rows_reset();
    window_band_state = WindowBandState{};
}

StripGeometry strip_geometry() {
    StripGeometry g;
    // A configuration outside 1..4 never reaches here from the file reader;
    // the clamp keeps a broken one from dividing by zero or drawing off screen.
    g.channels = std::clamp<int>(core::hardware_config.channel_count, 1, core::MAX_CHANNEL_COUNT);
    g.height = static_cast<int16_t>(160 / g.channels);
    g.gap = static_cast<int16_t>(8 / g.channels + 6);
    g.pitch = g.height + g.gap;
    return g;
}

uint8_t* sample_buffer() {
    return core::core_state.sample_buffer;
}

void keep_guard_byte() {
    if (uint8_t* buffer = sample_buffer()) buffer[GUARD_INDEX] = buffer[GUARD_INDEX - 1];
}

void restore_output_window(kit::Frame* fallback) {
    kit::set_output_window(view_state.command_panel ? view_state.command_panel : fallback);
}

}  // namespace view
