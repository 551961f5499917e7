#pragma once
// What the scripted runs of the menu bar, the command panel and playback
// share: a run of the real program with screenshots taken by the script, the
// screenshots read back, texts looked for glyph by glyph, colours counted, the
// settings file made and read, and exact comparison with goldens.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "core/settings.h"
#include "platform/font.h"
#include "platform/screenshot.h"
#include "platform/text.h"
#include "run_helpers.h"

namespace menus_test {

namespace fs = std::filesystem;
using platform::IndexedImage;
using platform::operator""_cp866;

struct Box {
    int x1, y1, x2, y2;  // inclusive screen pixels
};

// The screen's colours by index.
constexpr uint8_t BLACK = 0;
constexpr uint8_t GREY = 8;
constexpr uint8_t DARK_GREY = 6;
constexpr uint8_t LIGHT_GREY = 7;
constexpr uint8_t YELLOW = 14;
constexpr uint8_t WHITE = 15;

inline IndexedImage load_shot(const fs::path& path) {
    IndexedImage image;
    std::string error;
    EXPECT_TRUE(platform::png_read_indexed(path.string(), image, error)) << path << ": " << error;
    return image;
}

inline uint8_t pixel(const IndexedImage& image, int x, int y) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return 0xFF;
    return image.at(x, y);
}

inline int count_colour(const IndexedImage& image, const Box& box, uint8_t colour) {
    int n = 0;
    for (int y = box.y1; y <= box.y2; ++y)
        for (int x = box.x1; x <= box.x2; ++x) n += pixel(image, x, y) == colour;
    return n;
}

// The pixels of a box, one byte each, for comparing two screens.
inline std::string region(const IndexedImage& image, const Box& box) {
    std::string bytes;
    for (int y = box.y1; y <= box.y2; ++y)
        for (int x = box.x1; x <= box.x2; ++x)
            bytes.push_back(static_cast<char>(pixel(image, x, y)));
    return bytes;
}

// Which pixels of a box are set in some colour other than the background:
// the shape of a text whatever its colour.
inline std::string shape(const IndexedImage& image, const Box& box, uint8_t background) {
    std::string bits;
    for (int y = box.y1; y <= box.y2; ++y)
        for (int x = box.x1; x <= box.x2; ++x)
            bits.push_back(pixel(image, x, y) != background ? '#' : '.');
    return bits;
}

// Does the screen show `text_cp866` in `colour` with its first cell's top-left
// corner at (x, y): in every cell exactly the glyph's pixels in that colour?
inline bool text_at(const IndexedImage& image, int x, int y, const char* text_cp866, uint8_t colour,
                    const platform::BitmapFont& font = platform::FONT_8X14) {
    for (int i = 0; text_cp866[i] != '\0'; ++i) {
        const auto c = static_cast<uint8_t>(text_cp866[i]);
        for (int gy = 0; gy < font.height; ++gy) {
            for (int gx = 0; gx < font.cell_width; ++gx) {
                const bool lit = pixel(image, x + i * font.cell_width + gx, y + gy) == colour;
                if (lit != font.cell_pixel(c, gx, gy)) return false;
            }
        }
    }
    return true;
}

// Does the error box, where it opens, show `text_cp866` (black, 8x14) as
// line `line` (from 0) of a text of `lines` lines, centred in it? The centre
// of a text of an odd width may lie a pixel either side.
inline bool message_line_shows(const IndexedImage& image, int line, int lines,
                               const char* text_cp866) {
    constexpr int CLIENT_X = 172, CLIENT_Y = 132, CENTRE_X = 150, TEXT_Y = 24, PITCH = 14;
    const int width = static_cast<int>(std::strlen(text_cp866)) * 8;
    const int y = CLIENT_Y + TEXT_Y - (lines - 1) * PITCH / 2 + line * PITCH;
    for (int dx = -1; dx <= 1; ++dx) {
        if (text_at(image, CLIENT_X + CENTRE_X - width / 2 + dx, y, text_cp866, BLACK)) return true;
    }
    return false;
}

// The box a text of `chars` cells occupies.
inline Box text_box(int x, int y, int chars,
                    const platform::BitmapFont& font = platform::FONT_8X14) {
    return Box{x, y, x + chars * font.cell_width - 1, y + font.height - 1};
}

// A valid settings file: the defaults with `change` applied.
inline std::string settings_file(const std::function<void(core::SettingsRecord&)>& change = {}) {
    const core::SettingsRecord saved = core::settings;
    core::settings_reset();
    core::settings_set_defaults();
    if (change) change(core::settings);
    core::settings.checksum = core::settings_checksum();
    std::string bytes(reinterpret_cast<const char*>(&core::settings), sizeof core::settings);
    core::settings = saved;
    return bytes;
}

inline core::SettingsRecord read_settings(const fs::path& path) {
    core::SettingsRecord record;
    const std::string bytes = shell_test::read_file(path);
    EXPECT_EQ(bytes.size(), sizeof record) << path;
    std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof record));
    return record;
}

// The analyser in a directory of its own, run headless in virtual time with a
// script; its screenshots go beside the script.
class Session {
  public:
    explicit Session(const std::string& config = shell_test::good_config()) {
        dir_.write_config(config);
    }

    void write_settings(const std::string& bytes) const {
        shell_test::write_file(dir_.file("kalvero.dat"), bytes);
    }
    core::SettingsRecord saved_settings() const { return read_settings(dir_.file("kalvero.dat")); }
    fs::path shot_path(const std::string& name) const { return dir_.io_file(name); }
    // "shot NAME" for a script.
    std::string shot(const std::string& name) const {
        return "shot " + shot_path(name).string() + "\n";
    }
    IndexedImage image(const std::string& name) const { return load_shot(shot_path(name)); }

    // Runs `script` and ends the program with Alt+X; the run must end as Alt+X ends it.
    // What the program printed is given back, for a failure to show.
    shell_test::RunResult run(const std::string& script,
             const std::map<std::string, std::string>& ports = {{"LA_LPT1", "sim:demo"}},
             const std::vector<std::string>& args = {},
             shell_test::RunAs run_as = shell_test::RunAs::self) const {
        const shell_test::RunResult r = dir_.run(ports, script + "key X alt\n", args, run_as);
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("Exit\n"), std::string::npos) << r.out << r.err;
        return r;
    }

    const shell_test::KalveroDir& dir() const { return dir_; }
    // The wall-clock time a run may take before it is killed and fails.
    void set_time_limit(std::chrono::milliseconds limit) { dir_.set_time_limit(limit); }

  private:
    shell_test::KalveroDir dir_;
};

// Compares a screenshot exactly with tests/shell/goldens/NAME. A missing
// golden fails; a mismatch keeps the actual image beside the build's test
// files and names the first pixel that differs. LA_UPDATE_GOLDENS=1 writes the
// golden from the screenshot instead (look at it before committing).
inline void expect_golden(const fs::path& actual, const std::string& name) {
    const fs::path golden = fs::path(LA_SOURCE_DIR) / "tests/shell/goldens" / name;
    if (const char* u = std::getenv("LA_UPDATE_GOLDENS"); u != nullptr && std::string(u) == "1") {
        fs::create_directories(golden.parent_path());
        fs::copy_file(actual, golden, fs::copy_options::overwrite_existing);
        return;
    }
    const fs::path kept = fs::path(LA_BINARY_DIR) / "tests/shell" / ("actual_" + name);
    auto keep_actual = [&] {
        std::error_code ignored;
        fs::create_directories(kept.parent_path(), ignored);
        fs::copy_file(actual, kept, fs::copy_options::overwrite_existing, ignored);
    };
    IndexedImage want;
    std::string error;
    if (!platform::png_read_indexed(golden.string(), want, error)) {
        keep_actual();
        FAIL() << "missing golden " << golden << " (" << error << "); actual image: " << kept
               << "; LA_UPDATE_GOLDENS=1 writes it";
    }
    const IndexedImage got = load_shot(actual);
    if (got.width != want.width || got.height != want.height) {
        keep_actual();
        FAIL() << "size " << got.width << "x" << got.height << ", golden " << want.width << "x"
               << want.height << "; actual image: " << kept;
    }
    for (int y = 0; y < want.height; ++y) {
        for (int x = 0; x < want.width; ++x) {
            if (got.at(x, y) != want.at(x, y)) {
                keep_actual();
                FAIL() << "first different pixel (" << x << "," << y << "): colour "
                       << int(got.at(x, y)) << ", golden " << int(want.at(x, y))
                       << "; actual image: " << kept;
            }
        }
    }
    EXPECT_EQ(got.palette.size(), want.palette.size());
    for (size_t i = 0; i < std::min(got.palette.size(), want.palette.size()); ++i) {
        EXPECT_TRUE(got.palette[i].red == want.palette[i].red &&
                    got.palette[i].green == want.palette[i].green &&
                    got.palette[i].blue == want.palette[i].blue)
            << "palette entry " << i;
    }
}

}  // namespace menus_test
