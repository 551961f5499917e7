// The gallery run as a program, headless under scripts: what a user sees,
// compared with goldens pixel for pixel. LA_UPDATE_GOLDENS=1 writes the
// goldens from this run instead (look at them before committing).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/font.h"
#include "platform/keyboard.h"
#include "platform/screenshot.h"
#include "tests/support/run_program.h"

namespace {

using test_support::run_program;
using test_support::RunResult;

class KitGalleryRun : public ::testing::Test {
  protected:
    test_support::ScopedTempDir temp{"kit-gallery"};
    std::string dir = temp.str();
    void SetUp() override {
        // A fixed little tree for the file selector, reached as "files" so
        // the screen does not depend on where the run takes place.
        std::filesystem::create_directories(dir + "/files/sub1");
        std::filesystem::create_directory(dir + "/files/sub2");
        for (const char* f : {"a.bin", "b.txt", "run1.bin"}) {
            test_support::write_file(dir + "/files/" + f, "");
        }
    }
    RunResult run(const std::string& script) {
        return run_program(dir, KIT_GALLERY, {"files"}, {}, script);
    }
    platform::IndexedImage shot(const std::string& name) {
        platform::IndexedImage img;
        std::string error;
        EXPECT_TRUE(platform::png_read_indexed(dir + "/" + name, img, error)) << error;
        return img;
    }
    // Exact comparison with goldens/NAME; a mismatch leaves the actual image
    // in the run's folder and names the first bad pixel.
    void expect_golden(const std::string& name) {
        std::string golden = std::string(KIT_GOLDENS) + "/" + name;
        if (const char* u = std::getenv("LA_UPDATE_GOLDENS");
            u != nullptr && std::string(u) == "1") {
            std::filesystem::copy_file(dir + "/" + name, golden,
                                       std::filesystem::copy_options::overwrite_existing);
            return;
        }
        platform::IndexedImage want, got = shot(name);
        std::string error;
        ASSERT_TRUE(platform::png_read_indexed(golden, want, error))
            << "missing golden " << golden << " (" << error << "); actual image: " << dir << "/"
            << name;
        ASSERT_EQ(got.width, want.width);
        ASSERT_EQ(got.height, want.height);
        for (int y = 0; y < want.height; ++y) {
            for (int x = 0; x < want.width; ++x) {
                ASSERT_EQ(got.at(x, y), want.at(x, y))
                    << name << ": first bad pixel (" << x << "," << y << "); actual image: " << dir
                    << "/" << name;
            }
        }
        ASSERT_EQ(got.palette.size(), want.palette.size());
        for (size_t i = 0; i < want.palette.size(); ++i) {
            EXPECT_EQ(got.palette[i].red, want.palette[i].red) << name << " palette " << i;
        }
    }
};

TEST_F(KitGalleryRun, ScreensMatchTheirGoldens) {
    RunResult r =
        run("shot main.png\n"
            "click 90 8\n"   // " Файл "
            "move 100 57\n"  // over "Открыть"
            "shot menu.png\n"
            "click 100 57\n"
            "shot selector.png\n"
            "key Esc\n"
            "click 300 8\n"  // " Декодер ": the message box
            "shot message.png\n"
            "key Enter\n"
            "click 629 9\n"  // the bar's close button: the question box
            "shot confirm.png\n"
            "key Tab\n"
            "key Enter\n"  // "Нет"
            "end\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    for (const char* name :
         {"main.png", "menu.png", "selector.png", "message.png", "confirm.png"}) {
        SCOPED_TRACE(name);
        expect_golden(name);
    }
}

TEST_F(KitGalleryRun, BoxesPutTheScreenBackPixelForPixel) {
    RunResult r =
        run("shot before.png\n"
            "click 300 8\n"
            "move 300 120\n"  // drag the message box by its title bar
            "down\n"
            "move 200 300\n"
            "up\n"
            "key Enter\n"
            "click 90 8\n"
            "click 100 57\n"  // the file selector
            "key Esc\n"
            "click 60 8\n"
            "click 60 28\n"  // about
            "key Esc\n"
            "shot after.png\n"
            "end\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    platform::IndexedImage before = shot("before.png"), after = shot("after.png");
    ASSERT_EQ(before.pixels.size(), after.pixels.size());
    for (size_t i = 0; i < before.pixels.size(); ++i) {
        ASSERT_EQ(before.pixels[i], after.pixels[i]) << "at (" << i % 640 << "," << i / 640 << ")";
    }
}

TEST_F(KitGalleryRun, AltXEndsFromANestedLoopWithExit) {
    RunResult r = run("click 629 9\nkey X alt\nkey Enter\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "Exit\n");
}

TEST_F(KitGalleryRun, AnsweringYesEndsWithBye) {
    RunResult r = run("click 90 8\nclick 100 130\nkey Enter\n");  // " Файл " "Выход", "Да"
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "Bye ...\n");
}

TEST_F(KitGalleryRun, HeldKeysRepeatIntoTheSlider) {
    RunResult r = run("hold KPPlus 1500\nshot plus.png\nend\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The press and every typematic repeat due within the hold step time/div
    // up by one from 5; the panel shows it at column 41, row 2, in grey.
    int strokes = 1;
    while (platform::typematic_repeat_time_ns(0, strokes) <= 1500000000ull) ++strokes;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04d", 5 + strokes);
    platform::IndexedImage img = shot("plus.png");
    const platform::BitmapFont& f = platform::FONT_8X14;
    for (int i = 0; i < 4; ++i) {
        for (int y = 0; y < 14; ++y) {
            for (int x = 0; x < 8; ++x) {
                int sx = 3 + (41 + i) * 8 + x, sy = 325 + 14 + y;
                bool on = f.cell_pixel(static_cast<uint8_t>(digits[i]), x, y);
                ASSERT_EQ(img.at(sx, sy), on ? 8 : 7) << "digit " << i << " of " << digits;
            }
        }
    }
}

}  // namespace
