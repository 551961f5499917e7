/*
 * Saves and loads palette PNG files through libpng. A screenshot goes from the screen buffer to a
 * tightly packed copy, then to the path overload of the writer, which opens a temporary file, lets
 * the stream overload encode into it and renames it over the target. The reader goes the other
 * way, to one byte per pixel and a palette of 8-bit components. libpng reports its errors by a
 * jump to the latest setjmp, so both directions set one up before their first I/O call and free
 * the libpng structs on each way out.
 */
#include "platform/screenshot.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/printable_text.h"

namespace platform {

namespace {

struct FileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;

// libpng requires that an error handler does not return. This one jumps to the setjmp in
// png_write_indexed, which turns the failure into a false result.
[[noreturn]] void quiet_png_error(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void quiet_png_warning(png_structp, png_const_charp) {}

}  // namespace

bool png_write_indexed(std::FILE* file, int width, int height, const uint8_t* pixels,
                       const std::array<DacEntry, 16>& dac, std::string& error) {
    // libpng's own messages stay out of standard error: the caller says what failed.
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_png_error, quiet_png_warning);
    // Info is made only when the first struct exists; the destroy call below accepts null for
    // either, so one branch serves both failures.
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        error = "out of memory for the PNG writer";
        return false;
    }
    // Made before setjmp, so that an error jump does not pass over its construction and the early
    // return still frees it.
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    // setjmp gives 0 when first called; a later libpng error comes back here with 1, from
    // whichever call below failed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "write error";
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (int i = 0; i < 16; ++i) {
        // The DAC holds 6-bit components and PNG wants 8-bit ones: 32 becomes 128 | 2 = 130.
        palette[i].red = dac_to_8bit(dac[i].red);
        palette[i].green = dac_to_8bit(dac[i].green);
        palette[i].blue = dac_to_8bit(dac[i].blue);
    }
    png_set_PLTE(png, info, palette, 16);
    // libpng takes an array of row pointers. They point into the caller's pixels, which must
    // therefore stay alive until png_write_png returns; the cast only satisfies its non-const
    // type.
    for (int y = 0; y < height; ++y)
        rows[y] = const_cast<png_bytep>(pixels + static_cast<size_t>(y) * width);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    // The last bytes may still sit in the stdio buffer, so a full disk may show only at this
    // flush. The stream stays open for its owner.
    if (std::fflush(file) != 0 || std::ferror(file)) {
        error = "write error";
        return false;
    }
    return true;
}

bool png_write_indexed(const std::string& path, int width, int height, const uint8_t* pixels,
                       const std::array<DacEntry, 16>& dac, std::string& error) {
    // Written beside the target and renamed over it, so a reader never sees
    // half a picture.
    const std::string temp = path + ".part";
    File file(std::fopen(temp.c_str(), "wb"));
    if (!file) {
        error = "cannot create " + printable_text(temp) + ": " + std::strerror(errno);
        return false;
    }
    if (!png_write_indexed(file.get(), width, height, pixels, dac, error)) {
        // Closed before it is removed. The encoder's own reason is then replaced by one that names
        // the target.
        file.reset();
        std::remove(temp.c_str());
        error = "cannot write " + printable_text(path);
        return false;
    }
    // Closed before the rename, so the complete file is what appears under the final name.
    file.reset();
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        // The message is built before the remove below, which could change errno.
        error = "cannot rename " + printable_text(temp) + " to " + printable_text(path) + ": " +
                std::strerror(errno);
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

bool screenshot_write(const std::string& path, std::string& error) {
    const int width = video.width;
    const int height = video.height;
    // Rows in video.pixels are SCREEN_WIDTH apart even when the mode is narrower, while the writer
    // expects them width apart, so each row is copied to close the gap.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        std::memcpy(&pixels[static_cast<size_t>(y) * width], &video.pixels[y * SCREEN_WIDTH],
                    static_cast<size_t>(width));
    return png_write_indexed(path, width, height, pixels.data(), video.dac, error);
}

bool png_read_indexed(const std::string& path, IndexedImage& image, std::string& error) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = "cannot open " + printable_text(path) + ": " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = "out of memory for the PNG reader";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = printable_text(path) + " is not a readable PNG";
        return false;
    }
    png_init_io(png, file.get());
    png_read_info(png, info);
    // Other colour types hold no indices to return. image is still untouched here; the later steps
    // overwrite it.
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = printable_text(path) + " is not a palette image";
        return false;
    }
    // Unpacks depths of 1, 2 and 4 bits to one index per byte without scaling: the 4-bit pair 0x3A
    // becomes 3 and 10. It must come before png_read_update_info, which puts the transform into
    // effect for the rows.
    if (png_get_bit_depth(png, info) < 8) png_set_packing(png);
    png_read_update_info(png, info);
    image.width = static_cast<int>(png_get_image_width(png, info));
    image.height = static_cast<int>(png_get_image_height(png, info));
    image.pixels.assign(static_cast<size_t>(image.width) * image.height, 0);
    std::vector<png_bytep> rows(static_cast<size_t>(image.height));
    for (int y = 0; y < image.height; ++y)
        rows[y] = image.pixels.data() + static_cast<size_t>(y) * image.width;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_colorp palette = nullptr;
    int count = 0;
    // Cleared first, as the caller may pass an image that was used before.
    image.palette.clear();
    if (png_get_PLTE(png, info, &palette, &count) != 0) {
        // The entries are copied because libpng owns the palette and frees it with the info struct
        // below. They keep the file's 8-bit values and are not turned back into 6-bit ones.
        for (int i = 0; i < count; ++i)
            image.palette.push_back(DacEntry{palette[i].red, palette[i].green, palette[i].blue});
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace platform
