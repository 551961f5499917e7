/*
 * Makes text fit for messages by copying printable ASCII and well-formed UTF-8 as they are and
 * writing every other byte as a backslash escape. printable_text walks the string and asks
 * printable_char_bytes for the length of the character at each position; 0 means that one byte is
 * escaped. The position must lie inside the text, as the lookup does not check it.
 */
#include "platform/printable_text.h"

#include <cstdint>

namespace platform {

namespace {

// The length of the whole UTF-8 sequence of a printable character at
// `text[at]` (a byte from 80h), or 0 when the bytes there are not one (a
// stray continuation byte, a cut or overlong sequence, a surrogate, a C1
// control).
size_t printable_sequence(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(at);
    size_t length = 0;
    uint32_t code = 0;
    // C0h and C1h could only start overlong forms, and leads from F5h lie beyond 10FFFFh.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() - at < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(at + i) & 0x3Fu);
    }
    // Smallest code that needs each length, indexed by length: E0h 80h 80h decodes to 0, below
    // 800h, and is refused as overlong.
    static constexpr uint32_t LEAST[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < LEAST[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    if (code <= 0x9F) return 0;  // U+0080-U+009F: the C1 controls
    return length;
}

// Always three digits, so a digit that follows in the text cannot be read as part of the escape:
// 1Bh becomes \033.
void put_octal(std::string& out, uint8_t value) {
    out += '\\';
    out += static_cast<char>('0' + (value >> 6));
    out += static_cast<char>('0' + (value >> 3 & 7));
    out += static_cast<char>('0' + (value & 7));
}

}  // namespace

size_t printable_char_bytes(std::string_view text, size_t at) {
    const auto c = static_cast<uint8_t>(text[at]);
    if (c >= 0x80) return printable_sequence(text, at);
    // The backslash counts as unprintable so that it gets doubled and cannot be mistaken for an
    // escape.
    return c >= 0x20 && c < 0x7F && c != '\\' ? 1 : 0;
}

std::string printable_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        if (const size_t length = printable_char_bytes(text, at)) {
            out.append(text.substr(at, length));
            at += length;
            continue;
        }
        // Steps over a single byte even in a bad sequence, so a valid character right after it is
        // still found.
        const auto c = static_cast<uint8_t>(text[at++]);
        switch (c) {
            case '\a':
                out += "\\a";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\v':
                out += "\\v";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                put_octal(out, c);
                break;
        }
    }
    return out;
}

}  // namespace platform
