// The input line's editing on texts of more than one byte a character: the
// caret steps over whole characters (an ill-formed byte is one, as it is one
// cell on the screen), and the byte limit refuses a character that would not
// fit whole.
#include "kit/input_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keyboard.h"

namespace {

platform::KeyStroke scan(uint8_t code) {
    return platform::KeyStroke{code, 0, 0};
}
platform::KeyStroke typed(uint8_t cp866) {
    return platform::KeyStroke{0x20, cp866, 0};
}

TEST(KitInputLine, TheCaretStepsOverWholeCharacters) {
    kit::InputLine line;
    line.max_bytes = 64;
    // "д" (2 bytes), an ill-formed byte, "x".
    kit::input_line_set(line, "\xD0\xB4\xFFx", false);
    EXPECT_EQ(line.caret, 4u);
    struct Step {
        platform::KeyStroke key;
        std::string text;
        size_t caret;
    };
    const std::vector<Step> steps = {
        {scan(platform::scan::LEFT), "\xD0\xB4\xFFx", 3},
        {scan(platform::scan::LEFT), "\xD0\xB4\xFFx", 2},
        {scan(platform::scan::BACKSPACE), "\xFFx", 0},
        {scan(platform::scan::LEFT), "\xFFx", 0},
        {scan(platform::scan::DEL), "x", 0},
        {typed(0xAB), "\xD0\xBBx", 2},  // "л" in code page 866, kept in UTF-8
        {scan(platform::scan::END), "\xD0\xBBx", 3},
        {scan(platform::scan::DEL), "\xD0\xBBx", 3},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(kit::input_line_key(line, steps[i].key));
        EXPECT_EQ(line.text, steps[i].text);
        EXPECT_EQ(line.caret, steps[i].caret);
    }
    // Keys that are not the line's.
    EXPECT_FALSE(kit::input_line_key(line, scan(platform::scan::UP)));
    EXPECT_FALSE(kit::input_line_key(line, scan(platform::scan::F1)));
}

TEST(KitInputLine, ACharacterThatWouldNotFitWholeIsRefused) {
    kit::InputLine line;
    line.max_bytes = 3;
    kit::input_line_set(line, "ab", true);
    // The offered text goes, so "л" fits in place of it.
    EXPECT_TRUE(kit::input_line_key(line, typed(0xAB)));
    EXPECT_EQ(line.text, "\xD0\xBB");
    EXPECT_TRUE(kit::input_line_key(line, typed(0xAB)));  // two more bytes: refused
    EXPECT_EQ(line.text, "\xD0\xBB");
    EXPECT_TRUE(kit::input_line_key(line, typed('z')));
    EXPECT_EQ(line.text, "\xD0\xBBz");
    EXPECT_TRUE(kit::input_line_key(line, typed('z')));
    EXPECT_EQ(line.text, "\xD0\xBBz");
    // A text longer than the limit is not taken at all.
    kit::input_line_set(line, "abcd", true);
    EXPECT_EQ(line.text, "");
    EXPECT_FALSE(line.proposed);
}

}  // namespace
