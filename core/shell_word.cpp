/*
 * Makes a text one shell word; an empty one becomes '' because it would otherwise vanish from the
 * command line.
 */
#include "core/shell_word.h"

#include <cstring>

namespace core {

namespace {

bool is_literal(char c) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    // strchr also finds the terminating NUL, so without the test a NUL would pass as literal.
    return alnum || (c != '\0' && std::strchr("_-.,:=/+@%", c) != nullptr);
}

}  // namespace

std::string shell_word(std::string_view text) {
    bool plain = !text.empty();
    for (const char c : text) plain = plain && is_literal(c);
    if (plain) return std::string(text);
    std::string word = "'";
    for (const char c : text) {
        // Unsigned, so bytes from 0x80 up (UTF-8) don't compare as below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\'') {
            word += "'\\''";
        } else if (byte < 0x20 || byte == 0x7F) {
            word += '?';
        } else {
            word += c;
        }
    }
    return word + "'";
}

}  // namespace core
