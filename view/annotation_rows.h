#pragma once
// The decoded traffic over the traces: the annotation rows in the free band
// between the last channel strip and the status line. The view knows nothing
// of the decoders; the shell hands it boxes (the samples each covers, its
// row, its colours and two texts) after every decode, and the view draws the
// boxes of the visible samples whenever it draws the traces, in the traces'
// own sample cells (2 pixels a sample, 4 with "Масштаб x2").
//
// A box's text is centred in the part of the box on screen: the full text
// where it fits, else the short one, else a small mark; a glyph is never cut,
// so no text reaches past its box. A box a screen edge cuts has no border on
// that side, to say that it goes on.
#include <array>
#include <cstdint>
#include <vector>

namespace view {

constexpr int ANNOTATION_MOST_ROWS =
    3;  // the band holds two rows with four channels, three with fewer
constexpr int ANNOTATION_ROW_PITCH = 18;   // a box of 16 rows and a gap of 2
constexpr int ANNOTATION_BOX_HEIGHT = 16;  // a border row, the 14 rows of the font, a border row
constexpr int ANNOTATION_TEXT_CHARS = 15;  // a full text, code page 866
constexpr int ANNOTATION_SHORT_CHARS = 5;
constexpr int ANNOTATION_STATUS_Y = 277;   // the status line's text row, below the band
constexpr int ANNOTATION_WIDE_PIXELS = 4;  // a box narrower is all fill: no border, no text

struct AnnotationBox {
    uint32_t first = 0;  // the first sample the box covers
    uint32_t last = 0;   // the last (last >= first)
    uint8_t row = 0;     // 0 .. ANNOTATION_MOST_ROWS - 1; a row the band lacks is not drawn
    uint8_t fill = 0;    // colour index of the box
    uint8_t ink = 0;     // of its border, text and mark
    char text[ANNOTATION_TEXT_CHARS + 1] = {};
    char short_text[ANNOTATION_SHORT_CHARS + 1] = {};
};

// Where the band's rows lie for the configured channel count.
struct AnnotationBand {
    int rows = 2;     // how many rows fit
    int first_y = 0;  // top of row 0
    int top = 0;      // the band's first free row (below the separator)
    int bottom = 0;   // its last (above the status line)
    int row_y(int row) const { return first_y + row * ANNOTATION_ROW_PITCH; }
};
AnnotationBand annotation_band();

struct AnnotationState {
    bool enabled = false;     // "Разметка"
    bool band_drawn = false;  // the band shows boxes that a change must take away
    // The boxes of each row in order of their first samples, none overlapping another of its row.
    std::array<std::vector<AnnotationBox>, ANNOTATION_MOST_ROWS> rows;
};
extern AnnotationState annotation_state;

void annotation_rows_reset();

// Puts the boxes in place of the ones there (any order; a box that overlaps
// an earlier one of its row is left out) and draws the band again.
void set_annotation_boxes(std::vector<AnnotationBox> boxes);
// No boxes (the samples changed since the decode): the band is emptied.
void clear_annotation_boxes();
// "Разметка" on or off: the band drawn or emptied.
void show_annotation_rows(bool on);

// Whether the band shows annotation rows now: "Разметка" on and boxes from a
// decode that still holds. Whoever else would use the band asks this.
bool annotation_rows_shown();

// The band as the view stands now; the trace drawing calls it, and it does
// nothing while annotation_rows_shown() is false, so the screen without
// "Разметка" is the one without rows.
void draw_annotation_rows();

// The screen columns of a box, after clipping to the samples on screen from
// `view_start`, 2 or 4 pixels a sample; false when none of it is on screen.
struct BoxColumns {
    int x1 = 0, x2 = 0;
    bool cut_left = false, cut_right = false;
};
bool annotation_box_columns(const AnnotationBox& box, uint32_t view_start, int samples_on_screen,
                            int cell_width, BoxColumns& out);

}  // namespace view
