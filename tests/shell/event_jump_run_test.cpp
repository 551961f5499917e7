// From the decoded traffic to the samples in the built analyser, headless in
// virtual time: Enter and a double click on a log line, F3 and Ctrl+F3 land
// on the sample `kvtool decode --to jsonl` gives for the event ("Начало" and
// "Метка" read from the status line), and say "Не найдено" where there is no
// event to go to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "event_jump_screen.h"

namespace {

using namespace menus_test;
using namespace event_jump_test;
namespace fs = std::filesystem;

const std::string CAPTURE_24C02 = "24c02_fx2_powerup.bin";
const std::string CAPTURE_UART = UART_CAPTURE;

// Enter on the line chosen with Down (from the first line shown), or a double
// click on its row: the viewer closes and the line's event is at the left.
TEST(EventJumpRun, ALogLineTakesTheViewToItsEvent) {
    struct Case {
        const char* capture;
        const char* protocol;  // kvtool's name
        int menu_row;          // in " Протокол "
        int line;              // of the log, from 0
        bool double_click;
    };
    for (const Case c :
         {Case{"24c02_fx2_powerup.bin", "i2c", 0, 3, false},
          Case{"24c02_fx2_powerup.bin", "24c02", 1, 6, true}, Case{"uart.bin", "uart", 5, 3, false},
          Case{"uart.bin", "uart", 5, 2, true}}) {
        SCOPED_TRACE(std::string(c.capture) + " " + c.protocol + " line " + std::to_string(c.line));
        Jump run(c.capture);
        std::string choose;
        if (c.double_click) {
            const std::string row = std::to_string(VIEWER_TEXT_Y + c.line * 14 + 7);
            choose = "click 480 " + row + "\nclick 480 " + row + "\n";
        } else {
            for (int i = 0; i <= c.line; ++i) choose += "key Down\n";
            choose += run.shot("chosen.png") + "key Enter\n";
        }
        run.run(choose_protocol(c.menu_row) + DECODE + choose + run.shot("jumped.png"));
        const uint64_t sample = numbered_line_sample(
            run.kvtool("-p " + std::string(c.protocol) + " --samples"), c.line);
        ASSERT_NE(sample, NO_SAMPLE);
        // The event kvtool gives begins there: the jump went to it.
        const std::vector<JsonEvent> events = run.events(c.protocol);
        EXPECT_TRUE(std::any_of(events.begin(), events.end(),
                                [&](const JsonEvent& e) { return e.start == sample; }));
        const IndexedImage jumped = run.image("jumped.png");
        EXPECT_EQ(status_number(jumped, START_X), static_cast<int>(sample));
        EXPECT_EQ(status_number(jumped, MARK_X), static_cast<int>(sample));
        // The viewer is gone: the logo window is back.
        EXPECT_FALSE(viewer_open(jumped));
        if (!c.double_click) {
            // The chosen line white on blue.
            EXPECT_TRUE(
                viewer_row_shows(run.image("chosen.png"), c.line + 1, run.log_line(c.line), WHITE));
        }
    }
}

// The header and a memory map's lines tell of no event: Enter leaves the
// viewer open and the view where it was.
TEST(EventJumpRun, ALineOfNoEventLeadsNowhere) {
    for (const bool map_line : {false, true}) {
        SCOPED_TRACE(map_line ? "memory map" : "header");
        Jump run(CAPTURE_24C02);
        // The 24C02's log ends with its map, from line 16 on.
        const std::string go = repeat("key Down\n", map_line ? 17 : 1);
        run.run(choose_protocol(1) + DECODE + go + "key Enter\n" + run.shot("after.png"));
        if (map_line) {
            ASSERT_EQ(run.log_line(16).rfind("00: C0 B4", 0), 0u) << run.log_line(16);
        }
        const IndexedImage after = run.image("after.png");
        EXPECT_TRUE(viewer_open(after));
        EXPECT_EQ(status_number(after, START_X), 0);
        EXPECT_EQ(status_number(after, MARK_X), 0);
    }
}

TEST(EventJumpRun, F3AndCtrlF3GoToTheNextAndPreviousEvent) {
    Jump run(CAPTURE_24C02);
    run.run(DECODE + "key Esc\nkey F3\n" + run.shot("f3.png") + "key F3\nkey F3\n" +
            run.shot("f3x3.png") + "key F3 ctrl\n" + run.shot("back.png") + "key End\n" +
            run.shot("end.png") + "key F3 ctrl\n" + run.shot("end_back.png"));
    std::set<uint64_t> starts;
    for (const JsonEvent& e : run.events("i2c")) starts.insert(e.start);
    const std::vector<uint64_t> s(starts.begin(), starts.end());
    ASSERT_GE(s.size(), 4u);
    // From the view at 0 the first event after it, and so on.
    ASSERT_GT(s[0], 0u);
    EXPECT_EQ(status_number(run.image("f3.png"), START_X), static_cast<int>(s[0]));
    EXPECT_EQ(status_number(run.image("f3.png"), MARK_X), static_cast<int>(s[0]));
    EXPECT_EQ(status_number(run.image("f3x3.png"), START_X), static_cast<int>(s[2]));
    EXPECT_EQ(status_number(run.image("back.png"), START_X), static_cast<int>(s[1]));
    EXPECT_EQ(status_number(run.image("back.png"), MARK_X), static_cast<int>(s[1]));
    // From the end of the recording, past every event, the last one.
    const int end = status_number(run.image("end.png"), START_X);
    ASSERT_GT(end, static_cast<int>(s.back()));
    EXPECT_EQ(status_number(run.image("end_back.png"), START_X), static_cast<int>(s.back()));
}

// An event beyond the last position of the view: F3 puts the mark on it, the
// view staying at its end, and the next F3 goes on from that event, not from
// the view (there is none after it).
TEST(EventJumpRun, F3GoesOnPastTheLastPositionOfTheView) {
    Jump run(CAPTURE_UART);
    run.run(choose_protocol(5) + DECODE + "key Esc\nkey End\n" + run.shot("end.png") + "key F3\n" +
            run.shot("last.png") + "key F3\n" + run.shot("none.png") + "key Esc\nkey F3 ctrl\n" +
            run.shot("back.png"));
    std::set<uint64_t> starts;
    for (const JsonEvent& e : run.events("uart")) starts.insert(e.start);
    const int view_end = status_number(run.image("end.png"), START_X);
    // The case this test is about: one event starts past the view's end.
    ASSERT_EQ(std::count_if(starts.begin(), starts.end(),
                            [&](uint64_t s) { return s > static_cast<uint64_t>(view_end); }),
              1);
    const auto last = std::prev(starts.end());
    const IndexedImage shown = run.image("last.png");
    EXPECT_EQ(status_number(shown, START_X), view_end);
    EXPECT_EQ(status_number(shown, MARK_X), static_cast<int>(*last));
    EXPECT_TRUE(message_line_shows(run.image("none.png"), 0, 1, "Не найдено"_cp866));
    EXPECT_EQ(status_number(run.image("back.png"), START_X), static_cast<int>(*std::prev(last)));
}

// No decode, a decode that found nothing, a decode the buffer has changed
// since (Сжатие moves every sample and decodes nothing): "Не найдено".
TEST(EventJumpRun, F3SaysNotFoundWhereThereIsNoEventToGoTo) {
    struct Case {
        const char* what;
        std::string before;
        bool capture;
    };
    const std::string COMPRESS = "click 144 8\nclick 172 67\n";
    for (const Case& c :
         {Case{"no decode", "", true}, Case{"nothing decoded", DECODE + "key Esc\n", false},
          Case{"compressed since", DECODE + "key Esc\n" + COMPRESS, true}}) {
        for (const char* key : {"key F3\n", "key F3 ctrl\n"}) {
            SCOPED_TRACE(std::string(c.what) + ": " + key);
            Jump run(c.capture ? CAPTURE_24C02 : "");
            run.run(c.before + "key End\n" + key + run.shot("not_found.png") + "key Esc\n");
            EXPECT_TRUE(message_line_shows(run.image("not_found.png"), 0, 1, "Не найдено"_cp866));
        }
    }
}

}  // namespace
