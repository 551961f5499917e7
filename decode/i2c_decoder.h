#pragma once
// "I2C": one line per START, STOP and byte, the bits as they were clocked,
// the acknowledge bit and the value, for example
//   ;I2C decoder
//    START
//   10100000 0 [A0H]
// The framing is I2cFramer's: counting only, the acknowledge shown but not
// judged; a START or STOP inside a byte ends its line.
#include "decode/decoder.h"
#include "decode/i2c_framer.h"

namespace decode {

class I2cDecoder final : public Decoder {
  public:
    using Decoder::Decoder;

  protected:
    void begin() override;
    void on_change(uint8_t previous, uint8_t current, uint64_t index) override;

  private:
    I2cFramer framer_;
};

}  // namespace decode
