#pragma once
// A whole number as a user or a file writes it: decimal digits and nothing
// else, so "12x", "+5", " 7" and "" are refused rather than read in part.
#include <cstdint>
#include <string_view>

namespace core {

// False, with `value` unspecified, for anything but the digits of a number
// that fits in 64 bits.
bool parse_u64(std::string_view text, uint64_t& value);

}  // namespace core
