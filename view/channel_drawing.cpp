#include "view/channel_drawing.h"

#include <algorithm>
#include <cstring>

#include "acquire/acquire_state.h"
#include "core/settings.h"
#include "kit/pointer.h"
#include "platform/video.h"
#include "view/view_state.h"

namespace view {

namespace {

bool channel_enabled(uint8_t channel) {
    return channel < acquire::CHANNEL_FLAG_COUNT &&
           (acquire::acquire_state.channel_flags[channel] & 1) != 0;
}

// The strip's rows on screen: high level, the edge rows (one written, the
// rest copied from it) and the low level.
void put_rows(int x, int y0, int height, int bytes, const uint8_t* top, const uint8_t* edge,
              const uint8_t* bottom) {
    platform::write_pixel_row(x, y0, bytes, top);
    platform::write_pixel_row(x, y0 + 1, bytes, edge);
    platform::copy_row_down(x, y0 + 1, bytes * 8, height - 10);
    platform::write_pixel_row(x, y0 + height - 8, bytes, bottom);
}

}  // namespace

void compose_trace(const uint8_t* samples, int count, uint8_t mask, uint8_t previous, bool zoom,
                   TraceRows& rows) {
    rows = TraceRows{};
    // A cell is 2 pixels (four to a byte) or 4 pixels (two to a byte); its
    // rightmost column carries the edge.
    const int per_byte = zoom ? 2 : 4;
    const int shift = zoom ? 4 : 2;
    const uint8_t first_cell = zoom ? 0xF0 : 0xC0;
    const uint8_t first_edge = zoom ? 0x10 : 0x40;
    count = std::clamp(count, 0, TRACE_BYTES * per_byte);
    bool p = (previous & mask) != 0;
    for (int k = 0; k < count; ++k) {
        const bool s = (samples[k] & mask) != 0;
        const int byte = k / per_byte;
        const int slot = (k % per_byte) * shift;
        const uint8_t c = static_cast<uint8_t>(first_cell >> slot);
        const uint8_t e = static_cast<uint8_t>(first_edge >> slot);
        if (s && p) {
            rows.top[byte] |= c;
        } else if (!s && !p) {
            rows.bottom[byte] |= c;
        } else if (s) {  // rising: the low level runs to the edge column, the high starts there
            rows.bottom[byte] |= c;
            rows.edge[byte] |= e;
            rows.top[byte] |= e;
        } else {  // falling
            rows.top[byte] |= c;
            rows.edge[byte] |= e;
            rows.bottom[byte] |= e;
        }
        p = s;
    }
}

void draw_channel(uint8_t channel) {
    if (!channel_enabled(channel)) return;
    const StripGeometry g = strip_geometry();
    if (channel >= g.channels) return;
    const bool zoom = core::settings.zoom_x2 != 0;
    view_state.samples_on_screen = zoom ? SAMPLES_ZOOM : SAMPLES_NORMAL;
    const uint8_t* buffer = sample_buffer();
    if (buffer == nullptr) return;

    // The slider never lets a screen reach past the guard byte; should a
    // position ever do so, the columns beyond it show the guard byte rather
    // than the slack behind it.
    uint8_t window[SAMPLES_NORMAL];
    const uint16_t start = view_state.view_start;
    for (int k = 0; k < view_state.samples_on_screen; ++k) {
        window[k] = buffer[std::min<int>(start + k, GUARD_INDEX)];
    }
    const uint8_t mask = static_cast<uint8_t>(1u << channel);
    const uint8_t previous = start > 0 ? buffer[std::min<int>(start - 1, GUARD_INDEX)] : buffer[0];
    TraceRows rows;
    compose_trace(window, view_state.samples_on_screen, mask, previous, zoom, rows);
    put_rows(TRACE_X, g.trace_top(channel), g.height, TRACE_BYTES, rows.top, rows.edge,
             rows.bottom);
}

void draw_all_channels() {
    const kit::PointerProtection previous = kit::protect_area(kit::Rect{102, 22, 636, 288});
    const StripGeometry g = strip_geometry();
    for (int i = 0; i < g.channels; ++i) draw_channel(static_cast<uint8_t>(i));
    kit::release_area(previous);
}

static_assert(LIVE_SAMPLES == acquire::LIVE_SAMPLE_COUNT);

void draw_live_channel(uint8_t channel) {
    if (!channel_enabled(channel)) return;
    const StripGeometry g = strip_geometry();
    if (channel >= g.channels) return;
    const uint8_t* live = acquire::acquire_state.live_buffer;
    const uint8_t mask = static_cast<uint8_t>(1u << channel);
    TraceRows rows;
    compose_trace(live, LIVE_SAMPLES, mask, live[0], false, rows);
    put_rows(LIVE_X, g.trace_top(channel), g.height, LIVE_BYTES, rows.top, rows.edge, rows.bottom);
}

}  // namespace view
