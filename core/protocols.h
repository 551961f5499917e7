#pragma once
// The protocols the decoder offers, in the order of the " Протокол " menu:
// the value of the settings record's `protocol` field, the name the menu
// shows (and the decode titles use), and the name kvtool takes. This one table
// gives the menu its entries and the settings their range; the decoders are
// found by the same numbers (decode/protocol_table).
#include <cstdint>
#include <iterator>

namespace core {

struct ProtocolName {
    uint16_t number = 0;
    const char* menu_name = "";   // "I2C", "24C02", ...
    const char* short_name = "";  // "i2c", "24c02", ...
};

inline constexpr ProtocolName PROTOCOL_NAMES[] = {
    {1, "I2C", "i2c"},         {2, "24C02", "24c02"},     {3, "93C46", "93c46"},
    {4, "SDA2506", "sda2506"}, {5, "CXK101X", "cxk101x"},
};

// The menu entry of a protocol number, or nullptr outside 1..count.
constexpr const ProtocolName* protocol_name(uint16_t number) {
    for (const ProtocolName& p : PROTOCOL_NAMES)
        if (p.number == number) return &p;
    return nullptr;
}

}  // namespace core
