/*
 * Picks the second page size to try a 24-series part with, and names the parts known to have a
 * given page.
 */
#include "tools/eeprom_page.h"

namespace tools {

namespace {

bool small_part(decode::Eeprom24Part part) {
    return part == decode::Eeprom24Part::c01 || part == decode::Eeprom24Part::c02;
}

}  // namespace

unsigned other_page(decode::Eeprom24Part part, unsigned page_bytes) {
    const unsigned own = decode::eeprom24_geometry(part).page_bytes;
    const unsigned page = page_bytes == 0 ? own : page_bytes;
    // 16 gives 8; 8 or another size gives 16.
    if (small_part(part)) return page == 16 ? 8 : 16;
    // With an own page of 32, asking for 0 or 32 gives 16, and asking for 64 gives 32.
    return page == own ? own / 2 : own;
}

const char* parts_with_page(decode::Eeprom24Part part, unsigned page_bytes) {
    if (part != decode::Eeprom24Part::c02) return nullptr;
    return page_bytes == 16 ? "24AA025, M24C02, 24C02C" : "24LC02B, AT24C02";
}

}  // namespace tools
