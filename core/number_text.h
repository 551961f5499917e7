#pragma once
// A whole number as a user or a file writes it: decimal digits and nothing
// else, so "12x", "+5", " 7" and "" are refused rather than read in part.
//
// What a user types on a command line may also end in one multiple, as the
// rates always have ("24M", "500k"): k or K, m or M, g or G, each standing for
// 1000, 1000000 and 1000000000 in a count or a rate, and for 1024, 1048576
// and 1073741824 in a size in bytes (a memory's size is binary: 2M = 2097152).
#include <cstdint>
#include <string>
#include <string_view>

namespace core {

// False, with `value` unspecified, for anything but the digits of a number
// that fits in 64 bits.
bool parse_u64(std::string_view text, uint64_t& value);

// What k, M and G multiply by.
enum class Multiples : uint8_t {
    decimal,  // counts, rates, samples: 1000
    binary,   // sizes in bytes: 1024
};

// Digits and at most one multiple after them. False, with `value`
// unspecified, for anything else and for a number beyond 64 bits.
bool parse_number(std::string_view text, Multiples multiples, uint64_t& value);

// A count and what it counts, as English says it: "1 sample", "0 samples",
// "2 samples". `plural` is what more than one (or none) are called.
std::string count_text(uint64_t count, std::string_view singular, std::string_view plural);

}  // namespace core
