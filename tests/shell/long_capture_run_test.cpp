// A capture longer than the buffer in the built analyser: it opens showing
// its first 60000 samples exactly as a file of only those shows them (the
// band under the strips saying where the window stands), Ctrl+End, Ctrl+Home
// and "Перейти" move the window, and each window's screen is that of a file
// of its own samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "decode/protocol_table.h"
#include "event_jump_screen.h"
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

// A long capture denser in traffic than memory should keep events for (some
// 224000 of them, 40 MB as kvtool writes them): its log is whole, and every
// event is reached from its last windows: Ctrl+F3 from the last window back to
// the event before it, F3 on to the next, "Поиск" to a byte sequence near
// the end, each where `kvtool decode --to jsonl` puts it, and the rows of a
// late window drawn as a short capture of the same samples draws them.
namespace {

struct DenseEvent {
    uint64_t start = 0;
    std::string kind, value;
    bool cut = false;
};

std::vector<DenseEvent> kvtool_events(const std::filesystem::path& capture,
                                      const std::filesystem::path& out) {
    const std::string line = std::string(LA_BINARY_DIR) + "/tools/kvtool decode --to jsonl -o '" +
                             out.string() + "' '" + capture.string() + "'";
    EXPECT_EQ(std::system(line.c_str()), 0) << line;
    const auto field = [](const std::string& l, const std::string& name) {
        const std::string key = "\"" + name + "\":";
        size_t from = l.find(key);
        if (from == std::string::npos) return std::string();
        from += key.size();
        if (l[from] == '"') return l.substr(from + 1, l.find('"', from + 1) - from - 1);
        return l.substr(from, l.find_first_of(",}", from) - from);
    };
    std::vector<DenseEvent> events;
    std::istringstream in(shell_test::read_file(out));
    for (std::string l; std::getline(in, l);)
        events.push_back({std::stoull(field(l, "start_sample")), field(l, "kind"),
                          field(l, "value"), field(l, "cut") == "true"});
    std::filesystem::remove(out);
    return events;
}

// The window a jump to `sample` shows from the window at `start`: the same
// when it holds the sample, else one centred on it, as far as the capture goes.
uint64_t window_after_jump(uint64_t start, uint64_t sample, uint64_t total) {
    if (sample >= start && sample - start < 60000) return start;
    return std::min(sample > 30000 ? sample - 30000 : 0, total - 60000);
}

}  // namespace

TEST(LongCaptureRun, EveryEventOfADenseCaptureIsReached) {
    constexpr uint64_t TOTAL = 6000000, LAST_WINDOW = TOTAL - 60000;
    constexpr int MARK_X = 105 + 23 * 8;
    Session run;
    shell_test::write_file(run.dir().file("dense.bin"), samples_of(0, TOTAL));
    const std::vector<DenseEvent> events =
        kvtool_events(run.dir().file("dense.bin"), run.dir().file("events.jsonl"));
    ASSERT_GT(events.size(), size_t{1} << 17);
    // Ctrl+F3 from the last window's first sample (its view's), then F3.
    uint64_t previous = 0, next = TOTAL;
    for (const DenseEvent& e : events)
        if (e.start < LAST_WINDOW) previous = std::max(previous, e.start);
    for (const DenseEvent& e : events)
        if (e.start > previous) next = std::min(next, e.start);
    // "52 YY": the first 52 after the last window's start and the byte after it.
    size_t at = 0;
    while (at < events.size() && !(events[at].start > LAST_WINDOW && events[at].kind == "data" &&
                                   !events[at].cut && events[at].value == "52"))
        ++at;
    ASSERT_LT(at, events.size());
    size_t after = at + 1;
    while (after < events.size() && events[after].kind != "data") {
        ASSERT_TRUE(events[after].kind == "ack" || events[after].kind == "nak")
            << events[after].kind;
        ++after;
    }
    ASSERT_LT(after, events.size());
    const std::string typed = "52 " + events[after].value;
    const uint64_t found = events[at].start;

    run.run("click 378 8\nkey Esc\nkey End ctrl\nkey F3 ctrl\n" + run.shot("previous.png") +
                "key F3\n" + run.shot("next.png") + "key End ctrl\n" +
                event_jump_test::open_search(decode::protocols().size()) + "type " + typed +
                "\nkey Enter\n" + run.shot("found.png"),
            {{"LA_LPT1", "sim:demo"}}, {"dense.bin"});
    const std::string kvtool = std::string(LA_BINARY_DIR) + "/tools/kvtool decode -o '" +
                               run.dir().file("kvtool.log").string() + "' '" +
                               run.dir().file("dense.bin").string() + "'";
    ASSERT_EQ(std::system(kvtool.c_str()), 0) << kvtool;
    EXPECT_EQ(shell_test::read_file(run.dir().file("decode.log")),
              shell_test::read_file(run.dir().file("kvtool.log")));
    uint64_t window = LAST_WINDOW;  // Ctrl+End's
    for (const auto& [shot, sample] : {std::pair<const char*, uint64_t>{"previous.png", previous},
                                       {"next.png", next},
                                       {"found.png", found}}) {
        SCOPED_TRACE(std::string(shot) + " " + std::to_string(sample));
        if (std::string(shot) == "found.png") window = LAST_WINDOW;  // Ctrl+End again
        window = window_after_jump(window, sample, TOTAL);
        const IndexedImage image = run.image(shot);
        const std::string band =
            "Окно с отсчёта "_cp866 + std::to_string(window) + " из "_cp866 + std::to_string(TOTAL);
        char mark[8];
        std::snprintf(mark, sizeof mark, "%05u", static_cast<unsigned>(sample - window));
        EXPECT_TRUE(text_at(image, BAND_X, BAND_Y, band.c_str(), YELLOW));
        EXPECT_TRUE(text_at(image, MARK_X, STATUS_Y, mark, WHITE));
    }
}

TEST(LongCaptureRun, ADenseCapturesLateRowsAreThoseOfItsSamples) {
    constexpr uint64_t TOTAL = 6000000, AT = 5900000;
    const std::string rows_on =
        "# Kalvero protocol options: PROTOCOL.OPTION=VALUE\nview.annotations=yes\n";
    Session whole, part;
    shell_test::write_file(whole.dir().file("dense.bin"), samples_of(0, TOTAL));
    shell_test::write_file(part.dir().file("part.bin"), samples_of(AT - 30000, 60000));
    shell_test::write_file(whole.dir().file("kalvero.opt"), rows_on);
    shell_test::write_file(part.dir().file("kalvero.opt"), rows_on);
    // The same samples at the left of each: the window centred on AT, the
    // short capture's view on its sample 30000.
    whole.run("click 378 8\nkey Esc\n" + std::string(GO_TO) + "type " + std::to_string(AT) +
                  "\nkey Enter\n" + whole.shot("whole.png"),
              {{"LA_LPT1", "sim:demo"}}, {"dense.bin"});
    part.run("click 378 8\nkey Esc\n" + std::string(GO_TO) + "type 30000\nkey Enter\n" +
                 part.shot("part.png"),
             {{"LA_LPT1", "sim:demo"}}, {"part.bin"});
    const IndexedImage w = whole.image("whole.png"), p = part.image("part.png");
    const Box rows{102, 232, 636, 268};
    EXPECT_EQ(region(w, rows), region(p, rows));
    EXPECT_TRUE(same_strips(w, p));
    // Boxes are drawn: the data bytes' light cyan.
    int cyan = 0;
    for (int y = rows.y1; y <= rows.y2; ++y)
        for (int x = rows.x1; x <= rows.x2; ++x) cyan += pixel(w, x, y) == 11 ? 1 : 0;
    EXPECT_GT(cyan, 100);
}
