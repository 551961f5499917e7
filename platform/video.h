#pragma once
// The VGA card as the programs see it: a frame buffer of colour indices, the
// 16-entry DAC palette and the write mode. The presenters read the same state.
#include <array>
#include <atomic>
#include <cstdint>

namespace platform {

using colour_t = uint8_t;

enum class VideoMode : uint8_t {
    text,            // the console: nothing is presented, output goes to stdout
    vga_640x480x16,  // 16 colours
    cga_640x200x2,   // BIOS mode 6: two colours, 80x25 cells of 8x8
};

enum class WriteMode : uint8_t { replace, xor_ };

constexpr int SCREEN_WIDTH = 640;
constexpr int MAX_SCREEN_HEIGHT = 480;

// One DAC register: 6-bit components (0..63).
struct DacEntry {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

// The standard EGA/VGA colours the DAC holds after a mode set.
extern const std::array<DacEntry, 16> DEFAULT_DAC;

struct VideoState {
    std::atomic<VideoMode> mode{VideoMode::text};
    int width = SCREEN_WIDTH;
    int height = MAX_SCREEN_HEIGHT;
    WriteMode write_mode = WriteMode::replace;
    std::array<DacEntry, 16> dac{};
    // Row-major colour indices, width*height of them in use.
    std::array<colour_t, SCREEN_WIDTH * MAX_SCREEN_HEIGHT> pixels{};
    // Bumped by every drawing call, so a presenter can skip unchanged frames.
    std::atomic<uint32_t> generation{0};
};
extern VideoState video;

// Sets a mode: clears the screen, loads the default DAC, replace mode.
void video_set_mode(VideoMode mode);
inline VideoMode video_mode() { return video.mode.load(std::memory_order_acquire); }
// The rows a mode shows. The presenter, on another thread than the program,
// asks the mode (an atomic) rather than reading video.height under it.
inline int video_mode_height(VideoMode mode) {
    return mode == VideoMode::cga_640x200x2 ? 200 : MAX_SCREEN_HEIGHT;
}
inline void video_touch() { video.generation.fetch_add(1, std::memory_order_relaxed); }

void set_write_mode(WriteMode mode);
void dac_set(uint8_t index, DacEntry entry);
DacEntry dac_get(uint8_t index);

// Pixel access, clipped to the screen; put_pixel honours the write mode.
inline bool on_screen(int x, int y) {
    return x >= 0 && y >= 0 && x < video.width && y < video.height;
}
inline colour_t get_pixel(int x, int y) {
    return on_screen(x, y) ? video.pixels[y * SCREEN_WIDTH + x] : 0;
}
inline void put_pixel(int x, int y, colour_t c) {
    if (!on_screen(x, y)) return;
    colour_t& p = video.pixels[y * SCREEN_WIDTH + x];
    p = video.write_mode == WriteMode::xor_ ? static_cast<colour_t>((p ^ c) & 0x0F)
                                            : static_cast<colour_t>(c & 0x0F);
}
// A horizontal run x1..x2 (inclusive) of one colour, honouring the write mode.
void hline(int x1, int x2, int y, colour_t c);

// The trace primitives: whole rows of one-bit pixels and a downward copy.
// write_pixel_row: 8*byte_count pixels from (x, y), x a multiple of 8; a set
// bit (MSB = leftmost) becomes 15, a clear bit 0.
void write_pixel_row(int x, int y, int byte_count, const uint8_t* bits);
// copy_row_down: copies row y into rows y+1 .. y+rows over `width` pixels.
void copy_row_down(int x, int y, int width, int rows);
// Waits for the start and then the end of the next vertical retrace.
void wait_retrace();  // implemented by the machine (display/)

}  // namespace platform
