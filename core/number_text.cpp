#include "core/number_text.h"

#include <charconv>

namespace core {

bool parse_u64(std::string_view text, uint64_t& value) {
    const char* end = text.data() + text.size();
    // from_chars takes no sign and no blank, and stops at the first non-digit.
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && ptr == end;
}

}  // namespace core
