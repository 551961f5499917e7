#include "view/annotation_rows.h"

#include <algorithm>
#include <bit>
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

// The screen columns of a box (annotation_box_columns), inlined where the
// rows are drawn: a screen of noise is 256 boxes a row.
inline bool columns_of(const AnnotationBox& box, uint32_t view_start, int samples_on_screen,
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

// Each byte of a glyph row as eight pixel masks (0xFF where a bit is set),
// so a glyph row is laid over its box with one 64-bit blend.
struct GlyphMasks {
    uint64_t masks[256] = {};
    constexpr GlyphMasks() {
        for (int byte = 0; byte < 256; ++byte) {
            uint64_t m = 0;
            for (int i = 0; i < 8; ++i)
                if (byte & (0x80 >> i)) m |= uint64_t{0xFF} << (8 * i);  // pixel i at byte i
            masks[byte] = m;
        }
    }
};
constexpr GlyphMasks GLYPH_MASKS{};
// The first pixel of eight is the lowest byte of the word they are read into.
static_assert(std::endian::native == std::endian::little);

// A text of whole glyphs from (x, y), the set bits in `ink`, the rest as it was.
void put_text(int x, int y, const char* text, size_t length, platform::colour_t ink) {
    const platform::BitmapFont& font = platform::FONT_8X14;
    const uint64_t ink_bytes = uint64_t{0x0101010101010101} * ink;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t* glyph = font.glyph(static_cast<uint8_t>(text[i]));
        platform::colour_t* at = pixel_row(y) + x + static_cast<int>(i) * GLYPH_WIDTH;
        for (int r = 0; r < font.height; ++r, at += platform::SCREEN_WIDTH) {
            const uint64_t m = GLYPH_MASKS.masks[glyph[r]];
            if (m == 0) continue;
            uint64_t pixels;
            std::memcpy(&pixels, at, 8);
            pixels = (pixels & ~m) | (ink_bytes & m);
            std::memcpy(at, &pixels, 8);
        }
    }
}

// What goes over a row's boxes once their pixel line is in place. Left
// unset where made: a redraw makes a row's worth of them, and each is set
// whole before it is used.
struct Label {
    int x;             // a text's first column, or a mark's
    const char* text;  // nullptr: a mark
    size_t length;
    platform::colour_t ink;
};
constexpr int MOST_LABELS = TRACE_BYTES * 8 / ANNOTATION_WIDE_PIXELS;

// One row of boxes: every box is the same in each of its pixel rows but for
// its text, so the row is composed once as a line of pixels, copied into
// the box's 16 rows, and the texts and marks laid over it.
void draw_row(const std::vector<AnnotationBox>& row, uint32_t start, int on_screen, int cell,
              int y) {
    platform::colour_t line[TRACE_BYTES * 8];
    std::memset(line, kit::BLUE, sizeof line);
    Label labels[MOST_LABELS];
    int label_count = 0;
    // The first box that ends at or after the first sample on screen.
    auto it = std::lower_bound(row.begin(), row.end(), start,
                               [](const AnnotationBox& b, uint32_t s) { return b.last < s; });
    for (; it != row.end(); ++it) {
        BoxColumns c;
        if (!columns_of(*it, start, on_screen, cell, c)) break;
        const int width = c.x2 - c.x1 + 1;
        platform::colour_t* at = line + (c.x1 - TRACE_X);
        if (width < ANNOTATION_WIDE_PIXELS) {
            // A cell or two of noise: a call to memset costs more than the pixels.
            for (int i = 0; i < width; ++i) at[i] = it->fill;
            continue;
        }
        std::memset(at, it->fill, static_cast<size_t>(width));
        if (label_count == MOST_LABELS) continue;
        // The border columns where the box begins and ends on screen, none
        // where an edge of the screen cuts it.
        int inner1 = c.x1, inner2 = c.x2;
        if (!c.cut_left) line[inner1++ - TRACE_X] = it->ink;
        if (!c.cut_right) line[inner2-- - TRACE_X] = it->ink;
        const int room = inner2 - inner1 + 1;
        Label& label = labels[label_count];
        label.ink = it->ink;
        label.text = nullptr;
        label.length = 0;
        for (const char* text : {it->text, it->short_text}) {
            const size_t length = std::strlen(text);
            const int text_width = static_cast<int>(length) * GLYPH_WIDTH;
            if (length == 0 || text_width > room) continue;
            label.text = text;
            label.length = length;
            label.x = inner1 + (room - text_width) / 2;
            break;
        }
        if (label.text == nullptr) {
            if (room < MARK_WIDTH) continue;
            label.x = inner1 + (room - MARK_WIDTH) / 2;
        }
        ++label_count;
    }
    std::memcpy(pixel_row(y) + TRACE_X, line, sizeof line);
    platform::copy_row_down(TRACE_X, y, static_cast<int>(sizeof line), ANNOTATION_BOX_HEIGHT - 1);
    for (int i = 0; i < label_count; ++i) {
        const Label& l = labels[i];
        if (l.text != nullptr) {
            put_text(l.x, y + 1, l.text, l.length, l.ink);
        } else {
            fill_rows(l.x, l.x + MARK_WIDTH - 1, y + MARK_TOP, y + MARK_TOP + MARK_ROWS - 1, l.ink);
        }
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
    return columns_of(box, view_start, samples_on_screen, cell_width, out);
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
    // The gaps between the rows; each row's line covers its own pixels.
    for (int r = 0; r + 1 < band.rows; ++r)
        fill_rows(TRACE_X, TRACE_LAST_X, band.row_y(r) + ANNOTATION_BOX_HEIGHT,
                  band.row_y(r + 1) - 1, kit::BLUE);
    for (int r = 0; r < band.rows; ++r)
        draw_row(annotation_state.rows[static_cast<size_t>(r)], start, on_screen, cell,
                 band.row_y(r));
    annotation_state.band_drawn = true;
    platform::video_touch();
}

}  // namespace view
