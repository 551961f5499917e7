#include "view/annotation_rows.h"

#include <algorithm>
#include <cstring>

#include "core/settings.h"
#include "kit/palette.h"
#include "kit/pointer.h"
#include "platform/font.h"
#include "platform/video.h"
#include "view/channel_drawing.h"
#include "view/view_state.h"

namespace view {

AnnotationState annotation_state;

namespace {

constexpr int TRACE_LAST_X = TRACE_X + TRACE_BYTES * 8 - 1;  // 623
constexpr int GLYPH_WIDTH = 8;
constexpr int MARK_WIDTH = 2;
constexpr int MARK_TOP = 5;  // rows of the box above the mark
constexpr int MARK_ROWS = 6;

// The band's pixels written straight into the frame buffer: every box lies
// inside the trace columns and above the status line, so nothing here needs
// the platform's clipping, and a busy screen of boxes costs a few fills.
platform::colour_t* pixel_row(int y) {
    return &platform::video.pixels[static_cast<size_t>(y) * platform::SCREEN_WIDTH];
}

void fill_rows(int x1, int x2, int y1, int y2, platform::colour_t colour) {
    for (int y = y1; y <= y2; ++y)
        std::memset(pixel_row(y) + x1, colour, static_cast<size_t>(x2 - x1 + 1));
}

// A text of whole glyphs from (x, y), the set bits in `ink`, the rest as it was.
void put_text(int x, int y, const char* text, size_t length, platform::colour_t ink) {
    const platform::BitmapFont& font = platform::FONT_8X14;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t* glyph = font.glyph(static_cast<uint8_t>(text[i]));
        const int gx = x + static_cast<int>(i) * GLYPH_WIDTH;
        for (int r = 0; r < font.height; ++r) {
            const uint8_t bits = glyph[r];
            if (bits == 0) continue;
            platform::colour_t* row = pixel_row(y + r) + gx;
            for (int b = 0; b < GLYPH_WIDTH; ++b)
                if (bits & (0x80 >> b)) row[b] = ink;
        }
    }
}

void draw_box(const AnnotationBox& box, const BoxColumns& c, int y) {
    const int y2 = y + ANNOTATION_BOX_HEIGHT - 1;
    const int width = c.x2 - c.x1 + 1;
    fill_rows(c.x1, c.x2, y, y2, box.fill);
    if (width < ANNOTATION_WIDE_PIXELS) return;
    // The border columns where the box begins and ends on screen, none where
    // an edge of the screen cuts it.
    int inner1 = c.x1, inner2 = c.x2;
    if (!c.cut_left) fill_rows(c.x1, c.x1, y, y2, box.ink), ++inner1;
    if (!c.cut_right) fill_rows(c.x2, c.x2, y, y2, box.ink), --inner2;
    const int room = inner2 - inner1 + 1;
    for (const char* text : {box.text, box.short_text}) {
        const size_t length = std::strlen(text);
        const int text_width = static_cast<int>(length) * GLYPH_WIDTH;
        if (length == 0 || text_width > room) continue;
        put_text(inner1 + (room - text_width) / 2, y + 1, text, length, box.ink);
        return;
    }
    if (room >= MARK_WIDTH) {
        const int mx = inner1 + (room - MARK_WIDTH) / 2;
        fill_rows(mx, mx + MARK_WIDTH - 1, y + MARK_TOP, y + MARK_TOP + MARK_ROWS - 1, box.ink);
    }
}

// The band's rows back to the window's background.
void empty_band(const AnnotationBand& band) {
    fill_rows(TRACE_X, TRACE_LAST_X, band.first_y,
              band.row_y(band.rows - 1) + ANNOTATION_BOX_HEIGHT - 1, kit::BLUE);
}

bool have_boxes() {
    for (const auto& row : annotation_state.rows)
        if (!row.empty()) return true;
    return false;
}

// Draws or empties the band outside a redraw of the traces, with the
// pointer kept out of it as the trace drawing keeps it.
void update_band() {
    if (platform::video_mode() != platform::VideoMode::vga_640x480x16) return;
    const AnnotationBand band = annotation_band();
    const kit::PointerProtection previous =
        kit::protect_area(kit::Rect{TRACE_X, band.first_y, TRACE_LAST_X, band.bottom});
    if (annotation_rows_shown()) {
        draw_annotation_rows();
    } else if (annotation_state.band_drawn) {
        empty_band(band);
        annotation_state.band_drawn = false;
        platform::video_touch();
    }
    kit::release_area(previous);
}

}  // namespace

AnnotationBand annotation_band() {
    const StripGeometry g = strip_geometry();
    AnnotationBand band;
    // Below the separator's two lines, above the status line, a row clear of each.
    band.top = g.separator_y() + 2;
    band.bottom = ANNOTATION_STATUS_Y - 1;
    const int room = band.bottom - band.top + 1 - 2;
    band.rows = std::clamp(room / ANNOTATION_ROW_PITCH, 1, ANNOTATION_MOST_ROWS);
    const int used =
        band.rows * ANNOTATION_ROW_PITCH - (ANNOTATION_ROW_PITCH - ANNOTATION_BOX_HEIGHT);
    band.first_y = band.top + (band.bottom - band.top + 1 - used) / 2;
    return band;
}

void annotation_rows_reset() {
    annotation_state = AnnotationState{};
}

bool annotation_box_columns(const AnnotationBox& box, uint32_t view_start, int samples_on_screen,
                            int cell_width, BoxColumns& out) {
    if (samples_on_screen <= 0) return false;
    const uint32_t view_last = view_start + static_cast<uint32_t>(samples_on_screen) - 1;
    if (box.last < view_start || box.first > view_last) return false;
    const uint32_t first = std::max(box.first, view_start);
    const uint32_t last = std::min(box.last, view_last);
    out.x1 = TRACE_X + cell_width * static_cast<int>(first - view_start);
    out.x2 = TRACE_X + cell_width * static_cast<int>(last - view_start) + cell_width - 1;
    out.cut_left = box.first < view_start;
    out.cut_right = box.last > view_last;
    return true;
}

void set_annotation_boxes(std::vector<AnnotationBox> boxes) {
    for (auto& row : annotation_state.rows) row.clear();
    std::stable_sort(
        boxes.begin(), boxes.end(),
        [](const AnnotationBox& a, const AnnotationBox& b) { return a.first < b.first; });
    for (AnnotationBox& box : boxes) {
        if (box.row >= ANNOTATION_MOST_ROWS || box.last < box.first) continue;
        auto& row = annotation_state.rows[box.row];
        // In its row a box begins after the one before it ends: the drawing
        // finds the visible ones by their ends, in order.
        if (!row.empty() && box.first <= row.back().last) continue;
        row.push_back(box);
    }
    update_band();
}

void clear_annotation_boxes() {
    for (auto& row : annotation_state.rows) row = {};
    update_band();
}

void show_annotation_rows(bool on) {
    annotation_state.enabled = on;
    update_band();
}

bool annotation_rows_shown() {
    return annotation_state.enabled && have_boxes();
}

void draw_annotation_rows() {
    if (!annotation_rows_shown()) return;
    const AnnotationBand band = annotation_band();
    const bool zoom = core::settings.zoom_x2 != 0;
    const int cell = zoom ? 4 : 2;
    const int on_screen = zoom ? SAMPLES_ZOOM : SAMPLES_NORMAL;
    const uint32_t start = view_state.view_start;
    empty_band(band);
    for (int r = 0; r < band.rows; ++r) {
        const auto& row = annotation_state.rows[static_cast<size_t>(r)];
        // The first box that ends at or after the first sample on screen.
        auto it = std::lower_bound(row.begin(), row.end(), start,
                                   [](const AnnotationBox& b, uint32_t s) { return b.last < s; });
        for (; it != row.end(); ++it) {
            BoxColumns c;
            if (!annotation_box_columns(*it, start, on_screen, cell, c)) break;
            draw_box(*it, c, band.row_y(r));
        }
    }
    annotation_state.band_drawn = true;
    platform::video_touch();
}

}  // namespace view
