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
            log_printf(log(), " %c [%02XH]\n", '0' + framer_.ack_bit, framer_.byte_value);
            break;
        case I2cFramer::Event::none:
            break;
    }
}

}  // namespace decode
