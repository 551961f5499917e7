#pragma once
// The sizes of the two EEPROM families the 24C02 and 93C46 decoders read:
// what a part of each size holds and how its traffic addresses it. A TV or
// car-radio board carries any of them, so the decoders take the part as an
// option (--part) and keep the 24C02 and the 93C46 as their defaults.
#include <cstdint>
#include <span>

namespace decode {

// The 24-series I2C EEPROMs, smallest first (the option's words in this order).
enum class Eeprom24Part : uint8_t { c01, c02, c04, c08, c16, c32, c64, c128, c256, c512, c1024 };

struct Eeprom24Geometry {
    Eeprom24Part part = Eeprom24Part::c02;
    const char* name = "";  // "24C02": the log's header
    const char* word = "";  // "24c02": --part's word
    uint32_t cells = 0;     // bytes
    // Word address bytes after the select: 1 up to the 24C16, 2 from the 24C32.
    unsigned address_bytes = 1;
    // The bits of the select's A2 A1 A0 field (the select byte's bits 3-1)
    // that are address bits rather than pins: the block of a 24C04/08/16
    // (bits 8-10 of the cell), A16 of a 24C1024.
    uint8_t block_mask = 0;
    unsigned page_bytes = 8;  // a page write wraps inside this many bytes
};

std::span<const Eeprom24Geometry> eeprom24_parts();
const Eeprom24Geometry& eeprom24_geometry(Eeprom24Part part);
// The page a page write of `part` wraps in: `page_bytes` where it is a power
// of two from 8 to the part's size, else (0) the part's own.
unsigned eeprom24_page(Eeprom24Part part, unsigned page_bytes);
// The smallest part of the addressing `address_bytes` that holds `cell`.
const Eeprom24Geometry& eeprom24_smallest(unsigned address_bytes, uint32_t cell);

// The 93-series Microwire EEPROMs.
enum class Microwire93Part : uint8_t { c46, c56, c66, c76, c86 };

struct Microwire93Geometry {
    Microwire93Part part = Microwire93Part::c46;
    const char* name = "";  // "93C46"
    const char* word = "";  // "93c46"
    uint32_t bits = 0;      // the array's size
    // Address bits in the 16-bit organisation; the 8-bit one has one more.
    // The 93C56 and 93C76 send one bit more than their cells need (a bit the
    // part does not look at) so that they share a command with the next size.
    unsigned address_bits_x16 = 6;
};

std::span<const Microwire93Geometry> microwire93_parts();
const Microwire93Geometry& microwire93_geometry(Microwire93Part part);

// A 93-series part in one organisation, as the decoder reads it.
struct Microwire93Layout {
    unsigned address_bits = 6;  // sent after the opcode, the top one a don't-care on a 93C56/76
    unsigned word_bits = 16;    // 16 or 8
    uint32_t cells = 64;        // words (or bytes) of the part
    unsigned cell_bits = 6;     // the address bits that choose a cell
};
Microwire93Layout microwire93_layout(Microwire93Part part, unsigned org_bits);

}  // namespace decode
