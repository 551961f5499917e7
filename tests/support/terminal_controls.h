#pragma once
// Whether a program's message would make a terminal do something rather
// than show it: the check of every test that feeds hostile text in.
#include <cstdint>
#include <string>

namespace test_support {

// A byte a terminal may act on: a C0 control, DEL, a C1 control in UTF-8,
// or any byte from 80h that is not part of a whole UTF-8 sequence (a lone
// 9Bh is CSI to a terminal that reads bytes).
inline bool holds_control(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) return true;
        if (c < 0x80) {
            ++i;
            continue;
        }
        const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        if (length == 0 || i + length > text.size()) return true;
        uint32_t code = c & (0x7Fu >> length);
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return true;
            code = code << 6 | (next & 0x3Fu);
        }
        if (code <= 0x9F) return true;
        i += length;
    }
    return false;
}

// The same for what a program printed: its lines, each ended by a newline.
inline bool lines_hold_control(const std::string& text) {
    size_t from = 0;
    while (from < text.size()) {
        size_t to = text.find('\n', from);
        if (to == std::string::npos) to = text.size();
        if (holds_control(text.substr(from, to - from))) return true;
        from = to + 1;
    }
    return false;
}

}  // namespace test_support
