#include "core/number_text.h"

#include <charconv>

namespace core {

bool parse_u64(std::string_view text, uint64_t& value) {
    const char* end = text.data() + text.size();
    // from_chars takes no sign and no blank, and stops at the first non-digit.
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && ptr == end;
}

std::string count_text(uint64_t count, std::string_view singular, std::string_view plural) {
    std::string text = std::to_string(count);
    text += ' ';
    text += count == 1 ? singular : plural;
    return text;
}

}  // namespace core
