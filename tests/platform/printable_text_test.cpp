// Outside text as a message repeats it: what a terminal would act on is
// escaped as coreutils' quotearg "escape" style does, what it only shows
// stays as it is.
#include "platform/printable_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/terminal_controls.h"

namespace {

using platform::printable_text;
using test_support::holds_control;

// Each row goes through printable_text twice over: the exact spelling is compared, then
// holds_control looks at the result on its own, so a wrong expected string that still holds a
// control would also fail.
TEST(PrintableText, EscapesWhatATerminalActsOnAndKeepsTheRest) {
    struct Case {
        const char* name;
        std::string text, printable;
    };
    // Bytes with no letter escape become a backslash and three octal digits: 0x9b is 2*64 + 3*8 +
    // 3, hence 233. An input backslash is doubled, or the text \033 would read like an escaped
    // ESC. Literals are split after \x9b because a hex escape would swallow the 2.
    const std::vector<Case> cases = {
        {"plain", "capture.vcd", "capture.vcd"},
        {"empty", "", ""},
        {"title", "\033]0;pwned\007", "\\033]0;pwned\\a"},
        {"clear_screen", "\033[2J\033[H", "\\033[2J\\033[H"},
        {"named_controls", "a\tb\nc\rd\be\ff\vg", "a\\tb\\nc\\rd\\be\\ff\\vg"},
        {"other_controls", std::string("\x00\x01\x1f", 3), "\\000\\001\\037"},
        {"del", "x\x7fy", "x\\177y"},
        {"backslash", "C:\\033", "C:\\\\033"},
        {"utf8_kept", "файл-µ-€-𝄞.sr", "файл-µ-€-𝄞.sr"},
        {"c1_in_utf8",
         "\xc2\x9b"
         "2J",
         "\\302\\2332J"},
        {"lone_c1_byte",
         "\x9b"
         "2J",
         "\\2332J"},
        {"stray_continuation", "a\x80z", "a\\200z"},
        {"cut_sequence", "a\xd0", "a\\320"},
        {"overlong_slash", "\xc0\xaf", "\\300\\257"},
        {"surrogate", "\xed\xa0\x80", "\\355\\240\\200"},
        {"beyond_unicode", "\xf4\x90\x80\x80", "\\364\\220\\200\\200"},
        {"invalid_byte", "\xff\xfe", "\\377\\376"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = printable_text(c.text);
        EXPECT_EQ(out, c.printable);
        EXPECT_FALSE(holds_control(out));
    }
}

TEST(PrintableText, EveryByteAloneAndAfterALeadGivesNoControl) {
    for (int a = 0; a < 256; ++a) {
        // Bytes from 0xC0 up meet all 256 second bytes; below that the step of 255 leaves only 0
        // and 255, neither a UTF-8 continuation.
        for (int b = 0; b < 256; b += (a >= 0xC0 ? 1 : 255)) {
            const std::string text = {static_cast<char>(a), static_cast<char>(b), 'x'};
            EXPECT_FALSE(holds_control(printable_text(text))) << a << " " << b;
        }
    }
}

}  // namespace
