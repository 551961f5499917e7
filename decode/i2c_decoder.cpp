#include "decode/i2c_decoder.h"

namespace decode {

void I2cDecoder::begin() {
    put(";I2C decoder\n");
}

void I2cDecoder::on_change(uint8_t previous, uint8_t current, uint64_t) {
    switch (framer_.step(previous, current)) {
        case I2cFramer::Event::start:
            put(" START\n");
            break;
        case I2cFramer::Event::stop:
            put(" STOP\n");
            break;
        case I2cFramer::Event::bit:
            put(framer_.last_bit ? "1" : "0");
            break;
        case I2cFramer::Event::byte:
            put(LogLine()
                    .character(' ')
                    .character(static_cast<char>('0' + framer_.ack_bit))
                    .text(" [")
                    .hex(framer_.byte_value)
                    .text("H]\n"));
            break;
        case I2cFramer::Event::none:
            break;
    }
}

}  // namespace decode
