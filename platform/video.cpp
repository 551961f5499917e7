/*
 * Draws into one shared frame of colour indices, one byte a pixel, and keeps the palette that
 * gives those indices their colours. A mode set comes first, since it fixes the height that later
 * calls clip against. Drawing calls clip, write straight into the frame and then bump the
 * generation counter; a call clipped away entirely returns before the bump. Of the calls here,
 * only hline follows the write mode, while the row calls overwrite.
 */
#include "platform/video.h"

#include <algorithm>
#include <cstring>

#include "platform/startup_report.h"

namespace platform {

// 6-bit versions of the 16 CGA/EGA colours: 0 and 42 for the primaries, 21
// and 63 for the bright half, brown as dark yellow with half green.
const std::array<DacEntry, 16> DEFAULT_DAC = {{
    {0, 0, 0},
    {0, 0, 42},
    {0, 42, 0},
    {0, 42, 42},
    {42, 0, 0},
    {42, 0, 42},
    {42, 21, 0},
    {42, 42, 42},
    {21, 21, 21},
    {21, 21, 63},
    {21, 63, 21},
    {21, 63, 63},
    {63, 21, 21},
    {63, 21, 63},
    {63, 63, 21},
    {63, 63, 63},
}};

VideoState video;

void video_set_mode(VideoMode mode) {
    video.height = video_mode_height(mode);
    video.width = SCREEN_WIDTH;
    video.write_mode = WriteMode::replace;
    video.dac = DEFAULT_DAC;
    if (mode == VideoMode::cga_640x200x2) {
        // Mode 6 shows pixel value 1 as white.
        video.dac[1] = DacEntry{63, 63, 63};
    }
    video.pixels.fill(0);
    // Stored last with release order, so a thread that reads the new mode through video_mode()
    // also sees the palette and cleared pixels written above.
    video.mode.store(mode, std::memory_order_release);
    video_touch();
    // From here the program shows its own messages.
    if (mode != VideoMode::text) startup_report_screen_opened();
}

void set_write_mode(WriteMode mode) {
    video.write_mode = mode;
}

void dac_set(uint8_t index, DacEntry entry) {
    if (index >= video.dac.size()) return;
    // The mask wraps rather than clamps: a component of 64 becomes 0.
    video.dac[index] =
        DacEntry{static_cast<uint8_t>(entry.red & 63), static_cast<uint8_t>(entry.green & 63),
                 static_cast<uint8_t>(entry.blue & 63)};
    video_touch();
}

DacEntry dac_get(uint8_t index) {
    return index < video.dac.size() ? video.dac[index] : DacEntry{};
}

void hline(int x1, int x2, int y, colour_t c) {
    if (y < 0 || y >= video.height) return;
    if (x1 > x2) std::swap(x1, x2);
    x1 = std::max(x1, 0);
    x2 = std::min(x2, video.width - 1);
    // Clipping can leave nothing: 650..700 becomes 650..639, and the length below would be
    // negative.
    if (x1 > x2) return;
    colour_t* row = &video.pixels[y * SCREEN_WIDTH];
    if (video.write_mode == WriteMode::replace) {
        std::memset(row + x1, c & 0x0F, static_cast<size_t>(x2 - x1 + 1));
    } else {
        // The same run drawn twice restores the row: 15 ^ 5 is 10, and 10 ^ 5 is 15.
        for (int x = x1; x <= x2; ++x) row[x] = static_cast<colour_t>((row[x] ^ c) & 0x0F);
    }
    video_touch();
}

namespace {

// The eight pixels of each byte of a pixel row, most significant bit first:
// a row of the traces is 64 table copies rather than 512 bit tests.
struct ByteExpansion {
    std::array<std::array<colour_t, 8>, 256> pixels{};
    constexpr ByteExpansion() {
        // Byte 0xA0 expands to 15, 0, 15 and five zeros.
        for (int byte = 0; byte < 256; ++byte)
            for (int i = 0; i < 8; ++i)
                pixels[static_cast<size_t>(byte)][static_cast<size_t>(i)] =
                    (byte & (0x80 >> i)) ? 15 : 0;
    }
};
constexpr ByteExpansion BYTE_PIXELS{};

}  // namespace

void write_pixel_row(int x, int y, int byte_count, const uint8_t* bits) {
    if (y < 0 || y >= video.height || byte_count <= 0) return;
    colour_t* row = &video.pixels[y * SCREEN_WIDTH];
    if (x >= 0 && x + byte_count * 8 <= video.width) {
        colour_t* out = row + x;
        for (int b = 0; b < byte_count; ++b, out += 8)
            std::memcpy(out, BYTE_PIXELS.pixels[bits[b]].data(), 8);
        video_touch();
        return;
    }
    // Partly off-screen rows go pixel by pixel: with x = -4 the first four bits are dropped and
    // the fifth lands in column 0.
    for (int b = 0; b < byte_count; ++b) {
        uint8_t byte = bits[b];
        for (int i = 0; i < 8; ++i) {
            int px = x + b * 8 + i;
            if (px < 0 || px >= video.width) continue;
            row[px] = (byte & (0x80 >> i)) ? 15 : 0;
        }
    }
    video_touch();
}

void copy_row_down(int x, int y, int width, int rows) {
    if (y < 0 || y >= video.height || width <= 0) return;
    int x1 = std::max(x, 0);
    int x2 = std::min(x + width, video.width);
    if (x1 >= x2) return;
    const colour_t* src = &video.pixels[y * SCREEN_WIDTH + x1];
    // With y = 470 and rows = 20 this stops at 479, so nine rows are written.
    int last = std::min(y + rows, video.height - 1);
    for (int r = y + 1; r <= last; ++r)
        std::memcpy(&video.pixels[r * SCREEN_WIDTH + x1], src, static_cast<size_t>(x2 - x1));
    video_touch();
}

}  // namespace platform
