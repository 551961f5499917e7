/*
 * Turns digit strings into 64-bit numbers and counts into phrases; parse_number strips a multiple,
 * leaves the digits to parse_u64, then scales the result.
 */
#include "core/number_text.h"

#include <charconv>

namespace core {

bool parse_u64(std::string_view text, uint64_t& value) {
    const char* end = text.data() + text.size();
    // from_chars takes no sign and no blank, and stops at the first non-digit.
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Reaching the end is what refuses "12x", where from_chars succeeds after reading 12.
    return !text.empty() && ec == std::errc() && ptr == end;
}

bool parse_number(std::string_view text, Multiples multiples, uint64_t& value) {
    const uint64_t step = multiples == Multiples::binary ? 1024 : 1000;
    uint64_t scale = 1;
    if (!text.empty()) {
        switch (text.back()) {
            case 'k':
            case 'K':
                scale = step;
                break;
            case 'm':
            case 'M':
                scale = step * step;
                break;
            case 'g':
            case 'G':
                scale = step * step * step;
                break;
            default:
                break;
        }
    }
    // Just one letter goes, so "5kk" leaves "5k" and "M" leaves "", both refused by parse_u64.
    if (scale != 1) text.remove_suffix(1);
    uint64_t number = 0;
    // Dividing the limit first keeps the product from wrapping: in binary, 18014398509481984k
    // would be 2^64 and come out as 0.
    if (!parse_u64(text, number) || number > UINT64_MAX / scale) return false;
    value = number * scale;
    return true;
}

std::string count_text(uint64_t count, std::string_view singular, std::string_view plural) {
    std::string text = std::to_string(count);
    text += ' ';
    text += count == 1 ? singular : plural;
    return text;
}

}  // namespace core
