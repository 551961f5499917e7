#pragma once
// Number questions: the question text, "? ", a line typed with echo and
// backspace, Enter. An empty line is 0; a line that is no number gets
// "Redo from start" and the same question again.
#include <array>
#include <string_view>

#include "ronsel/number.h"

namespace ronsel {

// The longest answer line. Further characters are refused (not echoed, not
// kept) until the user deletes some: the buffer is fixed and never overflows.
constexpr int INPUT_LINE_MAX = 80;

struct InputLine {
    std::array<char, INPUT_LINE_MAX> text{};
    int length = 0;
    std::string_view view() const { return {text.data(), static_cast<size_t>(length)}; }
};

// Reads one line at the cursor: printable characters (code page 866, 20h and
// above) are echoed and kept, Backspace deletes the last one, Esc deletes the
// whole line, Enter ends it and moves the cursor to the next row. Other keys
// do nothing.
InputLine read_line();

// Prints `question` (code page 866) and "? ", reads lines until one is a
// number, and returns it.
Number ask_number(std::string_view question);

}  // namespace ronsel
