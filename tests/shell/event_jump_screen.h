#pragma once
// What the runs of the jumps from the decoded traffic share: a run on a
// capture of tests/captures, kvtool's events and numbered log of the same
// file, and the status line's numbers read back from a screenshot.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "menus_panel_screen.h"
#include "tests/support/temp_dir.h"

namespace event_jump_test {

namespace fs = std::filesystem;
using menus_test::IndexedImage;

const std::string DECODE = "click 378 8\n";
// The entries of " Протокол ", 18 pixels apart from I2C's.
inline std::string choose_protocol(int row) {
    return "click 300 8\nclick 320 " + std::to_string(30 + 18 * row) + "\n";
}

inline std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The status line: "Начало" and "Метка" numbers, five digits white on blue.
constexpr int START_X = 177, MARK_X = 289, STATUS_Y = 277;

// The number of five digits at (x, STATUS_Y), -1 when they are no digits.
inline int status_number(const IndexedImage& image, int x) {
    int value = 0;
    for (int i = 0; i < 5; ++i) {
        int digit = -1;
        for (char d = '0'; d <= '9' && digit < 0; ++d) {
            const char text[] = {d, '\0'};
            if (menus_test::text_at(image, x + 8 * i, STATUS_Y, text, menus_test::WHITE))
                digit = d - '0';
        }
        if (digit < 0) return -1;
        value = value * 10 + digit;
    }
    return value;
}

// The viewer at (390,322)-(636,478): its text rows from y 344, column 1.
constexpr int VIEWER_TEXT_X = 393 + 8, VIEWER_TEXT_Y = 344;
inline bool viewer_row_shows(const IndexedImage& image, int row, const std::string& text,
                             uint8_t colour) {
    return menus_test::text_at(image, VIEWER_TEXT_X, VIEWER_TEXT_Y + (row - 1) * 14, text.c_str(),
                               colour);
}
// Its title bar: light blue where the logo window has its own face.
inline bool viewer_open(const IndexedImage& image) {
    return menus_test::pixel(image, 500, 326) == 9;
}

constexpr uint64_t NO_SAMPLE = UINT64_MAX;

// The sample `kvtool decode --samples` writes in front of line `line` (from
// 0), NO_SAMPLE for a line without one.
inline uint64_t numbered_line_sample(const std::string& log, int line) {
    std::istringstream in(log);
    std::string text;
    for (int i = 0; i <= line; ++i)
        if (!std::getline(in, text)) return NO_SAMPLE;
    if (text.empty() || text[0] < '0' || text[0] > '9') return NO_SAMPLE;
    return std::stoull(text);
}

// An event of `kvtool decode --to jsonl`: what the tests compare.
struct JsonEvent {
    uint64_t start = 0;
    std::string kind;
    std::string value;
};

inline std::string json_field(const std::string& line, const std::string& name) {
    const std::string key = "\"" + name + "\":";
    const size_t at = line.find(key);
    if (at == std::string::npos) return {};
    size_t from = at + key.size();
    if (line[from] == '"') {
        const size_t end = line.find('"', from + 1);
        return line.substr(from + 1, end - from - 1);
    }
    const size_t end = line.find_first_of(",}", from);
    return line.substr(from, end - from);
}

// The UART recording of tests/captures as the analyser holds it: its first
// 60000 samples, raw.
const std::string UART_CAPTURE = "uart.bin";
constexpr size_t BUFFER_SAMPLES = 60000;

// The analyser started on a copy of a capture of tests/captures, or on
// UART_CAPTURE (none: on "Новый"'s empty buffer).
class Jump {
  public:
    explicit Jump(const std::string& capture) : capture_(capture) {
        // A run that went wrong (a key landing on the panel's Осциллограф)
        // fails instead of waiting for ever.
        session_.set_time_limit(std::chrono::seconds(30));
        if (capture == UART_CAPTURE) {
            const fs::path out = session_.dir().file(capture);
            const std::string line = std::string(LA_BINARY_DIR) + "/tools/kvtool convert " +
                                     LA_SOURCE_DIR + "/tests/captures/uart_counter_19200_8n1.sr " +
                                     out.string();
            EXPECT_EQ(std::system(line.c_str()), 0) << line;
            std::string samples = shell_test::read_file(out);
            EXPECT_GT(samples.size(), BUFFER_SAMPLES);
            samples.resize(BUFFER_SAMPLES);
            shell_test::write_file(out, samples);
        } else if (!capture.empty()) {
            fs::copy_file(fs::path(LA_SOURCE_DIR) / "tests/captures" / capture,
                          session_.dir().file(capture));
        }
    }
    std::string shot(const std::string& name) const { return session_.shot(name); }
    IndexedImage image(const std::string& name) const { return session_.image(name); }
    void run(const std::string& script) const {
        std::vector<std::string> args;
        if (!capture_.empty()) args.push_back(capture_);
        session_.run(script, {{"LA_LPT1", "sim:demo"}}, args);
    }
    // kvtool decode ARGUMENTS on the same capture.
    std::string kvtool(const std::string& arguments) const {
        const test_support::ScopedTempDir dir("event-jump-run");
        const fs::path out = dir / "kvtool.out";
        const std::string line = std::string(LA_BINARY_DIR) + "/tools/kvtool decode " + arguments +
                                 " " + session_.dir().file(capture_).string() + " > " +
                                 out.string();
        EXPECT_EQ(std::system(line.c_str()), 0) << line;
        return shell_test::read_file(out);
    }
    std::vector<JsonEvent> events(const std::string& protocol) const {
        std::vector<JsonEvent> events;
        std::istringstream in(kvtool("-p " + protocol + " --to jsonl"));
        for (std::string line; std::getline(in, line);) {
            events.push_back(JsonEvent{std::stoull(json_field(line, "start_sample")),
                                       json_field(line, "kind"), json_field(line, "value")});
        }
        return events;
    }
    // Line `line` (from 0) of the decode.log the analyser wrote.
    std::string log_line(int line) const {
        std::istringstream in(shell_test::read_file(session_.dir().file("decode.log")));
        std::string text;
        for (int i = 0; i <= line; ++i) std::getline(in, text);
        return text;
    }
    const menus_test::Session& session() const { return session_; }

  private:
    menus_test::Session session_;
    std::string capture_;
};

}  // namespace event_jump_test

namespace event_jump_test {

// "Поиск", the last entry of " Протокол ": below the protocols, the
// separator and "Параметры протокола".
inline std::string open_search(size_t protocols) {
    const int y = 30 + 18 * static_cast<int>(protocols) + 9 + 18;
    return "click 300 8\nclick 320 " + std::to_string(y) + "\n";
}
const menus_test::Box SEARCH_BOX{140, 150, 500, 275};
constexpr uint8_t RED = 4;  // what the box says went wrong

// Does `text_cp866` stand in `colour` anywhere in `box` (its first cell's
// corner inside it)?
inline bool text_in_box(const IndexedImage& image, const menus_test::Box& box,
                        const std::string& text_cp866, uint8_t colour) {
    for (int y = box.y1; y <= box.y2; ++y)
        for (int x = box.x1; x <= box.x2; ++x)
            if (menus_test::text_at(image, x, y, text_cp866.c_str(), colour)) return true;
    return false;
}

}  // namespace event_jump_test
