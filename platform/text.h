#pragma once
// Code page 866 <-> UTF-8. Every text the programs show is kept in code page
// 866, the Russian DOS code page the fonts are indexed by; the host world
// (source files, terminals, file names) speaks UTF-8.
//
// UI literals are written in UTF-8 and become code page 866 bytes at compile
// time:
//     using platform::operator""_cp866;
//     const char* s = "Запись"_cp866;   // static NUL-terminated bytes 8F A0 AF A8 E1 EC
//     constexpr std::string_view v = "Запись"_cp866_view;  // the same bytes, size() == 6
// A literal with a character that code page 866 cannot show does not compile.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

namespace detail {
// The upper half, 80h-FFh: Cyrillic, the box-drawing and shade characters of
// the IBM PC set, Ukrainian and Belarusian letters, a few signs.
inline constexpr std::array<char16_t, 128> CP866_UPPER_HALF = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // 80h А-З
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // 88h И-П
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // 90h Р-Ч
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // 98h Ш-Я
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // A0h а-з
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // A8h и-п
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0h ░▒▓│┤╡╢╖
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8h ╕╣║╗╝╜╛┐
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0h └┴┬├─┼╞╟
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8h ╚╔╩╦╠═╬╧
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0h ╨╤╥╙╘╒╓╫
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8h ╪┘┌█▄▌▐▀
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // E0h р-ч
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // E8h ш-я
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,  // F0h ЁёЄєЇїЎў
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,  // F8h °∙·√№¤■ NBSP
};
}  // namespace detail

// Byte -> Unicode code point. 00h-7Fh are ASCII; the control codes stay
// control codes in text (the 03h that centres a line of a question, line
// breaks), even though the fonts draw pictures for them.
inline constexpr std::array<char32_t, 256> CP866_TO_UNICODE = [] {
    std::array<char32_t, 256> table{};
    for (std::size_t b = 0; b < 0x80; ++b) table[b] = static_cast<char32_t>(b);
    for (std::size_t b = 0x80; b < 0x100; ++b) table[b] = detail::CP866_UPPER_HALF[b - 0x80];
    return table;
}();

// Code point -> byte, or -1 when code page 866 has no such character.
constexpr int cp866_from_code_point(char32_t code_point) {
    if (code_point < 0x80) return static_cast<int>(code_point);
    for (std::size_t i = 0; i < detail::CP866_UPPER_HALF.size(); ++i) {
        if (detail::CP866_UPPER_HALF[i] == code_point) return static_cast<int>(0x80 + i);
    }
    return -1;
}

// One step of UTF-8 decoding at `pos`. An ill-formed sequence (stray
// continuation byte, overlong form, surrogate, beyond U+10FFFF, cut short)
// gives valid == false and the length of its maximal well-formed-looking
// prefix (at least 1), so a decoder resumes right after the damage.
struct Utf8Step {
    char32_t code_point = 0;
    std::size_t length = 1;
    bool valid = false;
};

constexpr Utf8Step decode_utf8_at(std::string_view utf8, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<uint8_t>(utf8[i]); };
    const uint8_t lead = byte(pos);
    if (lead < 0x80) return {lead, 1, true};
    std::size_t need = 0;
    char32_t code_point = 0;
    uint8_t low = 0x80;   // allowed range of the second byte: rules out overlongs,
    uint8_t high = 0xBF;  // surrogates and code points past U+10FFFF
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        code_point = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        code_point = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {0, 1, false};
    }
    std::size_t length = 1;
    for (std::size_t k = 0; k < need; ++k) {
        if (pos + length >= utf8.size()) return {0, length, false};
        const uint8_t next = byte(pos + length);
        const uint8_t lo = k == 0 ? low : 0x80;
        const uint8_t hi = k == 0 ? high : 0xBF;
        if (next < lo || next > hi) return {0, length, false};
        code_point = (code_point << 6) | (next & 0x3F);
        ++length;
    }
    return {code_point, length, true};
}

// True when `utf8` is well-formed and every character has a code page 866 form.
constexpr bool cp866_encodable(std::string_view utf8) {
    for (std::size_t pos = 0; pos < utf8.size();) {
        const Utf8Step step = decode_utf8_at(utf8, pos);
        if (!step.valid || cp866_from_code_point(step.code_point) < 0) return false;
        pos += step.length;
    }
    return true;
}

// The number of code page 866 bytes utf8_to_cp866 makes of `utf8`.
constexpr std::size_t cp866_length(std::string_view utf8) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < utf8.size(); ++count) pos += decode_utf8_at(utf8, pos).length;
    return count;
}

std::string cp866_to_utf8(std::string_view cp866);
// Characters with no code page 866 form, and each ill-formed piece of
// UTF-8, become '?'.
std::string utf8_to_cp866(std::string_view utf8);

// A string literal as a template argument: the UTF-8 bytes without the
// terminating NUL are view().
template <std::size_t N>
struct FixedUtf8 {
    char bytes[N] = {};
    consteval FixedUtf8(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i) bytes[i] = s[i];
    }
    consteval FixedUtf8(const char8_t (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i) bytes[i] = static_cast<char>(s[i]);
    }
    constexpr std::string_view view() const { return {bytes, N - 1}; }
};

namespace detail {
// Deliberately not constexpr: reaching it while converting a literal stops
// the compilation, and the compiler's message names it.
void utf8_literal_has_no_cp866_form();

template <FixedUtf8 S>
consteval std::size_t literal_length() {
    if (!cp866_encodable(S.view())) utf8_literal_has_no_cp866_form();
    return cp866_length(S.view());
}

// One static array per distinct literal, shared by every use of it.
template <FixedUtf8 S>
struct Cp866Literal {
    static constexpr std::size_t LENGTH = literal_length<S>();
    static constexpr std::array<char, LENGTH + 1> BYTES = [] {
        std::array<char, LENGTH + 1> out{};
        const std::string_view in = S.view();
        std::size_t n = 0;
        for (std::size_t pos = 0; pos < in.size(); ++n) {
            const Utf8Step step = decode_utf8_at(in, pos);
            out[n] =
                static_cast<char>(static_cast<uint8_t>(cp866_from_code_point(step.code_point)));
            pos += step.length;
        }
        out[LENGTH] = '\0';
        return out;
    }();
};
}  // namespace detail

template <FixedUtf8 S>
consteval const char* operator""_cp866() {
    return detail::Cp866Literal<S>::BYTES.data();
}

template <FixedUtf8 S>
consteval std::string_view operator""_cp866_view() {
    return {detail::Cp866Literal<S>::BYTES.data(), detail::Cp866Literal<S>::LENGTH};
}

}  // namespace platform
