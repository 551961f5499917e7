#pragma once
// The I2C bit framing both I2C decoders share: channel A is SCL, channel B is
// SDA. A change of SDA while SCL is high in the samples before and after it is
// a START (SDA now low) or a STOP (now high), and it is tested before the
// clock, so SDA falling in the same sample as SCL rises is a data bit, not a
// START. Every ninth rising edge of SCL after a START, a STOP or a completed
// byte closes a byte: eight data bits, most significant first, and the
// acknowledge bit. A START or STOP in the middle of a byte abandons it.
#include <cstdint>

namespace decode {

struct I2cFramer {
    enum class Event : uint8_t { none, start, stop, bit, byte };

    uint8_t bit_count = 0;  // clock pulses since the last byte, START or STOP
    uint16_t value = 0;     // data bits gathered, most significant first

    // What the change from `previous` to `current` was. After Event::bit,
    // `last_bit` is the bit; after Event::byte, `byte_value` and `ack_bit`
    // (0: acknowledged) are set; after start and stop, `cut_bits` is the
    // number of clock pulses of the byte they abandoned (0 for none).
    uint8_t last_bit = 0;
    uint8_t byte_value = 0;
    uint8_t ack_bit = 0;
    uint8_t cut_bits = 0;
    // The sample of the first clock of the byte being gathered (or of the one
    // just closed, or cut): where its event starts. Kept when `index` is given.
    uint64_t byte_start = 0;

    Event step(uint8_t previous, uint8_t current, uint64_t index = 0) {
        const bool scl_before = (previous & SCL) != 0, scl_now = (current & SCL) != 0;
        const bool sda_before = (previous & SDA) != 0, sda_now = (current & SDA) != 0;
        if (sda_before != sda_now && scl_before && scl_now) {
            cut_bits = bit_count;
            bit_count = 0;
            value = 0;
            return sda_now ? Event::stop : Event::start;
        }
        if (scl_before == scl_now || !scl_now) return Event::none;
        last_bit = sda_now ? 1 : 0;
        if (bit_count == 0) byte_start = index;
        if (bit_count < 8) value = static_cast<uint16_t>(value + (last_bit << (7 - bit_count)));
        ++bit_count;
        if (bit_count < 9) return Event::bit;
        byte_value = static_cast<uint8_t>(value);
        ack_bit = last_bit;
        value = 0;
        bit_count = 0;
        return Event::byte;
    }

    static constexpr uint8_t SCL = 0x01;
    static constexpr uint8_t SDA = 0x02;
};

}  // namespace decode
