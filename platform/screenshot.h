#pragma once
// Screenshots as indexed PNG files: one pixel per screen pixel, the pixel value
// is the colour index and the palette is the DAC at that moment. Tests read
// them back with png_read_indexed and compare colour indices exactly.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/video.h"

namespace platform {

struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;    // row-major colour indices
    std::vector<DacEntry> palette;  // 8-bit components as stored in the file
    uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The 6-bit DAC component as an 8-bit palette component (63 -> 255).
constexpr uint8_t dac_to_8bit(uint8_t six_bit) {
    return static_cast<uint8_t>((six_bit << 2) | (six_bit >> 4));
}

// Writes the current screen (video.width x video.height). False with a reason.
bool screenshot_write(const std::string& path, std::string& error);
// Writes any indexed image with a 16-entry 6-bit palette.
bool png_write_indexed(const std::string& path, int width, int height, const uint8_t* pixels,
                       const std::array<DacEntry, 16>& dac, std::string& error);
// The same into an open stream (left open, flushed): for a writer that chose
// where the picture goes. False with a reason.
bool png_write_indexed(std::FILE* file, int width, int height, const uint8_t* pixels,
                       const std::array<DacEntry, 16>& dac, std::string& error);
// Reads an 8-bit (or lower depth) palette PNG. False with a reason.
bool png_read_indexed(const std::string& path, IndexedImage& image, std::string& error);

}  // namespace platform
