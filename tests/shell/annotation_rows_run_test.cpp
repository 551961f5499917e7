// "Разметка" in the built analyser, run headless in virtual time: the events
// of a decode drawn over the traces, each box over exactly the columns of its
// samples as `kvtool decode --to jsonl` gives them for the same file, its
// text read back from the screenshot with the font; and, with it off, the
// screens of before.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "menus_panel_screen.h"
#include "view/annotation_rows.h"

namespace {

using namespace menus_test;
namespace fs = std::filesystem;

const std::string DECODE = "click 378 8\n";
constexpr uint8_t BLUE = 1;
constexpr uint8_t LIGHT_GREEN = 10;
constexpr int TRACE_X = 112, TRACE_LAST_X = 623;
// With four channels the band's two rows: boxes of 16 pixel rows.
constexpr int ROW_Y[] = {234, 252};

struct JsonEvent {
    uint64_t start = 0, end = 0;
    std::string row, kind, direction, address, value, text;
    bool cut = false;
};

// A field of one JSON Lines record: a number, a string, or null (empty).
std::string field(const std::string& line, const std::string& name) {
    const std::string key = "\"" + name + "\":";
    const size_t at = line.find(key);
    if (at == std::string::npos) return "";
    size_t from = at + key.size();
    if (line.compare(from, 4, "null") == 0) return "";
    if (line[from] == '"') {
        const size_t to = line.find('"', from + 1);
        return line.substr(from + 1, to - from - 1);
    }
    const size_t to = line.find_first_of(",}", from);
    return line.substr(from, to - from);
}

std::vector<JsonEvent> kvtool_events(const std::string& arguments) {
    const test_support::ScopedTempDir dir("annotation-rows-run");
    const fs::path out = dir / "events.jsonl";
    const std::string line = std::string(LA_BINARY_DIR) + "/tools/kvtool decode --to jsonl " +
                             arguments + " > " + out.string();
    EXPECT_EQ(std::system(line.c_str()), 0) << line;
    std::vector<JsonEvent> events;
    std::istringstream in(shell_test::read_file(out));
    for (std::string l; std::getline(in, l);) {
        JsonEvent e;
        e.start = std::stoull(field(l, "start_sample"));
        e.end = std::stoull(field(l, "end_sample"));
        e.row = field(l, "row");
        e.kind = field(l, "kind");
        e.direction = field(l, "direction");
        e.address = field(l, "address");
        e.value = field(l, "value");
        e.text = field(l, "text");
        e.cut = field(l, "cut") == "true";
        events.push_back(e);
    }
    return events;
}

// The text in `ink` of a box's inside, read back glyph by glyph with the
// 8x14 font (printable ASCII); "" for none, "?" for pixels that are no text.
std::string read_text(const IndexedImage& image, int x1, int x2, int y, uint8_t ink) {
    const platform::BitmapFont& font = platform::FONT_8X14;
    int left = x2 + 1, right = x1 - 1;
    for (int gy = 0; gy < font.height; ++gy)
        for (int x = x1; x <= x2; ++x)
            if (pixel(image, x, y + gy) == ink)
                left = std::min(left, x), right = std::max(right, x);
    if (left > right) return "";
    for (int start = left - 7; start <= left; ++start) {
        std::string text;
        bool all = true;
        for (int cell = start; cell <= right && all; cell += 8) {
            uint8_t bits[14] = {};
            for (int gy = 0; gy < font.height; ++gy)
                for (int gx = 0; gx < 8; ++gx)
                    if (pixel(image, cell + gx, y + gy) == ink)
                        bits[gy] |= static_cast<uint8_t>(0x80 >> gx);
            char found = 0;
            for (int c = 0x20; c < 0x7F && found == 0; ++c)
                if (std::memcmp(font.glyph(static_cast<uint8_t>(c)), bits, 14) == 0)
                    found = static_cast<char>(c);
            all = found != 0;
            text.push_back(found);
        }
        if (all) {
            while (!text.empty() && text.back() == ' ') text.pop_back();
            return text.substr(std::min(text.find_first_not_of(' '), text.size()));
        }
    }
    return "?";
}

// The value of "Начало" from the status line.
unsigned view_start_shown(const IndexedImage& image) {
    for (unsigned v = 0; v < 60000; ++v) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%05u", v);
        if (text_at(image, 177, 277, digits, WHITE)) return v;
    }
    ADD_FAILURE() << "no \"Начало\" number";
    return 0;
}

struct Expected {
    int row;
    uint8_t fill, ink;
    std::string full, brief;
};

// What a box of this event should show, in which row: the choices
// shell/annotations.h writes down, from kvtool's fields.
bool expected_24c02(const JsonEvent& e, Expected& x) {
    x.row = e.row == "memory" ? 1 : 0;
    x.fill = 14, x.ink = BLACK;
    if (e.kind == "start") return x.fill = LIGHT_GREEN, x.full = x.brief = "S", true;
    if (e.kind == "repeated_start") return x.fill = LIGHT_GREEN, x.full = "Sr", x.brief = "S", true;
    if (e.kind == "stop") return x.fill = LIGHT_GREEN, x.full = x.brief = "P", true;
    if (e.kind == "address_read") return x.full = e.address + " R", x.brief = e.address, true;
    if (e.kind == "address_write") return x.full = e.address + " W", x.brief = e.address, true;
    if (e.kind == "ack") return x.fill = LIGHT_GREY, x.full = "ACK", x.brief = "A", true;
    if (e.kind == "nak") return x.fill = 4, x.ink = WHITE, x.full = "NAK", x.brief = "N", true;
    if (e.kind == "bit") return x.fill = LIGHT_GREY, x.full = x.brief = e.value, true;
    if (e.kind == "data") return x.fill = 11, x.full = x.brief = e.value, true;
    x.fill = 13;
    const std::string cell = e.address.empty() ? "--" : e.address;
    if (e.kind == "read") return x.full = "R " + cell + "=" + e.value, x.brief = e.value, true;
    if (e.kind == "write") return x.full = "W " + cell + "=" + e.value, x.brief = e.value, true;
    if (e.kind == "command" && e.text == "word address")
        return x.full = "addr " + e.address, x.brief = e.address, true;
    return false;
}

bool expected_uart(const JsonEvent& e, Expected& x) {
    if (e.kind != "frame" || e.direction != "rx") return false;
    x.row = 0, x.fill = 11, x.ink = BLACK;
    const unsigned v = std::stoul(e.value, nullptr, 16);
    x.brief = e.value;
    x.full = v >= 0x20 && v < 0x7F ? e.value + " '" + static_cast<char>(v) + "'" : e.value;
    return true;
}

// Every event of the screen's samples in its box: exactly the columns of its
// samples (2 pixels a sample from "Начало"), a border where it ends on
// screen, none where an edge cuts it, and its full text, its short one or a
// mark, whole, inside it. Returns how many narrow boxes showed a short text.
int check_boxes(const IndexedImage& image, const std::vector<JsonEvent>& events,
                bool (*expect)(const JsonEvent&, Expected&), int* checked, int cell = 2) {
    const uint64_t start = view_start_shown(image);
    const uint64_t last = start + 512 / cell - 1;
    int shortened = 0;
    for (const JsonEvent& e : events) {
        Expected x;
        if (e.end < start || e.start > last || !expect(e, x)) continue;
        SCOPED_TRACE(e.kind + " " + std::to_string(e.start) + ".." + std::to_string(e.end));
        const bool cut_left = e.start<start, cut_right = e.end> last;
        const int x1 = TRACE_X + cell * static_cast<int>(std::max(e.start, start) - start);
        const int x2 = TRACE_X + cell * static_cast<int>(std::min(e.end, last) - start) + cell - 1;
        const int y = ROW_Y[x.row];
        ++*checked;
        if (x2 - x1 + 1 < 4) {  // a one-sample box is all fill
            for (int px = x1; px <= x2; ++px) EXPECT_EQ(pixel(image, px, y), x.fill) << px;
            if (!cut_left) {
                EXPECT_NE(pixel(image, x1 - 1, y), x.fill);
            }
            if (!cut_right) {
                EXPECT_NE(pixel(image, x2 + 1, y), x.fill);
            }
            continue;
        }
        // The top row of a box: its border columns and its fill between.
        EXPECT_EQ(pixel(image, x1, y), cut_left ? x.fill : x.ink);
        EXPECT_EQ(pixel(image, x2, y), cut_right ? x.fill : x.ink);
        for (int px = x1 + 1; px < x2; ++px) EXPECT_EQ(pixel(image, px, y), x.fill) << px;
        if (!cut_left && x1 > TRACE_X) {
            EXPECT_NE(pixel(image, x1 - 1, y), x.fill);
        }
        if (!cut_right && x2 < TRACE_LAST_X) {
            EXPECT_NE(pixel(image, x2 + 1, y), x.fill);
        }
        EXPECT_EQ(pixel(image, x1, y - 1), BLUE);
        EXPECT_EQ(pixel(image, x1, y + 16), BLUE);
        const int inner1 = cut_left ? x1 : x1 + 1, inner2 = cut_right ? x2 : x2 - 1;
        const int room = inner2 - inner1 + 1;
        const std::string text = read_text(image, inner1, inner2, y + 1, x.ink);
        if (static_cast<int>(x.full.size()) * 8 <= room) {
            EXPECT_EQ(text, x.full);
        } else if (static_cast<int>(x.brief.size()) * 8 <= room) {
            EXPECT_EQ(text, x.brief);
            ++shortened;
        } else {
            EXPECT_EQ(count_colour(image, Box{inner1, y + 5, inner2, y + 10}, x.ink), 12);
        }
    }
    return shortened;
}

std::string annotations_on() {
    return "# Kalvero protocol options: PROTOCOL.OPTION=VALUE\nview.annotations=yes\n";
}

TEST(AnnotationRowsRun, A24c02CapturesEventsLieOverTheirSamples) {
    Session run;
    run.write_settings(settings_file([](core::SettingsRecord& s) { s.protocol = 2; }));
    shell_test::write_file(run.dir().file("kalvero.opt"), annotations_on());
    const fs::path capture = fs::path(LA_SOURCE_DIR) / "tests/captures/24c02_fx2_powerup.bin";
    // The start, a scroll of three steps, and three pages on (the reads).
    std::string script = DECODE + "key Esc\n" + run.shot("start.png");
    script += "key Right\nkey Right\nkey Right\n" + run.shot("scrolled.png");
    script += "key PgDn\nkey PgDn\nkey PgDn\n" + run.shot("paged.png");
    script += "click 225 8\nclick 246 130\n" + run.shot("zoomed.png");  // "Масштаб x2"
    run.run(script, {{"LA_LPT1", "sim:demo"}}, {capture.string()});

    const std::vector<JsonEvent> events = kvtool_events("-p 24c02 " + capture.string());
    ASSERT_GT(events.size(), 40u);
    int checked = 0, shortened = 0;
    for (const char* shot : {"start.png", "scrolled.png", "paged.png"}) {
        SCOPED_TRACE(shot);
        shortened += check_boxes(run.image(shot), events, expected_24c02, &checked);
    }
    shortened += check_boxes(run.image("zoomed.png"), events, expected_24c02, &checked, 4);
    EXPECT_GT(checked, 30);
    EXPECT_GT(shortened, 4);  // the acknowledges: "A", "N"
    EXPECT_EQ(view_start_shown(run.image("scrolled.png")), 6u);
    EXPECT_EQ(view_start_shown(run.image("paged.png")), 774u);
}

TEST(AnnotationRowsRun, UartFramesWiderThanTheScreenKeepTheirText) {
    Session run;
    run.write_settings(settings_file([](core::SettingsRecord& s) { s.protocol = 6; }));
    shell_test::write_file(run.dir().file("kalvero.opt"), annotations_on());
    fs::copy_file(fs::path(LA_SOURCE_DIR) / "tests/captures/uart_counter_19200_8n1.sr",
                  run.dir().file("uart.sr"));
    // Longer than the buffer: its first window shown, the decode over the whole.
    std::string script = DECODE + "key Esc\n" + run.shot("start.png");
    for (const int pages : {1, 2, 5}) {
        for (int i = 0; i < pages; ++i) script += "key PgDn\n";
        script += run.shot("page" + std::to_string(pages) + ".png");
    }
    run.run(script, {{"LA_LPT1", "sim:demo"}}, {run.dir().file("uart.sr").string()});

    const std::vector<JsonEvent> events =
        kvtool_events("-p uart " + run.dir().file("uart.sr").string());
    ASSERT_GT(events.size(), 100u);
    int checked = 0;
    for (const char* shot : {"start.png", "page1.png", "page2.png", "page5.png"}) {
        SCOPED_TRACE(shot);
        check_boxes(run.image(shot), events, expected_uart, &checked);
    }
    EXPECT_GE(checked, 4);  // a frame is longer than a screen
}

// A change of the samples takes the rows away until the next decode: an
// inversion (which decodes again only with "Автозапуск декодера"), and the
// compression, which never decodes; the decode brings them back.
TEST(AnnotationRowsRun, AnEditTakesTheRowsAwayUntilTheNextDecode) {
    Session run;
    run.write_settings(settings_file([](core::SettingsRecord& s) { s.protocol = 2; }));
    shell_test::write_file(run.dir().file("kalvero.opt"), annotations_on());
    const fs::path capture = fs::path(LA_SOURCE_DIR) / "tests/captures/24c02_fx2_powerup.bin";
    const std::string commands = "click 144 8\n";
    std::string script = DECODE + "key Esc\n" + run.shot("decoded.png");
    script += commands + "click 165 31\n" + run.shot("inverted.png");  // "Инверсия"
    script += commands + "click 165 31\n" + DECODE + "key Esc\n" + run.shot("again.png");
    script += commands + "click 165 67\n" + run.shot("compressed.png");  // "Сжатие"
    run.run(script, {{"LA_LPT1", "sim:demo"}}, {capture.string()});
    const Box band{TRACE_X, 225, TRACE_LAST_X, 276};
    const int all_blue = (TRACE_LAST_X - TRACE_X + 1) * 52;
    EXPECT_LT(count_colour(run.image("decoded.png"), band, BLUE), all_blue);
    EXPECT_EQ(count_colour(run.image("inverted.png"), band, BLUE), all_blue);
    EXPECT_EQ(region(run.image("again.png"), band), region(run.image("decoded.png"), band));
    EXPECT_EQ(count_colour(run.image("compressed.png"), band, BLUE), all_blue);
}

// A decode that finds nothing (the empty buffer after start-up) draws no
// rows: the band stays blue, the screen is the one before the decode.
TEST(AnnotationRowsRun, ADecodeThatFindsNothingDrawsNoRows) {
    Session run;
    shell_test::write_file(run.dir().file("kalvero.opt"), annotations_on());
    run.run(run.shot("before.png") + DECODE + "key Esc\n" + run.shot("after.png"));
    const Box screen{0, 0, 639, 479};
    EXPECT_EQ(region(run.image("after.png"), screen), region(run.image("before.png"), screen));
    EXPECT_EQ(count_colour(run.image("after.png"), Box{TRACE_X, 225, TRACE_LAST_X, 276}, BLUE),
              (TRACE_LAST_X - TRACE_X + 1) * 52);
}

// With "Разметка" off (no kalvero.opt, or one that says no) a decode leaves
// the screen as it was: the band stays blue, the screen after the viewer
// closed is the one before the decode, and the start is the main screen's
// golden. Turned off over shown rows, the screen is again the one before
// the decode.
TEST(AnnotationRowsRun, OffTheScreensAreThoseWithoutRows) {
    const fs::path capture = fs::path(LA_SOURCE_DIR) / "tests/captures/24c02_fx2_powerup.bin";
    const Box band{TRACE_X, 225, TRACE_LAST_X, 276};
    const Box screen{0, 0, 639, 479};
    const std::string options_menu = "click 225 8\n";
    const std::string annotations_entry = "click 246 148\n";  // "Разметка", under "Масштаб x2"
    struct Case {
        const char* opt;  // nullptr: no file
        bool load;
        bool turn_off;
    };
    for (const Case& c : {Case{nullptr, false, false}, Case{"view.annotations=no\n", true, false},
                          Case{nullptr, true, false}, Case{"view.annotations=yes\n", true, true}}) {
        SCOPED_TRACE(std::string(c.opt != nullptr ? c.opt : "no file") + (c.load ? " load" : ""));
        Session run;
        run.write_settings(settings_file([](core::SettingsRecord& s) { s.protocol = 2; }));
        if (c.opt != nullptr) shell_test::write_file(run.dir().file("kalvero.opt"), c.opt);
        std::string script = run.shot("main.png") + DECODE + "key Esc\n" + run.shot("decoded.png");
        if (c.turn_off) script += options_menu + annotations_entry + run.shot("off.png");
        script += "key Right\nkey PgDn\n" + run.shot("moved.png");
        run.run(script, {{"LA_LPT1", "sim:demo"}},
                c.load ? std::vector<std::string>{capture.string()} : std::vector<std::string>{});
        if (!c.load) expect_golden(run.shot_path("main.png"), "main_screen.png");
        const IndexedImage main = run.image("main.png");
        const IndexedImage after = run.image(c.turn_off ? "off.png" : "decoded.png");
        EXPECT_EQ(region(after, screen), region(main, screen));
        if (c.turn_off) {
            EXPECT_NE(region(run.image("decoded.png"), band), region(main, band));
        }
        EXPECT_EQ(count_colour(run.image("moved.png"), band, BLUE),
                  (TRACE_LAST_X - TRACE_X + 1) * 52);
    }
}

}  // namespace
