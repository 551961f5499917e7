#pragma once
// The numbers the user answers with, read the way a BASIC INPUT reads a
// numeric variable, and printed the way BASIC prints one.
//
// An answer is held as an exact decimal (sign, significant digits, position
// of the decimal point), never as binary floating point: "1.0000000000000001"
// must not select menu item 1 just because a double cannot tell it from 1.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace ronsel {

// Limits of what an answer can hold. The digits are bounded by the input
// line; the magnitude by the range of a BASIC single-precision variable
// (about 1E-38 to 1E+38), so that an answer like 1E+999999 is refused instead
// of being kept or printed as something it is not.
constexpr int NUMBER_MAX_DIGITS = 96;
constexpr int NUMBER_MAX_POINT = 38;   // |x| < 1E+38
constexpr int NUMBER_MIN_POINT = -37;  // |x| >= 1E-38

struct Number {
    bool negative = false;
    // Significant digits '1'..'9' at both ends, ASCII; none for zero.
    int digit_count = 0;
    std::array<char, NUMBER_MAX_DIGITS> digits{};
    // value = 0.d1 d2 ... dn * 10^point
    int point = 0;

    bool is_zero() const { return digit_count == 0; }
    bool operator==(const Number& other) const;
};

// Reads one answer line. Accepted: blanks, an optional sign, digits with at
// most one decimal point (at least one digit), an optional exponent (E or e,
// an optional sign, at least one digit), blanks. A line of nothing but blanks
// is 0. Anything else, or a value beyond the limits above, is no number.
std::optional<Number> parse_number(std::string_view line);

Number number_from_int(long value);
// True when the answer is exactly `value` (1.0 is 1, 1.5 is no integer).
bool number_is(const Number& n, long value);

// The printed form: a blank or a minus sign, the shortest decimal form
// (".5", "1000", "1.5E+22", "1E-7"), and one trailing blank.
std::string format_number(const Number& n);

}  // namespace ronsel
