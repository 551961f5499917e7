// Draws the programs' icon, the logo's first letter over a trace, and writes
// it as palette PNGs of 64, 128 and 256 pixels (kalvero-SIZE.png) into the
// folder given. Run by the build; its pictures are installed.
#include <cstdio>
#include <string>
#include <vector>

#include "kit/graphics.h"
#include "kit/session.h"
#include "platform/screenshot.h"
#include "platform/video.h"
#include "shell/logo.h"

namespace {

constexpr int ICON = 64;  // drawn at this size, then scaled up pixel for pixel
constexpr kit::colour_t BACKGROUND = 1, EDGE = 9, TRACE = 15;

void draw_icon() {
    kit::set_palette(6, 35, 35, 35);  // the logo's shadow grey, as the program sets it
    kit::fill_box(0, 0, ICON - 1, ICON - 1, BACKGROUND);
    kit::fill_box(0, 0, ICON - 1, 1, EDGE);
    kit::fill_box(0, ICON - 2, ICON - 1, ICON - 1, EDGE);
    kit::fill_box(0, 0, 1, ICON - 1, EDGE);
    kit::fill_box(ICON - 2, 0, ICON - 1, ICON - 1, EDGE);
    // A square wave along the foot, as a channel strip draws one: six levels
    // of 9 pixels, an edge between each two.
    constexpr int HIGH = 53, LOW = 58, STEP = 9, FIRST = 5, LAST = ICON - 5;
    int level = LOW;
    for (int x = FIRST; x + STEP <= LAST; x += STEP) {
        kit::fill_box(x, level, x + STEP - 1, level, TRACE);
        if (x + 2 * STEP <= LAST) kit::fill_box(x + STEP - 1, HIGH, x + STEP - 1, LOW, TRACE);
        level = level == LOW ? HIGH : LOW;
    }
    const shell::LogoSize size = shell::logo_picture_size(shell::LogoPicture::initial);
    shell::draw_logo_picture(shell::LogoPicture::initial, (ICON - size.width) / 2 - 2, 2);
}

bool write_icon(const std::string& folder, int size) {
    const int scale = size / ICON;
    std::vector<uint8_t> pixels(static_cast<size_t>(size) * size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            pixels[static_cast<size_t>(y) * size + x] =
                platform::video.pixels[static_cast<size_t>(y / scale) * platform::SCREEN_WIDTH +
                                       x / scale];
        }
    }
    std::string error;
    const std::string path = folder + "/kalvero-" + std::to_string(size) + ".png";
    if (platform::png_write_indexed(path, size, size, pixels.data(), platform::video.dac, error))
        return true;
    std::fprintf(stderr, "kalvero_icon: %s: %s\n", path.c_str(), error.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: kalvero_icon FOLDER\n", stderr);
        return 2;
    }
    if (kit::graphics_start("VGA640x480x16") != kit::StartResult::ok) {
        std::fputs("kalvero_icon: the screen would not start\n", stderr);
        return 1;
    }
    kit::set_viewport(0, 0, 639, 479, true);
    draw_icon();
    for (const int size : {64, 128, 256}) {
        if (!write_icon(argv[1], size)) return 1;
    }
    return 0;
}
