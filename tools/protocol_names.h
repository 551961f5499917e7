#pragma once
// kvtool's view of decode's table of protocols: the names -p takes, the
// memories image rebuilds, and the lines each reads, for the usage texts and
// the errors. They follow the table in use (decode::protocols()).
#include <string>
#include <vector>

#include "decode/protocol_table.h"

namespace tools {

// The kvtool names of all protocols, and of those that keep a memory map.
std::vector<std::string> protocol_names();
std::vector<std::string> memory_protocol_names();

// "Lines A-D:" and a line a protocol ("  i2c      A = SCL, B = SDA").
std::string protocol_lines();
std::string memory_protocol_lines();

}  // namespace tools
