/*
 * Converts whole strings between code page 866 and UTF-8 at run time, one character at a time,
 * using the table and the decoder of the header.
 */
#include "platform/text.h"

namespace platform {

namespace {

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // U+0416 gives D0 96: its upper bits 10h go into the lead byte, its low six bits 16h into
        // the second.
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        // Code page 866 reaches no further than the Basic Multilingual Plane.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::string cp866_to_utf8(std::string_view cp866) {
    std::string out;
    out.reserve(cp866.size() * 2);
    for (char c : cp866) append_utf8(out, CP866_TO_UNICODE[static_cast<uint8_t>(c)]);
    return out;
}

std::string utf8_to_cp866(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const Utf8Step step = decode_utf8_at(utf8, pos);
        const int byte = step.valid ? cp866_from_code_point(step.code_point) : -1;
        out += byte < 0 ? '?' : static_cast<char>(static_cast<uint8_t>(byte));
        // The length is at least 1 even for damaged input, so the loop ends; a cut-short E2 82
        // yields one '?'.
        pos += step.length;
    }
    return out;
}

}  // namespace platform
