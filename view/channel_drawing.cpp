#include "view/channel_drawing.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "acquire/acquire_state.h"
#include "core/settings.h"
#include "kit/pointer.h"
#include "platform/video.h"
#include "view/annotation_rows.h"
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

namespace {

// The three bytes of rows a byte of cells gets, by the level before its first
// cell and the levels of its cells, first cell in the highest bit: the
// composition below taken a byte at a time from a table made once.
struct CellByte {
    uint8_t top = 0, edge = 0, bottom = 0;
};
template <int Cells>
constexpr std::array<CellByte, (2 << Cells)> cell_bytes() {
    std::array<CellByte, (2 << Cells)> table{};
    constexpr int width = 8 / Cells;
    const uint8_t first_cell = static_cast<uint8_t>(0xFF << (8 - width));
    const uint8_t first_edge = static_cast<uint8_t>(0x80 >> (width - 1));
    for (int index = 0; index < (2 << Cells); ++index) {
        bool p = (index >> Cells) & 1;
        CellByte& out = table[static_cast<size_t>(index)];
        for (int k = 0; k < Cells; ++k) {
            const bool s = (index >> (Cells - 1 - k)) & 1;
            const uint8_t c = static_cast<uint8_t>(first_cell >> (k * width));
            const uint8_t e = static_cast<uint8_t>(first_edge >> (k * width));
            if (s && p) {
                out.top |= c;
            } else if (!s && !p) {
                out.bottom |= c;
            } else if (s) {  // rising: the low level runs to the edge column, the high starts there
                out.bottom |= c;
                out.edge |= e;
                out.top |= e;
            } else {  // falling
                out.top |= c;
                out.edge |= e;
                out.bottom |= e;
            }
            p = s;
        }
    }
    return table;
}
constexpr auto NORMAL_BYTES = cell_bytes<4>();  // 2-pixel cells
constexpr auto ZOOM_BYTES = cell_bytes<2>();    // 4-pixel cells

}  // namespace

namespace {

// The whole bytes of a row, `Cells` samples each; returns the level of the last.
template <int Cells>
unsigned compose_bytes(const uint8_t* samples, int bytes, uint8_t mask, unsigned p,
                       const CellByte* table, TraceRows& rows) {
    for (int byte = 0; byte < bytes; ++byte, samples += Cells) {
        unsigned index = p;
        for (int i = 0; i < Cells; ++i) index = (index << 1) | ((samples[i] & mask) != 0);
        p = index & 1;
        const CellByte b = table[index];
        rows.top[byte] = b.top;
        rows.edge[byte] = b.edge;
        rows.bottom[byte] = b.bottom;
    }
    return p;
}

}  // namespace

void compose_trace(const uint8_t* samples, int count, uint8_t mask, uint8_t previous, bool zoom,
                   TraceRows& rows) {
    rows = TraceRows{};
    // A cell is 2 pixels (four to a byte) or 4 pixels (two to a byte); its
    // rightmost column carries the edge.
    const int per_byte = zoom ? 2 : 4;
    count = std::clamp(count, 0, TRACE_BYTES * per_byte);
    const CellByte* table = zoom ? ZOOM_BYTES.data() : NORMAL_BYTES.data();
    const int whole = count / per_byte;
    unsigned p = (previous & mask) != 0;
    p = zoom ? compose_bytes<2>(samples, whole, mask, p, table, rows)
             : compose_bytes<4>(samples, whole, mask, p, table, rows);
    const int cells = count - whole * per_byte;
    if (cells == 0) return;
    // A last byte only partly filled: its other cells stay blank.
    unsigned index = p;
    for (int i = 0; i < per_byte; ++i)
        index = (index << 1) | (i < cells && (samples[whole * per_byte + i] & mask) != 0);
    CellByte b = table[index];
    const uint8_t keep = static_cast<uint8_t>(0xFF << (8 - (8 / per_byte) * cells));
    rows.top[whole] = b.top & keep;
    rows.edge[whole] = b.edge & keep;
    rows.bottom[whole] = b.bottom & keep;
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
    const int count = view_state.samples_on_screen;
    if (start + count - 1 <= GUARD_INDEX) {
        std::memcpy(window, buffer + start, static_cast<size_t>(count));
    } else {
        for (int k = 0; k < count; ++k) window[k] = buffer[std::min<int>(start + k, GUARD_INDEX)];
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
    // The decoded traffic follows the traces wherever they go (nothing without "Разметка").
    draw_annotation_rows();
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
