/*
 * Runs typed lines through parse_number and checks the result in two ways: by the text
 * format_number prints for it, and by number_is against a whole number. Each way has a table of
 * cases and one test body that runs once per row. Two plain tests follow, one for numbers made
 * from an int and one for the limit on digits.
 */
#include "ronsel/number.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "printable.h"

namespace {

using ronsel::format_number;
using ronsel::number_is;
using ronsel::parse_number;

struct ParseCase {
    const char* line;
    const char* printed;  // nullptr: not a number
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ParseCase. Without it the printed parameter would be the struct's raw bytes, pointers that can
// differ from run to run.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << ronsel_test::printable(c.line);
}

class RonselParseNumber : public testing::TestWithParam<ParseCase> {};

TEST_P(RonselParseNumber, ReadsAndPrintsTheAnswer) {
    const ParseCase& c = GetParam();
    std::optional<ronsel::Number> n = parse_number(c.line);
    if (!c.printed) {
        // The message is built only when the expectation fails, that is when n holds a number, so
        // *n is not read from an empty optional.
        EXPECT_FALSE(n.has_value()) << "\"" << c.line << "\" read as " << format_number(*n);
        return;
    }
    ASSERT_TRUE(n.has_value()) << "\"" << c.line << "\"";
    EXPECT_EQ(format_number(*n), c.printed) << "\"" << c.line << "\"";
}

// Printed numbers end in a blank and begin with a minus or a blank. Plain digits reach up to 1e20
// and down to .000001; 1e21 and 1e-7 take the E form. The upper limit lies below 1e38: 38 nines
// pass, 39 are refused. A zero takes an enormous exponent, so 0e999999999999 is 0 while
// 1e999999999999999999999 is refused.
INSTANTIATE_TEST_SUITE_P(
    Answers, RonselParseNumber,
    testing::Values(
        // empty and blank lines are 0
        ParseCase{"", " 0 "}, ParseCase{"   ", " 0 "},
        // integers, signs, blanks around
        ParseCase{"1", " 1 "}, ParseCase{"  2  ", " 2 "}, ParseCase{"+3", " 3 "},
        ParseCase{"-4", "-4 "}, ParseCase{"007", " 7 "}, ParseCase{"-0", " 0 "},
        ParseCase{"0.000", " 0 "}, ParseCase{"10", " 10 "}, ParseCase{"1000", " 1000 "},
        // fractions
        ParseCase{"1.0", " 1 "}, ParseCase{"1.5", " 1.5 "}, ParseCase{"0.5", " .5 "},
        ParseCase{".5", " .5 "}, ParseCase{"5.", " 5 "}, ParseCase{"-.25", "-.25 "},
        ParseCase{"2.50", " 2.5 "}, ParseCase{"0.000001", " .000001 "},
        ParseCase{"1.0000000000000000001", " 1.0000000000000000001 "},
        // exponents
        ParseCase{"1e3", " 1000 "}, ParseCase{"1E+3", " 1000 "}, ParseCase{"25e-1", " 2.5 "},
        ParseCase{"1e20", " 100000000000000000000 "}, ParseCase{"1e21", " 1E+21 "},
        ParseCase{"1.5e22", " 1.5E+22 "}, ParseCase{"1e-7", " 1E-7 "},
        ParseCase{"-12e-9", "-1.2E-8 "}, ParseCase{"0e999999999999", " 0 "},
        ParseCase{"1e00000000000000000000000002", " 100 "},
        // the range a BASIC numeric variable holds
        ParseCase{"9.9e37", " 9.9E+37 "}, ParseCase{"1e38", nullptr},
        ParseCase{"99999999999999999999999999999999999999",
                  " 9.9999999999999999999999999999999999999E+37 "},
        ParseCase{"999999999999999999999999999999999999999", nullptr},
        ParseCase{"1e-38", " 1E-38 "}, ParseCase{"1e-39", nullptr},
        ParseCase{"1e999999999999999999999", nullptr}, ParseCase{"-1e-999999999999999", nullptr},
        // not numbers
        ParseCase{"x", nullptr}, ParseCase{"1x", nullptr}, ParseCase{"1 2", nullptr},
        ParseCase{"1,2", nullptr}, ParseCase{"--1", nullptr}, ParseCase{"+", nullptr},
        ParseCase{"-", nullptr}, ParseCase{".", nullptr}, ParseCase{"1..2", nullptr},
        ParseCase{"1.2.3", nullptr}, ParseCase{"e5", nullptr}, ParseCase{"1e", nullptr},
        ParseCase{"1e+", nullptr}, ParseCase{"1e5.5", nullptr}, ParseCase{"- 1", nullptr},
        ParseCase{"0x10", nullptr}, ParseCase{"\t1", nullptr}, ParseCase{"1!", nullptr},
        ParseCase{"\xA0", nullptr}));

struct IsCase {
    const char* line;
    long value;
    bool equal;
};
void PrintTo(const IsCase& c, std::ostream* os) {
    *os << ronsel_test::printable(c.line) << " vs " << c.value;
}

class RonselNumberIs : public testing::TestWithParam<IsCase> {};

TEST_P(RonselNumberIs, SelectsOnlyOnExactEquality) {
    const IsCase& c = GetParam();
    std::optional<ronsel::Number> n = parse_number(c.line);
    ASSERT_TRUE(n.has_value()) << c.line;
    EXPECT_EQ(number_is(*n, c.value), c.equal) << "\"" << c.line << "\" vs " << c.value;
}

// 0.1e1 and 10e-1 equal 1, so equality goes by value and not by how it was typed. 2 against 20
// catches a comparison of digits without their exponent. The last two rows would both round to 1
// in a double, and must still differ from it.
INSTANTIATE_TEST_SUITE_P(
    Answers, RonselNumberIs,
    testing::Values(IsCase{"1", 1, true}, IsCase{"1.0", 1, true}, IsCase{"1.5", 1, false},
                    IsCase{"1.5", 2, false}, IsCase{"", 0, true}, IsCase{"-0.0", 0, true},
                    IsCase{"-1", 1, false}, IsCase{"-1", -1, true}, IsCase{"0.1e1", 1, true},
                    IsCase{"10e-1", 1, true}, IsCase{"2", 20, false}, IsCase{"20", 2, false},
                    IsCase{"6", 6, true}, IsCase{"1.0000000000000001", 1, false},
                    IsCase{"0.9999999999999999999", 1, false}));

TEST(RonselNumberFromInt, PrintsLikeATypedAnswer) {
    EXPECT_EQ(format_number(ronsel::number_from_int(0)), " 0 ");
    EXPECT_EQ(format_number(ronsel::number_from_int(120)), " 120 ");
    EXPECT_EQ(format_number(ronsel::number_from_int(-7)), "-7 ");
}

TEST(RonselParseNumber, RefusesMoreDigitsThanItCanHoldInsteadOfRounding) {
    // With the point after the first digit the value stays near 1.11, well inside the range, so
    // the count of digits is the only ground for refusal.
    std::string many(ronsel::NUMBER_MAX_DIGITS + 1, '1');
    many.insert(1, ".");
    EXPECT_FALSE(parse_number(many).has_value());
    std::string fits(ronsel::NUMBER_MAX_DIGITS, '1');
    fits.insert(1, ".");
    EXPECT_TRUE(parse_number(fits).has_value());
}

}  // namespace
