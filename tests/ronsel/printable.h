#pragma once
// Test parameters as text that is safe in a test's name (ctest keeps the
// printed parameter in it): letters, digits and . + - stay, anything else
// becomes _HH, an empty text "empty".
#include <cstdio>
#include <string>
#include <string_view>

namespace ronsel_test {

inline std::string printable(std::string_view text) {
    if (text.empty()) return "empty";
    std::string out;
    for (char c : text) {
        const unsigned char b = static_cast<unsigned char>(c);
        const bool plain = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') ||
                           (b >= 'a' && b <= 'z') || b == '.' || b == '+' || b == '-';
        if (plain) {
            out += c;
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "_%02X", b);
            out += hex;
        }
    }
    return out;
}

}  // namespace ronsel_test
