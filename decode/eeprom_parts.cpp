/*
 * Answers questions about a part from two constant tables, using the enum's value as the index, so
 * each row must stand at its enumerator's place. The references and spans handed out point into
 * those tables and stay valid for the whole run. A value past a table's end gets the 24C02's or
 * the 93C46's row instead of failing. The page and the Microwire layout are worked out from the
 * row found.
 */
#include "decode/eeprom_parts.h"

#include <array>
#include <bit>

namespace decode {

namespace {

// Pages as the common makers give them (Microchip, Atmel, ST, onsemi): the
// 24C02's 8 is the 24LC02B's and AT24C02's, the analyser's own part; --page
// takes another maker's.
constexpr std::array<Eeprom24Geometry, 11> PARTS_24 = {{
    {Eeprom24Part::c01, "24C01", "24c01", 128, 1, 0, 8},
    {Eeprom24Part::c02, "24C02", "24c02", 256, 1, 0, 8},
    {Eeprom24Part::c04, "24C04", "24c04", 512, 1, 0x1, 16},
    {Eeprom24Part::c08, "24C08", "24c08", 1024, 1, 0x3, 16},
    {Eeprom24Part::c16, "24C16", "24c16", 2048, 1, 0x7, 16},
    {Eeprom24Part::c32, "24C32", "24c32", 4096, 2, 0, 32},
    {Eeprom24Part::c64, "24C64", "24c64", 8192, 2, 0, 32},
    {Eeprom24Part::c128, "24C128", "24c128", 16384, 2, 0, 64},
    {Eeprom24Part::c256, "24C256", "24c256", 32768, 2, 0, 64},
    {Eeprom24Part::c512, "24C512", "24c512", 65536, 2, 0, 128},
    {Eeprom24Part::c1024, "24C1024", "24c1024", 131072, 2, 0x1, 256},
}};

constexpr std::array<Microwire93Geometry, 5> PARTS_93 = {{
    {Microwire93Part::c46, "93C46", "93c46", 1024, 6},
    {Microwire93Part::c56, "93C56", "93c56", 2048, 8},
    {Microwire93Part::c66, "93C66", "93c66", 4096, 8},
    {Microwire93Part::c76, "93C76", "93c76", 8192, 10},
    {Microwire93Part::c86, "93C86", "93c86", 16384, 10},
}};

}  // namespace

std::span<const Eeprom24Geometry> eeprom24_parts() {
    return PARTS_24;
}

const Eeprom24Geometry& eeprom24_geometry(Eeprom24Part part) {
    const auto i = static_cast<size_t>(part);
    return i < PARTS_24.size() ? PARTS_24[i] : PARTS_24[1];
}

unsigned eeprom24_page(Eeprom24Part part, unsigned page_bytes) {
    const Eeprom24Geometry& g = eeprom24_geometry(part);
    // For the 24C02, 16 is taken, while 24 (two bits set) and 512 (past its 256 cells) both fall
    // back to its own 8.
    return page_bytes >= 8 && page_bytes <= g.cells && std::has_single_bit(page_bytes)
               ? page_bytes
               : g.page_bytes;
}

// Relies on the table rising in size within each addressing: the first row that fits is the
// smallest. One address byte and cell 300 pass over 128 and 256 and give the 24C04.
const Eeprom24Geometry& eeprom24_smallest(unsigned address_bytes, uint32_t cell) {
    const Eeprom24Geometry* last = nullptr;
    for (const Eeprom24Geometry& g : PARTS_24) {
        if (g.address_bytes != address_bytes) continue;
        if (cell < g.cells) return g;
        last = &g;
    }
    // A cell past them all gives the largest part of that addressing. `address_bytes` must be 1 or
    // 2, as no other number sets `last`.
    return *last;
}

std::span<const Microwire93Geometry> microwire93_parts() {
    return PARTS_93;
}

const Microwire93Geometry& microwire93_geometry(Microwire93Part part) {
    const auto i = static_cast<size_t>(part);
    return i < PARTS_93.size() ? PARTS_93[i] : PARTS_93[0];
}

Microwire93Layout microwire93_layout(Microwire93Part part, unsigned org_bits) {
    const Microwire93Geometry& g = microwire93_geometry(part);
    Microwire93Layout l;
    l.word_bits = org_bits == 8 ? 8 : 16;
    l.address_bits = g.address_bits_x16 + (l.word_bits == 8 ? 1 : 0);
    l.cells = g.bits / l.word_bits;
    // The cell count is a power of two, so its trailing zeros are its log2. A 93C56 by 16 has 2048
    // / 16 = 128 cells and 7 cell bits under 8 address bits; by 8 it has 256, 8 and 9.
    l.cell_bits = static_cast<unsigned>(std::countr_zero(l.cells));
    return l;
}

}  // namespace decode
