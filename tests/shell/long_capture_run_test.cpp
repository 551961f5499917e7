// A capture longer than the buffer in the built analyser: it opens showing
// its first 60000 samples exactly as a file of only those shows them (the
// band under the strips saying where the window stands), Ctrl+End, Ctrl+Home
// and "Перейти" move the window, and each window's screen is that of a file
// of its own samples.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "menus_panel_screen.h"

namespace {

using namespace menus_test;

constexpr int BAND_X = 112, BAND_Y = 246;
constexpr int START_X = 105 + 9 * 8, LENGTH_X = 105 + 58 * 8, STATUS_Y = 25 + 18 * 14;
// " Команды ", then its last entry, "Перейти".
const char* const GO_TO = "click 144 8\nclick 165 139\n";
// " Инфо ", "Информация"; its rows' text from client (207, 122), 14 pixels a row.
const char* const INFO = "click 36 8\nclick 57 49\n";
constexpr int INFO_X = 207, INFO_ROW_Y = 122 - 14;

std::string samples_of(size_t from, size_t count) {
    std::string samples(count, '\0');
    for (size_t i = 0; i < count; ++i) {
        const size_t k = from + i;
        samples[i] = static_cast<char>(((k / 3) ^ (k / 1000)) & 0x0F);
    }
    return samples;
}

// The waveform window but for the band, which only a long capture writes in.
bool same_strips(const IndexedImage& a, const IndexedImage& b) {
    const Box above{102, 22, 636, BAND_Y - 1}, below{102, BAND_Y + 14, 636, 320};
    return region(a, above) == region(b, above) && region(a, below) == region(b, below);
}

TEST(LongCaptureRun, WindowsShowWhatFilesOfTheirSamplesShow) {
    constexpr size_t TOTAL = 200000;
    Session whole, first, last, empty;
    shell_test::write_file(whole.dir().file("long.bin"), samples_of(0, TOTAL));
    shell_test::write_file(first.dir().file("first.bin"), samples_of(0, 60000));
    shell_test::write_file(last.dir().file("last.bin"), samples_of(140000, 60000));
    first.run(first.shot("first.png"), {{"LA_LPT1", "sim:demo"}}, {"first.bin"});
    last.run(last.shot("last.png"), {{"LA_LPT1", "sim:demo"}}, {"last.bin"});
    empty.run(empty.shot("empty.png"));
    // "Перейти" 150000: the window centred on it, from 120000, the view at it.
    whole.run(whole.shot("open.png") + "key End ctrl\n" + whole.shot("end.png") +
                  "key Home ctrl\n" + whole.shot("home.png") + GO_TO + "type 150000\nkey Enter\n" +
                  whole.shot("went.png") + INFO + whole.shot("info.png") + "key Esc\n" + GO_TO +
                  "type 999999\nkey Enter\n" + whole.shot("beyond.png") +
                  "click 100 9\nclick 120 30\n" + whole.shot("new.png"),
              {{"LA_LPT1", "sim:demo"}}, {"long.bin"});

    const IndexedImage open = whole.image("open.png");
    EXPECT_TRUE(same_strips(open, first.image("first.png")));
    EXPECT_TRUE(text_at(open, BAND_X, BAND_Y, "Окно с отсчёта 0 из 200000"_cp866, YELLOW));
    const IndexedImage end = whole.image("end.png");
    EXPECT_TRUE(same_strips(end, last.image("last.png")));
    EXPECT_TRUE(text_at(end, BAND_X, BAND_Y, "Окно с отсчёта 140000 из 200000"_cp866, YELLOW));
    EXPECT_EQ(region(whole.image("home.png"), Box{0, 0, 639, 479}),
              region(open, Box{0, 0, 639, 479}));
    const IndexedImage went = whole.image("went.png");
    EXPECT_TRUE(text_at(went, BAND_X, BAND_Y, "Окно с отсчёта 120000 из 200000"_cp866, YELLOW));
    EXPECT_TRUE(text_at(went, START_X, STATUS_Y, "30000", WHITE));
    EXPECT_TRUE(text_at(went, LENGTH_X, STATUS_Y, "59997", WHITE));
    // Beyond the end: the last window.
    EXPECT_TRUE(text_at(whole.image("beyond.png"), BAND_X, BAND_Y,
                        "Окно с отсчёта 140000 из 200000"_cp866, YELLOW));
    // "Новый" closes the long capture: the band is as a short capture leaves it.
    EXPECT_EQ(region(whole.image("new.png"), Box{102, 22, 636, 320}),
              region(empty.image("empty.png"), Box{102, 22, 636, 320}));
    // The Info box says it too, in samples: a raw file has no rate.
    const IndexedImage info = whole.image("info.png");
    EXPECT_TRUE(text_at(info, INFO_X, INFO_ROW_Y + 11 * 14, "Окно с: 120000"_cp866, BLACK));
    EXPECT_TRUE(text_at(info, INFO_X, INFO_ROW_Y + 13 * 14, "Длина файла: 200000"_cp866, BLACK));
}

}  // namespace

// The decoder over the whole of a long capture, and its events reached from
// anywhere: F3 from the first window goes on to the first event (at 60322, in
// the next), Ctrl+F3 from the last window back to the last one (640903,
// before it); each time the window centred on the event, the mark on it and
// the view as near it as the slider goes (each is its window's last change:
// 30000 - 255).
TEST(LongCaptureRun, AJumpToAnEventInAnotherWindowLandsOnItsSample) {
    Session run;
    std::filesystem::copy_file(
        std::filesystem::path(LA_SOURCE_DIR) / "tests/captures/24c02_fx2_powerup.sr",
        run.dir().file("powerup.sr"));
    constexpr int MARK_X = 105 + 23 * 8;
    run.run("click 378 8\nkey Esc\nkey F3\n" + run.shot("next.png") +
                "key End ctrl\nkey F3 ctrl\n" + run.shot("previous.png"),
            {{"LA_LPT1", "sim:demo"}}, {"powerup.sr"});
    const IndexedImage next = run.image("next.png");
    EXPECT_TRUE(text_at(next, BAND_X, BAND_Y, "Окно с 3,79 мс из 94 мс"_cp866, YELLOW));
    EXPECT_TRUE(text_at(next, START_X, STATUS_Y, "29745", WHITE));
    EXPECT_TRUE(text_at(next, MARK_X, STATUS_Y, "30000", WHITE));
    const IndexedImage previous = run.image("previous.png");
    EXPECT_TRUE(text_at(previous, BAND_X, BAND_Y, "Окно с 76,363 мс из 94 мс"_cp866, YELLOW));
    EXPECT_TRUE(text_at(previous, START_X, STATUS_Y, "29745", WHITE));
    EXPECT_TRUE(text_at(previous, MARK_X, STATUS_Y, "30000", WHITE));
}

// A long capture denser in traffic than the events kept for it may be (some
// 130000): its log is whole, but no events are kept rather than some, so F3
// finds none instead of missing those past the bound.
TEST(LongCaptureRun, TooManyEventsToKeepAreNoneKept) {
    Session run;
    shell_test::write_file(run.dir().file("dense.bin"), samples_of(0, 6000000));
    run.run("click 378 8\nkey Esc\nkey F3\n" + run.shot("f3.png"), {{"LA_LPT1", "sim:demo"}},
            {"dense.bin"});
    const std::string kvtool = std::string(LA_BINARY_DIR) + "/tools/kvtool decode -o '" +
                               run.dir().file("kvtool.log").string() + "' '" +
                               run.dir().file("dense.bin").string() + "'";
    ASSERT_EQ(std::system(kvtool.c_str()), 0) << kvtool;
    EXPECT_EQ(shell_test::read_file(run.dir().file("decode.log")),
              shell_test::read_file(run.dir().file("kvtool.log")));
    EXPECT_TRUE(message_line_shows(run.image("f3.png"), 0, 1, "Не найдено"_cp866));
}
