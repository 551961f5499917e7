/*
 * Draws the kit's lines, boxes and small pictures on the platform's pixel screen. A primitive adds
 * the viewport's origin to its coordinates, takes the current clip rectangle and ends in plot for
 * single pixels or span for horizontal runs, which drop what lies outside. Viewport, clipping,
 * limit and write mode live in the shared graphics_state, so a change affects all later drawing.
 * The two screen copies stand apart: they take screen coordinates and ignore viewport and write
 * mode.
 */
#include "kit/graphics.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "kit/detail.h"

namespace kit {

GraphicsState graphics_state;

void graphics_reset() {
    graphics_state = GraphicsState{};
}

// Intersects the limit, the screen and, with clipping on, the viewport. A limit of columns 0 to
// 149 and a viewport of 100 to 200 give 100 to 149. Rectangles that do not meet give x1 > x2 or y1
// > y2, and then nothing is drawn.
Rect detail::current_clip() {
    const Rect& l = graphics_state.limit;
    Rect r{std::max(0, l.x1), std::max(0, l.y1), std::min(platform::video.width - 1, l.x2),
           std::min(platform::video.height - 1, l.y2)};
    if (graphics_state.clip) {
        const Rect& v = graphics_state.viewport;
        r.x1 = std::max(r.x1, v.x1);
        r.y1 = std::max(r.y1, v.y1);
        r.x2 = std::min(r.x2, v.x2);
        r.y2 = std::min(r.y2, v.y2);
    }
    return r;
}

namespace {

Rect clip_rect() {
    return detail::current_clip();
}

void plot(int sx, int sy, colour_t c, const Rect& clip) {
    if (!clip.contains(sx, sy)) return;
    platform::put_pixel(sx, sy, c);
}

// Horizontal run in screen pixels, clipped.
void span(int x1, int x2, int sy, colour_t c, const Rect& clip) {
    if (sy < clip.y1 || sy > clip.y2) return;
    // The ends are ordered before they are clipped: 700 to 10 becomes 10 to 700 and then, on a
    // 640-pixel screen, 10 to 639.
    if (x1 > x2) std::swap(x1, x2);
    x1 = std::max(x1, clip.x1);
    x2 = std::min(x2, clip.x2);
    if (x1 > x2) return;
    platform::hline(x1, x2, sy, c);
}

struct PictureBits {
    int width;
    int height;
    uint16_t rows[8];  // MSB-first in the low `width` bits: bit (width-1-x) is column x
};

// Rows beyond a picture's height are padding that draw_picture does not reach. In a 7-wide picture
// 0b0001000 sets bit 3, which is column 3, the middle.
constexpr PictureBits picture_bits(Picture p) {
    switch (p) {
        case Picture::close_cross:
            return {9,
                    7,
                    {0b110000011, 0b011000110, 0b001101100, 0b000111000, 0b001101100, 0b011000110,
                     0b110000011, 0}};
        case Picture::arrow_up:
            return {7, 4, {0b0001000, 0b0011100, 0b0111110, 0b1111111, 0, 0, 0, 0}};
        case Picture::arrow_down:
            return {7, 4, {0b1111111, 0b0111110, 0b0011100, 0b0001000, 0, 0, 0, 0}};
        case Picture::arrow_left:
        case Picture::triangle_left:
            return {4, 7, {0b0001, 0b0011, 0b0111, 0b1111, 0b0111, 0b0011, 0b0001, 0}};
        case Picture::arrow_right:
        case Picture::triangle_right:
            return {4, 7, {0b1000, 0b1100, 0b1110, 0b1111, 0b1110, 0b1100, 0b1000, 0}};
        case Picture::bar:
            return {1, 8, {1, 1, 1, 1, 1, 1, 1, 1}};
        case Picture::check_mark:
            return {7, 7, {0b0000001, 0b0000011, 0b1000110, 0b1101100, 0b0111000, 0b0010000, 0, 0}};
    }
    return {0, 0, {}};
}

}  // namespace

// The started flag makes a second call do nothing. The mouse callback is removed before the mode
// changes, so it is not left installed in text mode.
void graphics_end() {
    if (!graphics_state.started) return;
    platform::mouse_set_callback(0, nullptr);
    platform::video_set_mode(platform::VideoMode::text);
    graphics_state.started = false;
}

void set_palette(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    platform::dac_set(index, platform::DacEntry{red, green, blue});
}

// The corners are put in order but not limited to the screen; current_clip does that at each
// drawing. With `clip` off, the origin still shifts all coordinates.
void set_viewport(int x1, int y1, int x2, int y2, bool clip) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    graphics_state.viewport = Rect{x1, y1, x2, y2};
    graphics_state.clip = clip;
}

// Keeps the kit's copy and the platform's in step; write_mode reads only the kit's copy.
void set_write_mode(platform::WriteMode mode) {
    graphics_state.write_mode = mode;
    platform::set_write_mode(mode);
}

platform::WriteMode write_mode() {
    return graphics_state.write_mode;
}

void draw_pixel(int x, int y, colour_t colour) {
    const Rect& v = graphics_state.viewport;
    plot(v.x1 + x, v.y1 + y, colour, clip_rect());
}

void draw_line(int x1, int y1, int x2, int y2, colour_t colour) {
    const Rect& v = graphics_state.viewport;
    Rect clip = clip_rect();
    x1 += v.x1, x2 += v.x1, y1 += v.y1, y2 += v.y1;
    if (y1 == y2) {
        span(x1, x2, y1, colour, clip);
        return;
    }
    // Bresenham; each pixel once, so XOR lines erase themselves when drawn again.
    int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
    int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        plot(x1, y1, colour, clip);
        if (x1 == x2 && y1 == y2) break;
        // Both tests use the same e2, so one step can move in x and y together. From (0,0) to
        // (2,1), err starts at 1 and the pixels are (0,0), (1,1) and (2,1).
        int e2 = 2 * err;
        if (e2 >= dy) err += dy, x1 += sx;
        if (e2 <= dx) err += dx, y1 += sy;
    }
}

// The sides leave out the corner rows and flat boxes return early, so no pixel is drawn twice and
// XOR outlines can be erased by drawing them again. (0,0)-(4,3) takes 5 + 5 + 2 + 2 = 14 pixels.
void draw_box(int x1, int y1, int x2, int y2, colour_t colour) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    draw_line(x1, y1, x2, y1, colour);
    if (y2 == y1) return;
    draw_line(x1, y2, x2, y2, colour);
    if (y2 - y1 < 2) return;
    draw_line(x1, y1 + 1, x1, y2 - 1, colour);
    if (x2 != x1) draw_line(x2, y1 + 1, x2, y2 - 1, colour);
}

void fill_box(int x1, int y1, int x2, int y2, colour_t colour) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    const Rect& v = graphics_state.viewport;
    Rect clip = clip_rect();
    for (int y = y1; y <= y2; ++y) span(v.x1 + x1, v.x1 + x2, v.y1 + y, colour, clip);
}

// Draws one ring per pixel of width, each a pixel further in, and stops when the rectangle is used
// up.
void draw_3d_box(int x1, int y1, int x2, int y2, colour_t top_left, colour_t bottom_right,
                 int width) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    for (int i = 0; i < width; ++i) {
        int a = x1 + i, b = y1 + i, c = x2 - i, d = y2 - i;
        if (a > c || b > d) break;
        // Bottom and right first, so the light edges own the two corners they share.
        draw_line(a, d, c, d, bottom_right);
        draw_line(c, b, c, d, bottom_right);
        // The light lines end one pixel short, so the top right and bottom left corners keep the
        // `bottom_right` colour.
        draw_line(a, b, c - 1, b, top_left);
        draw_line(a, b, a, d - 1, top_left);
    }
}

// The corners have to be in order before the outline is moved 2 pixels outwards. Callers need that
// much room around the well.
void draw_sunken_well(int x1, int y1, int x2, int y2, colour_t fill) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    draw_3d_box(x1 - 2, y1 - 2, x2 + 2, y2 + 2, 8, 15, 2);
    fill_box(x1, y1, x2, y2, fill);
}

// Dots are counted from the top left corner. (0,0)-(6,4) gets columns 0, 2, 4 and 6 in rows 0 and
// 4, and row 2 on both sides. The sides leave out the first and last rows, and the checks for flat
// boxes keep a dot from being drawn twice, which under XOR would erase it.
void draw_dotted_box(int x1, int y1, int x2, int y2, colour_t colour) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    for (int x = x1; x <= x2; x += 2) {
        draw_pixel(x, y1, colour);
        if (y2 != y1) draw_pixel(x, y2, colour);
    }
    for (int y = y1 + 2; y < y2; y += 2) {
        draw_pixel(x1, y, colour);
        if (x2 != x1) draw_pixel(x2, y, colour);
    }
}

PictureSize picture_size(Picture picture) {
    PictureBits b = picture_bits(picture);
    return PictureSize{b.width, b.height};
}

// Clear bits are skipped, so the background shows through.
void draw_picture(int x, int y, Picture picture, colour_t colour) {
    PictureBits b = picture_bits(picture);
    for (int r = 0; r < b.height; ++r) {
        for (int c = 0; c < b.width; ++c) {
            if (b.rows[r] & (1u << (b.width - 1 - c))) draw_pixel(x + c, y + r, colour);
        }
    }
}

// Stores the rows one after another without gaps, in the layout that restore_screen and the
// frames' saved screens rely on.
void save_screen(const Rect& r, uint8_t* out) {
    int w = rect_width(r);
    for (int y = r.y1; y <= r.y2; ++y) {
        for (int x = r.x1; x <= r.x2; ++x) {
            out[(y - r.y1) * w + (x - r.x1)] = platform::get_pixel(x, y);
        }
    }
}

// Copies bytes straight to the screen, so the picture returns unchanged even in XOR mode. Parts
// off the screen are skipped but still counted in `in`: with r.x1 = -3, copying starts at byte 3
// of each row.
void restore_screen(const Rect& r, const uint8_t* in) {
    int w = rect_width(r);
    for (int y = r.y1; y <= r.y2; ++y) {
        if (y < 0 || y >= platform::video.height) continue;
        int xa = std::max(r.x1, 0), xb = std::min(r.x2, platform::video.width - 1);
        if (xa > xb) continue;
        std::memcpy(&platform::video.pixels[y * platform::SCREEN_WIDTH + xa],
                    in + (y - r.y1) * w + (xa - r.x1), static_cast<size_t>(xb - xa + 1));
    }
    platform::video_touch();
}

}  // namespace kit
