/*
 * Names example memory parts for a page size: 16 selects the first list, any other value the
 * second.
 */
#include "tools/eeprom_page.h"

namespace tools {

const char* parts_with_page(unsigned page_bytes) {
    return page_bytes == 16 ? "24AA025, M24C02, 24C02C" : "24LC02B, AT24C02";
}

}  // namespace tools
