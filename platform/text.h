#pragma once
// Code page 866 <-> UTF-8. UI literals are written in UTF-8 and become code
// page 866 bytes at compile time: "Запись"_cp866 is a const char* to a
// NUL-terminated constant array of code page 866 bytes.
#include <string>
#include <string_view>

namespace platform {

std::string cp866_to_utf8(std::string_view cp866);
// Characters with no code page 866 form become '?'.
std::string utf8_to_cp866(std::string_view utf8);

}  // namespace platform

// Defined in text.h by the text module: template <FixedUtf8 S> consteval-converted
// literal operator. Usage: using platform::operator""_cp866;
