#pragma once
// The pages a 24-series part wraps its page writes in, for image's report of
// the one the traffic fits. Makers differ: a 24C02 has 8 bytes (24LC02B,
// AT24C02) or 16 (24AA025, M24C02, 24C02C). --page itself is one of the
// protocol options (protocol_flags.h).
#include "decode/eeprom_parts.h"

namespace tools {

// The page a part of `part` is tried with beside `page_bytes` (0: the part's
// own): the other of 8 and 16 on a 24C01 or 24C02, else the part's own, or
// half of it where that is what is asked.
unsigned other_page(decode::Eeprom24Part part, unsigned page_bytes);

// The parts with `page_bytes` pages, for a message; nullptr where none are named.
const char* parts_with_page(decode::Eeprom24Part part, unsigned page_bytes);

}  // namespace tools
