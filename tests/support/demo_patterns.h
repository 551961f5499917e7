#pragma once
// The patterns of libsigrok's demo device as a probe sees them: the
// lines A-D (bit 0 = A) of sample n of an acquisition, counted from the
// acquisition's first sample (each acquisition starts its pattern afresh).
// Only the first four of its eight logic channels reach the probe.
#include <cstdint>
#include <string_view>

namespace test_support {

enum class DemoPattern : uint8_t { incremental, walking_one, walking_zero, graycode };

inline std::string_view demo_pattern_name(DemoPattern pattern) {
    switch (pattern) {
        case DemoPattern::incremental:
            return "incremental";
        case DemoPattern::walking_one:
            return "walking-one";
        case DemoPattern::walking_zero:
            return "walking-zero";
        case DemoPattern::graycode:
            return "graycode";
    }
    return "";
}

// Lines A-D of sample n.
inline uint8_t demo_lines(DemoPattern pattern, uint64_t n) {
    switch (pattern) {
        case DemoPattern::incremental:
            return static_cast<uint8_t>(n & 0x0F);
        case DemoPattern::walking_one:
        case DemoPattern::walking_zero: {
            // A one (or a zero) walks through all eight channels, then a
            // sample of none: nine samples a round, five of them seen here.
            const uint64_t k = n % 9;
            const uint8_t one = k == 0 ? 0 : static_cast<uint8_t>((1u << (k - 1)) & 0x0F);
            return pattern == DemoPattern::walking_one ? one : static_cast<uint8_t>(~one & 0x0F);
        }
        case DemoPattern::graycode: {
            // The Gray code of a count that starts at 1.
            const uint64_t k = (n + 1) & 0xFF;
            return static_cast<uint8_t>((k ^ (k >> 1)) & 0x0F);
        }
    }
    return 0;
}

}  // namespace test_support
