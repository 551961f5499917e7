// kvtool render beside the analyser's own strips: the PNG the built program
// writes, pixel by pixel, against what view::draw_channel puts on the screen
// for the same samples, screen after screen of the capture.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "../view/view_fixture.h"
#include "platform/screenshot.h"
#include "tests/support/temp_dir.h"
#include "view/channel_drawing.h"
#include "view/view_state.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The picture's layout: strip i from row 8 + 48 i, 40 rows high; its trace
// from column 24, two pixels a sample (four zoomed), the high row 4 rows into
// the strip and the low row 32 rows below it, as the analyser's strips of
// four channels (40 rows high: trace_top to trace_bottom).
constexpr int PICTURE_TRACE_X = 24;
constexpr int picture_strip_top(int strip) {
    return 8 + 48 * strip;
}
constexpr int PICTURE_TRACE_INSET = 4;
constexpr int STRIP_ROWS = 40;

class RenderBesideTheAnalyser : public view_test::ViewTest {
  protected:
    // The capture rendered by kvtool with `options`; false when it failed.
    bool render(const Bytes& capture, const std::string& options, platform::IndexedImage& img) {
        const fs::path in = dir_ / "in.bin", out = dir_ / "out.png";
        std::ofstream(in, std::ios::binary)
            .write(reinterpret_cast<const char*>(capture.data()),
                   static_cast<std::streamsize>(capture.size()));
        fs::remove(out);
        const std::string line = std::string(KVTOOL_PROGRAM) + " render --channels 4 " + options +
                                 " '" + in.string() + "' '" + out.string() + "'";
        const int status = std::system(line.c_str());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
        std::string error;
        return platform::png_read_indexed(out.string(), img, error);
    }
    test_support::ScopedTempDir temp_{"kvtool-render"};
    fs::path dir_ = temp_.path();
};

struct RenderCase {
    const char* name;
    Bytes capture;
    uint64_t start;
    uint64_t count;  // 0: all
    bool zoom;
};

// Runs of random length on each channel: long levels and one-sample pulses.
Bytes random_runs(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    Bytes b(n);
    uint8_t level = 0;
    for (size_t i = 0; i < n; ++i) {
        if (random() % 3 == 0) level ^= static_cast<uint8_t>(1u << (random() % 4));
        if (random() % 40 == 0) level = static_cast<uint8_t>(random() & 0x0F);
        b[i] = level;
    }
    return b;
}

Bytes alternating(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = i % 2 ? 0x0A : 0x05;
    return b;
}

// Compares, for each of the four strips and each screen of the analyser over
// the rendered samples, every pixel of the trace (the high row to the low row
// over each sample's cell) with the screen's strip from TRACE_X and
// trace_top; and checks that the picture's strip is black above and below
// its trace.
TEST_F(RenderBesideTheAnalyser, EveryTracePixelIsTheAnalysersOwn) {
    const RenderCase cases[] = {
        {"channel A held high", Bytes(600, 0x01), 0, 0, false},
        {"every channel held high, zoomed", Bytes(300, 0x0F), 0, 0, true},
        {"all low", Bytes(300, 0x00), 0, 0, false},
        {"a change every sample", alternating(520), 0, 0, false},
        {"random runs", random_runs(1500, 3), 0, 0, false},
        {"random runs, zoomed", random_runs(700, 4), 0, 0, true},
        // From sample 301: the level before the first counts, as the
        // analyser's screen from view_start 301 takes sample 300.
        {"from a change", random_runs(1200, 5), 301, 600, false},
        {"from a change, zoomed", random_runs(1200, 6), 77, 400, true},
        {"high, then low from the first sample",
         [] {
             Bytes b(400, 0x0F);
             b[200] = 0;
             return b;
         }(),
         200, 0, false},
    };
    for (const RenderCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string options;
        if (c.start != 0) options += " --start " + std::to_string(c.start);
        if (c.count != 0) options += " --count " + std::to_string(c.count);
        if (c.zoom) options += " --zoom";
        platform::IndexedImage img;
        ASSERT_TRUE(render(c.capture, options, img));
        const size_t end = c.count == 0 ? c.capture.size() : c.start + c.count;
        const int cell = c.zoom ? 4 : 2;
        ASSERT_EQ(img.width, PICTURE_TRACE_X + static_cast<int>(end - c.start) * cell + 8);
        ASSERT_EQ(img.height, 8 + 4 * 48);

        std::fill(buffer.begin(), buffer.end(), 0);
        std::copy(c.capture.begin(), c.capture.end(), buffer.begin());
        core::settings.zoom_x2 = c.zoom;
        const view::StripGeometry g = view::strip_geometry();
        ASSERT_EQ(g.height, STRIP_ROWS);
        const int on_screen = c.zoom ? view::SAMPLES_ZOOM : view::SAMPLES_NORMAL;
        int bad = 0;
        for (size_t start = c.start; start < end && bad < 5; start += on_screen) {
            view::view_state.view_start = static_cast<uint16_t>(start);
            const int columns = static_cast<int>(std::min<size_t>(on_screen, end - start)) * cell;
            const int picture_x = PICTURE_TRACE_X + static_cast<int>(start - c.start) * cell;
            for (int ch = 0; ch < 4; ++ch) {
                view::draw_channel(static_cast<uint8_t>(ch));
                const int screen_y = g.trace_top(ch);
                const int picture_y = picture_strip_top(ch) + PICTURE_TRACE_INSET;
                for (int x = 0; x < columns && bad < 5; ++x) {
                    for (int r = 0; r <= g.height - 8; ++r) {
                        const int want = view_test::px(view::TRACE_X + x, screen_y + r);
                        const int got = img.at(picture_x + x, picture_y + r);
                        if (got == want) continue;
                        ADD_FAILURE() << "screen from " << start << ", channel " << ch
                                      << ": picture (" << picture_x + x << ", " << picture_y + r
                                      << ") is " << got << ", the analyser's (" << view::TRACE_X + x
                                      << ", " << screen_y + r << ") " << want;
                        ++bad;
                        break;
                    }
                    for (int y = picture_strip_top(ch); y < picture_strip_top(ch) + STRIP_ROWS;
                         ++y) {
                        if (y >= picture_y && y <= picture_y + g.height - 8) continue;
                        if (img.at(picture_x + x, y) == 0) continue;
                        ADD_FAILURE() << "picture (" << picture_x + x << ", " << y
                                      << ") outside the trace is not black";
                        ++bad;
                        break;
                    }
                }
            }
        }
    }
}

}  // namespace
