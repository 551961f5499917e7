#pragma once
// kvtool image: a serial memory's contents rebuilt from the traffic, in the
// files a chip programmer takes, with the conflicts the traffic shows and a
// comparison with a dump read from the chip.
#include <cstdint>
#include <string>
#include <vector>

#include "decode/memory_map.h"

namespace tools {

// Exit status of --diff when a seen byte differs from the dump.
constexpr int EXIT_DIFFERS = 3;

enum class ImageFormat : uint8_t { bin, hex, txt };

// The map's bytes: each cell of a byte-wide part, each word of a word-wide
// one high byte first (or low first with `little`); `fill` where nothing was
// seen. `seen` gets, for each byte, whether the traffic showed it.
std::vector<uint8_t> image_bytes(const decode::MemoryMap& map, bool little, uint8_t fill,
                                 std::vector<bool>& seen);

// Intel HEX: 16 data bytes a record (an extended linear address record
// before each 64 KiB past the first), then the end-of-file record.
std::string intel_hex(const std::vector<uint8_t>& bytes);
// A hex dump: 16 bytes a line, "--" where nothing was seen.
std::string hex_dump(const std::vector<uint8_t>& bytes, const std::vector<bool>& seen);

}  // namespace tools
