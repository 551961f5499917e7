/*
 * Checks the conversion between UTF-8 and code page 866 at three levels: literals converted while
 * compiling, the 256-entry table with its reverse lookup, and the run-time string functions. Text
 * that maps must come back unchanged, and each piece that does not becomes one question mark. The
 * converter, the length count and the encodability check must agree on the same input, so the
 * tests on bad and random bytes ask all three.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>

namespace {

using platform::operator""_cp866;
using platform::operator""_cp866_view;

// Conversions happen at compile time; these fail the build if they break.
// (З is 87h: А-Я run from 80h in alphabetical order.)
static_assert("Запись"_cp866_view == "\x87\xA0\xAF\xA8\xE1\xEC");
static_assert("Запись"_cp866_view.size() == 6);
// Ё stands outside the run of А-Я, at F0h; ж is the seventh small letter, A0h + 6 = A6h.
static_assert(u8"Ёж"_cp866_view == "\xF0\xA6");
static_assert(""_cp866_view.empty());
static_assert(platform::cp866_encodable("Длина: 60000 ╔═╗ №"));
static_assert(!platform::cp866_encodable("Zürich"));
static_assert(!platform::cp866_encodable("\xD0"));  // cut short
static_assert(platform::cp866_length("Метка") == 5);

TEST(Cp866Table, HoldsTheCodePage) {
    struct Case {
        uint8_t byte;
        char32_t code_point;
    };
    // Small letters come in two runs, а-п at A0h-AFh and р-я from E0h, with box-drawing characters
    // between them. The cases sit at those edges, where a single offset for the alphabet would
    // fail.
    const Case cases[] = {
        {0x00, 0x0000}, {0x03, 0x0003}, {0x0A, 0x000A}, {0x41, U'A'}, {0x7E, U'~'}, {0x7F, 0x007F},
        {0x80, U'А'},   {0x8F, U'П'},   {0x9F, U'Я'},   {0xA0, U'а'}, {0xAF, U'п'}, {0xB0, U'░'},
        {0xB2, U'▓'},   {0xB3, U'│'},   {0xC4, U'─'},   {0xC9, U'╔'}, {0xCE, U'╬'}, {0xDA, U'┌'},
        {0xDB, U'█'},   {0xDF, U'▀'},   {0xE0, U'р'},   {0xEF, U'я'}, {0xF0, U'Ё'}, {0xF1, U'ё'},
        {0xF6, U'Ў'},   {0xF8, U'°'},   {0xF9, U'∙'},   {0xFB, U'√'}, {0xFC, U'№'}, {0xFE, U'■'},
        {0xFF, 0x00A0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::CP866_TO_UNICODE[c.byte], c.code_point) << "byte " << int(c.byte);
        EXPECT_EQ(platform::cp866_from_code_point(c.code_point), c.byte) << "byte " << int(c.byte);
    }
}

TEST(Cp866Table, IsOneToOne) {
    // A set drops duplicates, so 256 entries mean that no two bytes share a character. If two did,
    // the reverse lookup could return only one of them.
    std::set<char32_t> seen(platform::CP866_TO_UNICODE.begin(), platform::CP866_TO_UNICODE.end());
    EXPECT_EQ(seen.size(), 256u);
}

TEST(Cp866Text, EveryByteSurvivesARoundTripThroughUtf8) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    const std::string utf8 = platform::cp866_to_utf8(all);
    EXPECT_EQ(platform::utf8_to_cp866(utf8), all);
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(platform::utf8_to_cp866(platform::cp866_to_utf8(one)), one) << "byte " << b;
    }
}

TEST(Cp866Text, ConvertsRussianTextBothWays) {
    EXPECT_EQ(platform::cp866_to_utf8("\x87\xA0\xAF\xA8\xE1\xEC"), "Запись");
    EXPECT_EQ(platform::cp866_to_utf8("\x84\xAB\xA8\xAD\xA0: 123"), "Длина: 123");
    EXPECT_EQ(platform::utf8_to_cp866("Ошибка"), "\x8E\xE8\xA8\xA1\xAA\xA0");
    EXPECT_EQ(platform::utf8_to_cp866("┌─┐"), "\xDA\xC4\xBF");
    // Embedded NUL bytes are text like any other.
    EXPECT_EQ(platform::cp866_to_utf8(std::string_view("a\0b", 3)), std::string("a\0b", 3));
}

TEST(Cp866Text, MarksEachUnmappableOrBrokenPieceWithOneQuestionMark) {
    struct Case {
        const char* name;
        std::string utf8;
        std::string cp866;
    };
    // A sequence cut short is one piece as far as its bytes fit: E2 94 gives one mark and the x
    // survives. A second byte that the lead byte does not allow ends the piece at once, so E0 80
    // AF gives one mark for E0 and one for each stray continuation byte, three in all.
    const Case cases[] = {
        {"latin letter outside the code page", "Zürich", "Z?rich"},
        {"euro sign", "5€", "5?"},
        {"four-byte character", "a\xF0\x9F\x98\x80z", "a?z"},
        {"stray continuation byte", "a\x80z", "a?z"},
        {"lead byte at the end", "\xD0\x97\xD0", "\x87?"},
        {"three-byte form cut short", "\xE2\x94x", "?x"},
        {"lead byte followed by ASCII",
         "\xD0"
         "A",
         "?A"},
        {"overlong slash", "\xC0\xAF", "??"},
        {"overlong three-byte", "\xE0\x80\xAF", "???"},
        {"surrogate", "\xED\xA0\x80", "???"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "????"},
        {"bytes never in UTF-8", "\xFE\xFF", "??"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::utf8_to_cp866(c.utf8), c.cp866) << c.name;
        EXPECT_EQ(platform::cp866_length(c.utf8), c.cp866.size()) << c.name;
        EXPECT_FALSE(platform::cp866_encodable(c.utf8)) << c.name;
    }
}

TEST(Cp866Text, SurvivesArbitraryBytes) {
    // Every byte string must convert without reading past its end: the
    // sanitizer build runs this over heap copies of exactly the input size.
    uint32_t state = 12345;
    for (int round = 0; round < 2000; ++round) {
        std::string input;
        const int size = round % 17;
        for (int i = 0; i < size; ++i) {
            // Unsigned arithmetic wraps at 2^32, so the fixed seed gives the same strings on each
            // run. The top byte is used because the low bits of such a generator repeat after
            // short periods.
            state = state * 1103515245u + 12345u;
            input += static_cast<char>(state >> 24);
        }
        const std::string out = platform::utf8_to_cp866(input);
        EXPECT_EQ(out.size(), platform::cp866_length(input));
        EXPECT_LE(out.size(), input.size());
        // A replaced piece comes back as a question mark, so only encodable input can equal its
        // round trip.
        if (platform::cp866_encodable(input)) {
            EXPECT_EQ(platform::cp866_to_utf8(out), input);
        }
    }
}

TEST(Cp866Literal, IsAStaticNulTerminatedArray) {
    const char* s = "Запись"_cp866;
    EXPECT_EQ(std::strlen(s), 6u);
    EXPECT_EQ(std::string(s), "\x87\xA0\xAF\xA8\xE1\xEC");
    // The same literal twice is the same array.
    EXPECT_EQ(static_cast<const void*>(s), static_cast<const void*>("Запись"_cp866));
    EXPECT_STREQ("   Запись  "_cp866, "   \x87\xA0\xAF\xA8\xE1\xEC  ");
    // The literal and the run-time converter must give the same bytes.
    EXPECT_STREQ("ВВЕДИТЕ НОМЕР LPT-ПОРТА LPT1= 1,LPT2 =2"_cp866,
                 platform::utf8_to_cp866("ВВЕДИТЕ НОМЕР LPT-ПОРТА LPT1= 1,LPT2 =2").c_str());
    EXPECT_STREQ("\x03Да"_cp866, "\x03\x84\xA0");
}

}  // namespace
