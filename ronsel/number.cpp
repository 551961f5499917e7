#include "ronsel/number.h"

#include <algorithm>
#include <cstdint>

namespace ronsel {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Fixed notation for values from 1E-6 up to below 1E+21, exponent notation
// outside: the same split the shortest-form printers of most languages use.
constexpr int FIXED_MAX_POINT = 21;
constexpr int FIXED_MIN_POINT = -5;

// An exponent this large already puts any line's value out of range; stop
// accumulating there so that thousands of exponent digits cannot overflow.
constexpr int64_t EXPONENT_CAP = 1000000;

}  // namespace

bool Number::operator==(const Number& other) const {
    if (negative != other.negative || digit_count != other.digit_count || point != other.point)
        return false;
    return std::equal(digits.begin(), digits.begin() + digit_count, other.digits.begin());
}

std::optional<Number> parse_number(std::string_view line) {
    size_t i = 0;
    const size_t n = line.size();
    auto skip_blanks = [&] {
        while (i < n && line[i] == ' ') ++i;
    };
    skip_blanks();
    if (i == n) return Number{};  // an empty answer is 0

    bool negative = false;
    if (line[i] == '+' || line[i] == '-') {
        negative = line[i] == '-';
        ++i;
    }

    // Mantissa: the digits as typed, and how many of them follow the point.
    std::string mantissa;
    int64_t fraction_length = 0;
    bool seen_point = false;
    while (i < n && (is_digit(line[i]) || (line[i] == '.' && !seen_point))) {
        if (line[i] == '.') {
            seen_point = true;
        } else {
            mantissa.push_back(line[i]);
            if (seen_point) ++fraction_length;
        }
        ++i;
    }
    if (mantissa.empty()) return std::nullopt;

    int64_t exponent = 0;
    if (i < n && (line[i] == 'E' || line[i] == 'e')) {
        ++i;
        bool exponent_negative = false;
        if (i < n && (line[i] == '+' || line[i] == '-')) {
            exponent_negative = line[i] == '-';
            ++i;
        }
        if (i == n || !is_digit(line[i])) return std::nullopt;
        while (i < n && is_digit(line[i])) {
            exponent = std::min(exponent * 10 + (line[i] - '0'), EXPONENT_CAP);
            ++i;
        }
        if (exponent_negative) exponent = -exponent;
    }
    skip_blanks();
    if (i != n) return std::nullopt;

    // mantissa * 10^-fraction_length * 10^exponent, normalised to 0.D * 10^point.
    size_t first = mantissa.find_first_not_of('0');
    if (first == std::string::npos) return Number{};  // zero, "-0" included
    size_t last = mantissa.find_last_not_of('0');
    const int64_t significant = static_cast<int64_t>(mantissa.size() - first);
    const int64_t point = significant - fraction_length + exponent;
    const size_t digit_count = last - first + 1;
    if (digit_count > static_cast<size_t>(NUMBER_MAX_DIGITS)) return std::nullopt;
    if (point > NUMBER_MAX_POINT || point < NUMBER_MIN_POINT) return std::nullopt;

    Number result;
    result.negative = negative;
    result.digit_count = static_cast<int>(digit_count);
    std::copy_n(mantissa.begin() + static_cast<std::ptrdiff_t>(first), digit_count,
                result.digits.begin());
    result.point = static_cast<int>(point);
    return result;
}

Number number_from_int(long value) {
    Number result;
    if (value == 0) return result;
    result.negative = value < 0;
    // Through unsigned so that the most negative long has a magnitude too.
    unsigned long magnitude = result.negative ? 0ul - static_cast<unsigned long>(value)
                                              : static_cast<unsigned long>(value);
    std::string text = std::to_string(magnitude);
    result.point = static_cast<int>(text.size());
    size_t last = text.find_last_not_of('0');
    result.digit_count = static_cast<int>(last + 1);
    std::copy_n(text.begin(), last + 1, result.digits.begin());
    return result;
}

bool number_is(const Number& n, long value) {
    return n == number_from_int(value);
}

std::string format_number(const Number& n) {
    std::string out(1, n.negative ? '-' : ' ');
    if (n.is_zero()) {
        out += "0 ";
        return out;
    }
    const std::string_view digits(n.digits.data(), static_cast<size_t>(n.digit_count));
    const int count = n.digit_count;
    if (n.point >= count && n.point <= FIXED_MAX_POINT) {
        out += digits;
        out.append(static_cast<size_t>(n.point - count), '0');
    } else if (n.point > 0 && n.point <= FIXED_MAX_POINT) {
        out += digits.substr(0, static_cast<size_t>(n.point));
        out += '.';
        out += digits.substr(static_cast<size_t>(n.point));
    } else if (n.point <= 0 && n.point >= FIXED_MIN_POINT) {
        // BASIC drops the zero before the point: " .5 ".
        out += '.';
        out.append(static_cast<size_t>(-n.point), '0');
        out += digits;
    } else {
        out += digits[0];
        if (count > 1) {
            out += '.';
            out += digits.substr(1);
        }
        const int exponent = n.point - 1;
        out += exponent < 0 ? "E-" : "E+";
        out += std::to_string(exponent < 0 ? -exponent : exponent);
    }
    out += ' ';
    return out;
}

}  // namespace ronsel
