#pragma once
// A whole number as a user or a file writes it: decimal digits and nothing
// else, so "12x", "+5", " 7" and "" are refused rather than read in part.
#include <cstdint>
#include <string>
#include <string_view>

namespace core {

// False, with `value` unspecified, for anything but the digits of a number
// that fits in 64 bits.
bool parse_u64(std::string_view text, uint64_t& value);

// A count and what it counts, as English says it: "1 sample", "0 samples",
// "2 samples". `plural` is what more than one (or none) are called.
std::string count_text(uint64_t count, std::string_view singular, std::string_view plural);

}  // namespace core
