// The boxes in the running analyser, opened from its menus as a user opens
// them: "Информация", "О программе...", the question of "Выход", the error
// box of the command line and the file selector, each looked at in a
// screenshot and closed again by its keys and its close button. The About
// box is compared with a golden image (LA_UPDATE_GOLDENS=1 writes it from
// this run instead; look at it before committing).
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/capture_formats.h"
#include "dialogs_fixture.h"
#include "platform/screenshot.h"
#include "run_helpers.h"

namespace dialogs_test {
namespace {

using shell_test::KalveroDir;
using shell_test::RunResult;
namespace fs = std::filesystem;

constexpr int INFO_MENU_X = 50, FILE_MENU_X = 100, BAR_Y = 9;
constexpr int ABOUT_ENTRY_Y = 30, INFO_ENTRY_Y = 48, OPEN_ENTRY_Y = 57, EXIT_ENTRY_Y = 192;
// Client areas: 3 pixels inside the outer border, below a title bar of 19.
constexpr int INFO_CX = 183, INFO_CY = 122;
constexpr kit::Rect INFO_BOX{180, 100, 460, 260};
constexpr int INFO_BOX_WITH_RATE_Y2 = 344;
constexpr int CONFIRM_CX = 158, CONFIRM_CY = 172;
constexpr int MESSAGE_CX = 173, MESSAGE_CY = 132;

std::string menu(int bar_x, int entry_y) {
    return "click " + std::to_string(bar_x) + " " + std::to_string(BAR_Y) + "\nclick " +
           std::to_string(bar_x + 30) + " " + std::to_string(entry_y) + "\n";
}
// The close button at the right end of a title bar whose box ends at x2.
std::string close_box(int x2, int y1) {
    return "click " + std::to_string(x2 - 12) + " " + std::to_string(y1 + 11) + "\n";
}

class DialogsRun : public ::testing::Test {
  protected:
    void SetUp() override { dir.write_config(shell_test::good_config()); }
    RunResult run(const std::string& script, const std::vector<std::string>& args = {}) {
        return dir.run({{"LA_LPT1", "sim:demo"}}, script, args);
    }
    std::string shot(const std::string& name) const { return dir.io_file(name).string(); }
    std::string take(const std::string& name) const { return "shot " + shot(name) + "\n"; }
    platform::IndexedImage image(const std::string& name) const {
        platform::IndexedImage img;
        std::string error;
        EXPECT_TRUE(platform::png_read_indexed(shot(name), img, error)) << error;
        return img;
    }
    static bool same_pixels(const platform::IndexedImage& a, const platform::IndexedImage& b) {
        return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
    }
    static platform::IndexedImage crop(const platform::IndexedImage& img, const kit::Rect& r) {
        platform::IndexedImage out;
        out.width = kit::rect_width(r);
        out.height = kit::rect_height(r);
        out.palette = img.palette;
        for (int y = r.y1; y <= r.y2; ++y) {
            for (int x = r.x1; x <= r.x2; ++x) out.pixels.push_back(img.at(x, y));
        }
        return out;
    }
    // `actual` against the golden of that name; a mismatch leaves the actual
    // image beside the run's screenshots and names the first bad pixel.
    void expect_golden(const platform::IndexedImage& actual, const std::string& name) {
        const std::string golden = std::string(LA_SOURCE_DIR) + "/tests/shell/scenarios/" + name;
        const std::string written = shot("actual-" + name);
        std::array<platform::DacEntry, 16> dac{};
        for (size_t i = 0; i < dac.size() && i < actual.palette.size(); ++i) {
            dac[i] = platform::DacEntry{static_cast<uint8_t>(actual.palette[i].red >> 2),
                                        static_cast<uint8_t>(actual.palette[i].green >> 2),
                                        static_cast<uint8_t>(actual.palette[i].blue >> 2)};
        }
        std::string error;
        ASSERT_TRUE(platform::png_write_indexed(written, actual.width, actual.height,
                                                actual.pixels.data(), dac, error))
            << error;
        if (const char* u = std::getenv("LA_UPDATE_GOLDENS");
            u != nullptr && std::string(u) == "1") {
            fs::copy_file(written, golden, fs::copy_options::overwrite_existing);
            return;
        }
        platform::IndexedImage want;
        ASSERT_TRUE(platform::png_read_indexed(golden, want, error))
            << "missing golden " << golden << " (" << error << "); actual image: " << written;
        ASSERT_EQ(actual.width, want.width);
        ASSERT_EQ(actual.height, want.height);
        for (int y = 0; y < want.height; ++y) {
            for (int x = 0; x < want.width; ++x) {
                ASSERT_EQ(actual.at(x, y), want.at(x, y))
                    << name << ": first bad pixel (" << x << "," << y << "); actual: " << written;
            }
        }
    }

    KalveroDir dir;
};

TEST_F(DialogsRun, InfoBoxShowsThePortsAndClosesWithEscOrItsButton) {
    const RunResult r = run(take("main.png") + menu(INFO_MENU_X, INFO_ENTRY_Y) + take("info.png") +
                            "key Enter\nkey Tab\n" + take("still.png") + "key Esc\n" +
                            take("esc.png") + menu(INFO_MENU_X, INFO_ENTRY_Y) +
                            close_box(460, 100) + take("closed.png") + "key X alt\n");
    EXPECT_EQ(r.exit_code, 0);
    const platform::IndexedImage info = image("info.png");
    // "INPORT=LPT1" samples LPT1's status register, 379h; the output is 378h.
    EXPECT_TRUE(image_text(info, INFO_CX + 3 * 8, INFO_CY + 2 * 14, "Порт ввода:  379H"_cp866, 0));
    EXPECT_TRUE(image_text(info, INFO_CX + 3 * 8, INFO_CY + 4 * 14, "Порт вывода: 378H"_cp866, 0));
    EXPECT_TRUE(image_text(info, INFO_CX + 3 * 8, INFO_CY + 6 * 14, "Макс. частота: "_cp866, 0));
    EXPECT_TRUE(image_text(info, INFO_CX + 3 * 8, INFO_CY + 8 * 14, "Свободная память: "_cp866, 0));
    // The rate is a number of kHz with the host behind it.
    const long rate = image_number(info, INFO_CX + 18 * 8, INFO_CY + 6 * 14, 4, 0);
    EXPECT_GT(rate, 0);
    EXPECT_TRUE(image_text(info, INFO_CX + 23 * 8, INFO_CY + 6 * 14, "кГц (DOS)"_cp866, 0));
    // Enter and Tab leave it; Esc and the close button take it away.
    EXPECT_TRUE(same_pixels(image("still.png"), info));
    EXPECT_TRUE(same_pixels(image("esc.png"), image("main.png")));
    EXPECT_TRUE(same_pixels(image("closed.png"), image("main.png")));
}

// Where nothing says how fast the samples came (no capture, a raw file), the
// box is the ports, the maximum rate and the memory, and nothing more.
TEST_F(DialogsRun, InfoBoxWithoutASampleRateIsPortsRateAndMemoryOnly) {
    shell_test::write_file(dir.file("raw.bin"), std::string(820, '\x0E'));
    for (const bool with_raw_file : {false, true}) {
        SCOPED_TRACE(with_raw_file);
        const RunResult r =
            run(menu(INFO_MENU_X, INFO_ENTRY_Y) + take("info.png") + "key X alt\n",
                with_raw_file ? std::vector<std::string>{"raw.bin"} : std::vector<std::string>{});
        EXPECT_EQ(r.exit_code, 0);
        expect_golden(crop(image("info.png"), INFO_BOX), "dialogs_info_box.png");
    }
}

// A capture that knows its rate (a sigrok session, a recording) adds it to
// the box, with how long the capture lasts and when the mark stands.
TEST_F(DialogsRun, InfoBoxShowsTheCapturesRateLengthAndMarkInTime) {
    core::WriteOptions options;
    options.rate_hz = 2000000;
    std::string error;
    ASSERT_TRUE(core::write_capture(dir.file("short.sr").string(), core::CaptureFormat::sr,
                                    std::vector<uint8_t>(820, 0x0E), options, error))
        << error;
    // A click on the traces 200 pixels in puts the mark on sample 100.
    const RunResult r = run("click 312 50\n" + take("main.png") + menu(INFO_MENU_X, INFO_ENTRY_Y) +
                                take("info.png") + "key Esc\n" + take("esc.png") + "key X alt\n",
                            {"short.sr"});
    EXPECT_EQ(r.exit_code, 0);
    const platform::IndexedImage info = image("info.png");
    EXPECT_TRUE(image_text(image("main.png"), 105 + 23 * 8, 25 + 18 * 14, "00100", 15));
    const int x = INFO_CX + 3 * 8;
    EXPECT_TRUE(image_text(info, x, INFO_CY + 2 * 14, "Порт ввода:  379H"_cp866, 0));
    EXPECT_TRUE(image_text(info, x, INFO_CY + 8 * 14, "Свободная память: "_cp866, 0));
    EXPECT_TRUE(image_text(info, x, INFO_CY + 10 * 14, "Частота отсчётов: 2 МГц"_cp866, 0));
    EXPECT_TRUE(image_text(info, x, INFO_CY + 12 * 14, "Длительность: 410 мкс"_cp866, 0));
    EXPECT_TRUE(image_text(info, x, INFO_CY + 14 * 14, "Метка: 50 мкс"_cp866, 0));
    // The box has grown downwards to hold them; the rest of it is as before.
    EXPECT_EQ(info.at(INFO_BOX.x2, INFO_BOX_WITH_RATE_Y2), info.at(INFO_BOX.x2, INFO_BOX.y2));
    EXPECT_NE(info.at(INFO_BOX.x2, INFO_BOX_WITH_RATE_Y2 + 1),
              info.at(INFO_BOX.x2, INFO_BOX_WITH_RATE_Y2));
    EXPECT_TRUE(same_pixels(image("esc.png"), image("main.png")));

    // The analyser's own recording: its measured rate, 60000 samples.
    const RunResult recorded = run("click 60 381\n" + menu(INFO_MENU_X, INFO_ENTRY_Y) +
                                   take("recorded.png") + "key X alt\n");
    EXPECT_EQ(recorded.exit_code, 0);
    const platform::IndexedImage rec = image("recorded.png");
    EXPECT_TRUE(image_text(rec, x, INFO_CY + 10 * 14, "Частота отсчётов: "_cp866, 0));
    EXPECT_TRUE(image_text(rec, x, INFO_CY + 12 * 14, "Длительность: "_cp866, 0));
    EXPECT_TRUE(image_text(rec, x, INFO_CY + 14 * 14, "Метка: 0 с"_cp866, 0));
}

TEST_F(DialogsRun, AboutBoxLooksRightAndCloses) {
    const RunResult r =
        run(take("main.png") + menu(INFO_MENU_X, ABOUT_ENTRY_Y) + take("about.png") + "key Esc\n" +
            take("esc.png") + menu(INFO_MENU_X, ABOUT_ENTRY_Y) + close_box(480, 100) +
            take("closed.png") + "key X alt\n");
    EXPECT_EQ(r.exit_code, 0);
    expect_golden(crop(image("about.png"), {160, 100, 480, 285}), "dialogs_about_box.png");
    EXPECT_TRUE(same_pixels(image("esc.png"), image("main.png")));
    EXPECT_TRUE(same_pixels(image("closed.png"), image("main.png")));
}

TEST_F(DialogsRun, ExitQuestionKeysAndButtons) {
    const std::string ask = menu(FILE_MENU_X, EXIT_ENTRY_Y);
    const RunResult r =
        run(take("main.png") + ask + take("question.png") + "key Esc\n" + take("after_esc.png") +
            "key Tab\nkey Enter\n" + take("no.png") + ask + close_box(485, 150) +
            take("closed.png") + ask + "key Enter\n" + take("never.png"));
    // The last Enter answers "Да": the program says goodbye.
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, shell_test::banner_text() + "Bye ...\n");
    const platform::IndexedImage question = image("question.png");
    EXPECT_TRUE(image_text(question, CONFIRM_CX + 4 * 8, CONFIRM_CY + 14,
                           "Закончить работу с программой ?"_cp866, 0));
    EXPECT_TRUE(image_text(question, CONFIRM_CX + 107, CONFIRM_CY + 55, "Да"_cp866, 0));
    EXPECT_TRUE(image_text(question, CONFIRM_CX + 177, CONFIRM_CY + 55, "Нет"_cp866, 0));
    EXPECT_TRUE(same_pixels(image("after_esc.png"), question));
    EXPECT_TRUE(same_pixels(image("no.png"), image("main.png")));
    EXPECT_TRUE(same_pixels(image("closed.png"), image("main.png")));
    EXPECT_FALSE(fs::exists(shot("never.png")));
}

TEST_F(DialogsRun, ErrorBoxesOfTheCommandLineCloseWithEscAndTheirButton) {
    // Two unknown options: two boxes, one after the other.
    const RunResult r = run(take("first.png") + "key Esc\n" + take("second.png") +
                                close_box(470, 110) + take("main.png") + "key X alt\n",
                            {"-x", "-y"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, shell_test::banner_text() + "Exit\n");
    for (const char* name : {"first.png", "second.png"}) {
        SCOPED_TRACE(name);
        const platform::IndexedImage box = image(name);
        EXPECT_TRUE(
            image_text(box, MESSAGE_CX + 150 - 64, MESSAGE_CY + 24, "Опция неизвестна"_cp866, 0));
        EXPECT_TRUE(image_text(box, MESSAGE_CX + 120, MESSAGE_CY + 55, " OK ", 0));
        EXPECT_EQ(box.at(300, 115), 12);  // the red title bar
    }
    const platform::IndexedImage main = image("main.png");
    EXPECT_FALSE(
        image_text(main, MESSAGE_CX + 150 - 64, MESSAGE_CY + 24, "Опция неизвестна"_cp866, 0));
    EXPECT_NE(main.at(300, 115), 12);
}

TEST_F(DialogsRun, FileSelectorOpensAtItsPlaceInTheCurrentDirectory) {
    shell_test::write_file(dir.file("capture.bin"), std::string(10, '\x01'));
    const RunResult r =
        run(take("main.png") + menu(FILE_MENU_X, OPEN_ENTRY_Y) + take("selector.png") +
            "key Esc\n" + take("cancelled.png") + "key X alt\n");
    EXPECT_EQ(r.exit_code, 0);
    const platform::IndexedImage selector = image("selector.png");
    // 243 x 213 from (150,40): the client area starts at (153,62).
    EXPECT_TRUE(image_text(selector, 153 + 180, 62 + 60, "  OK  ", 0));
    EXPECT_TRUE(image_text(selector, 153 + 180, 62 + 100, "Отмена"_cp866, 0));
    EXPECT_EQ(selector.at(150 + 242, 40 + 212), 8);  // the box's dark lower right edge
    // The list shows the program's directory, capture.bin among its files.
    bool listed = false;
    for (int row = 0; row < 9 && !listed; ++row) {
        for (int dy = 0; dy < 4 && !listed; ++dy) {
            for (int x = 153 + 4; x < 153 + 12 && !listed; ++x) {
                for (int colour : {0, 15}) {
                    listed =
                        listed || image_text(selector, x, 62 + 20 + row * 14 + dy, "capture.bin",
                                             static_cast<platform::colour_t>(colour));
                }
            }
        }
    }
    EXPECT_TRUE(listed);
    EXPECT_TRUE(same_pixels(image("cancelled.png"), image("main.png")));
}

// A name longer than the 12 characters the selector's line shows is typed
// whole over the offered one, scrolled so the caret stays in view, and opens.
TEST_F(DialogsRun, ALongTypedNameOpens) {
    fs::copy_file(fs::path(LA_SOURCE_DIR) / "tests/captures/uart_counter_19200_8n1.sr",
                  dir.file("uart_counter_19200_8n1.sr"));
    const RunResult r = run(menu(FILE_MENU_X, OPEN_ENTRY_Y) + "type uart_counter_19200_8n1.sr\n" +
                            take("typed.png") + "key Enter\n" + take("open.png") + "key X alt\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The line's last 12 characters, from the well's first cell.
    EXPECT_TRUE(image_text(image("typed.png"), 153 + 4 + 2, 62 + 162 + 1, "19200_8n1.sr", 0));
    // Opened: the first 60000 of its 189065 samples are the window shown, the
    // last change among them at 59792.
    EXPECT_EQ(image_number(image("open.png"), 105 + 58 * 8, 25 + 18 * 14, 5, 15), 59792);
}

}  // namespace
}  // namespace dialogs_test
