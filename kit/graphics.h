#pragma once
// Palette, viewport, write mode and the drawing primitives of the kit: lines, boxes, filled boxes,
// 3-D outlines and the small pictures of the programs (close cross, arrows, triangles).
//
// Coordinates given to the primitives are relative to the current viewport's
// top-left corner; with clipping on, nothing is drawn outside the viewport.
// Everything is clipped to the screen.
#include <cstdint>

#include "kit/types.h"

namespace kit {

struct GraphicsState {
    bool started = false;
    Rect viewport{0, 0, 639, 479};
    bool clip = true;
    Rect limit{0, 0, 639, 479};  // the kit's own extra clipping while it draws a frame
    platform::WriteMode write_mode = platform::WriteMode::replace;
};
extern GraphicsState graphics_state;
void graphics_reset();  // back to the state before graphics_start (tests)

// Leaves graphics: text mode again, the kit's mouse callback gone (exit texts
// are printed by kit_exit). Starting graphics starts the whole kit, so
// graphics_start is the session's (session.h).
void graphics_end();

// Palette: 6-bit DAC components (0..63).
void set_palette(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);

// Viewport in screen pixels; `clip` keeps drawing inside it.
void set_viewport(int x1, int y1, int x2, int y2, bool clip);
inline Rect viewport() {
    return graphics_state.viewport;
}

// Replace or XOR for every later primitive and text.
void set_write_mode(platform::WriteMode mode);
platform::WriteMode write_mode();

// Primitives (viewport-relative, inclusive corners, any corner order).
void draw_pixel(int x, int y, colour_t colour);
void draw_line(int x1, int y1, int x2, int y2, colour_t colour);
void draw_box(int x1, int y1, int x2, int y2, colour_t colour);  // outline
void fill_box(int x1, int y1, int x2, int y2, colour_t colour);
// A 3-D outline `width` pixels thick along the inside of the rectangle: top and
// left edges in `top_left`, bottom and right edges in `bottom_right`.
void draw_3d_box(int x1, int y1, int x2, int y2, colour_t top_left, colour_t bottom_right,
                 int width = 1);
// A sunken well: the rectangle filled with `fill` and a 3-D outline 2 pixels
// wide just outside it, dark grey (8) on top and left, white (15) bottom and right.
void draw_sunken_well(int x1, int y1, int x2, int y2, colour_t fill);
// A dotted rectangle outline (every other pixel), the focus mark of buttons.
void draw_dotted_box(int x1, int y1, int x2, int y2, colour_t colour);

// The small pictures. Each is drawn with its top-left corner at (x, y) in one colour.
enum class Picture : uint8_t {
    close_cross,     // 9x7, the close button's cross
    arrow_up,        // 7x4 solid triangle pointing up
    arrow_down,      // 7x4 solid triangle pointing down
    arrow_left,      // 4x7 solid triangle pointing left (slider arrows)
    arrow_right,     // 4x7
    triangle_left,   // 4x7: rows 1,2,3,4,3,2,1 pixels wide, growing leftward from the right edge
    triangle_right,  // 4x7: the mirror image
    bar,             // 1x8 vertical bar
    check_mark,      // 7x7 tick of toggle and radio menu entries
};
struct PictureSize {
    int width = 0;
    int height = 0;
};
PictureSize picture_size(Picture picture);
void draw_picture(int x, int y, Picture picture, colour_t colour);

// Screen copies for save-under and window moves (screen pixels, unclipped
// rectangles are clipped to the screen; `out` holds width*height bytes).
void save_screen(const Rect& r, uint8_t* out);
void restore_screen(const Rect& r, const uint8_t* in);

}  // namespace kit
