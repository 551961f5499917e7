// "Поиск" in the built analyser, headless in virtual time: hex bytes, a quoted
// text and a kind each land on the sample `kvtool decode --to jsonl` gives
// for the first event of the match; "Не найдено" and a text that is none of
// the three say so in the box, which keeps what was typed.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "decode/protocol_table.h"
#include "event_jump_screen.h"

namespace {

using namespace menus_test;
using namespace event_jump_test;

std::string search(const std::string& typed) {
    const std::string type = typed.empty() ? "" : "type " + typed + "\n";
    return open_search(decode::protocols().size()) + type + "key Enter\n";
}

// The start of the first event of `kind` (and `value`, if given) after
// `after`, and of the value `then` after it where given: what the search
// should find.
std::optional<uint64_t> first_of(const std::vector<JsonEvent>& events, const std::string& kind,
                                 const std::string& value, uint64_t after,
                                 const std::string& then = "") {
    for (size_t i = 0; i < events.size(); ++i) {
        const JsonEvent& e = events[i];
        if (e.start <= after || e.kind != kind || (!value.empty() && e.value != value)) continue;
        if (!then.empty()) {
            size_t j = i + 1;
            while (j < events.size() && events[j].kind != kind) ++j;
            if (j == events.size() || events[j].value != then) continue;
        }
        return e.start;
    }
    return std::nullopt;
}

TEST(SearchBoxRun, EachFormLandsOnTheFirstEventOfItsMatch) {
    struct Case {
        const char* capture;
        const char* protocol;
        int menu_row;
        const char* typed;
        const char* kind;  // of the events matched in kvtool's JSON Lines
        const char* value;
        const char* then;  // a second value that must follow
    };
    for (const Case c : {Case{"24c02_fx2_powerup.bin", "i2c", 0, "B4 04", "data", "B4", "04"},
                         Case{"24c02_fx2_powerup.bin", "i2c", 0, "b404", "data", "B4", "04"},
                         Case{"24c02_fx2_powerup.bin", "i2c", 0, "NAK", "nak", "", ""},
                         Case{"uart.bin", "uart", 5, "\"\\x90\\x91\"", "frame", "90", "91"},
                         Case{"uart.bin", "uart", 5, "data=A3", "frame", "A3", ""}}) {
        SCOPED_TRACE(std::string(c.protocol) + ": " + c.typed);
        Jump run(c.capture);
        run.run(choose_protocol(c.menu_row) + DECODE + "key Esc\n" + search(c.typed) +
                run.shot("found.png") + open_search(decode::protocols().size()) +
                run.shot("again.png") + "key Enter\n" + run.shot("next.png"));
        const std::vector<JsonEvent> events = run.events(c.protocol);
        const std::optional<uint64_t> want = first_of(events, c.kind, c.value, 0, c.then);
        ASSERT_TRUE(want);
        const IndexedImage found = run.image("found.png");
        EXPECT_EQ(status_number(found, START_X), static_cast<int>(*want));
        EXPECT_EQ(status_number(found, MARK_X), static_cast<int>(*want));
        // The box again offers the text; Enter finds the next place, or says
        // there is none.
        EXPECT_TRUE(text_in_box(run.image("again.png"), SEARCH_BOX, c.typed, BLACK));
        const IndexedImage next = run.image("next.png");
        if (const std::optional<uint64_t> after =
                first_of(events, c.kind, c.value, *want, c.then)) {
            EXPECT_EQ(status_number(next, START_X), static_cast<int>(*after));
        } else {
            EXPECT_TRUE(text_in_box(next, SEARCH_BOX, "Не найдено"_cp866, RED));
        }
    }
}

// Nothing matches, nothing was decoded, a text of none of the forms: the box
// says so, stays open with the text, and the view stays where it was.
TEST(SearchBoxRun, TheBoxSaysWhatWentWrongAndKeepsTheText) {
    struct Case {
        const char* what;
        bool decode;
        const char* typed;
        std::string note;
    };
    const std::string NOT_FOUND = "Не найдено"_cp866;
    const std::string NOT_A_FORM = "Это не байты, не текст и не вид события"_cp866;
    for (const Case& c :
         {Case{"no match", true, "DE AD", NOT_FOUND}, Case{"no decode", false, "NAK", NOT_FOUND},
          Case{"not a form", true, "zz!", NOT_A_FORM},
          Case{"an odd digit", true, "B4 0", NOT_A_FORM},
          Case{"an open quote", true, "\"OK", NOT_A_FORM}, Case{"nothing", true, "", NOT_A_FORM}}) {
        SCOPED_TRACE(c.what);
        Jump run("24c02_fx2_powerup.bin");
        run.run(std::string(c.decode ? DECODE + "key Esc\n" : "") + search(c.typed) +
                run.shot("said.png") + "key Esc\n" + run.shot("closed.png"));
        const IndexedImage said = run.image("said.png");
        EXPECT_TRUE(text_in_box(said, SEARCH_BOX, c.note, RED));
        if (c.typed[0] != '\0') {
            EXPECT_TRUE(text_in_box(said, SEARCH_BOX, c.typed, BLACK));
        }
        EXPECT_EQ(status_number(said, START_X), 0);
        // Esc closes it; the view has not moved.
        const IndexedImage closed = run.image("closed.png");
        EXPECT_FALSE(text_in_box(closed, SEARCH_BOX, c.note, RED));
        EXPECT_EQ(status_number(closed, START_X), 0);
    }
}

}  // namespace
