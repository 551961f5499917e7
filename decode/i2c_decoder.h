#pragma once
// "I2C": one line per START, STOP and byte, the bits as they were clocked,
// the acknowledge bit and the value, for example
//   ;I2C decoder
//    START
//   10100000 0 [A0H]
// The framing is I2cFramer's: counting only, the acknowledge shown but not
// judged; a START or STOP inside a byte ends its line.
//
// A busy bus changes every sample or two, so the lines are followed 64
// samples at a time as bit planes, made only of the blocks where SCL or SDA
// changes (a quiet stretch costs a compare a block): the rising edges of SCL
// and the STARTs and STOPs of a block are masks, the bits are SDA's at the
// rising edges taken at once, and a byte's line is copied whole from a table
// into the sink's buffer. What is written after each chunk is what a
// change-by-change walk writes.
#include "decode/decoder.h"

namespace decode {

class I2cDecoder final : public Decoder {
  public:
    using Decoder::Decoder;

  protected:
    void begin() override;
    void scan(const uint8_t* samples, size_t count, uint8_t previous,
              uint64_t first_index) override;

  private:
    // The byte being gathered, kept between chunks (a chunk works on a copy
    // of it held in registers).
    struct Byte {
        uint64_t bits = 0;        // the first clocked in bit 0
        unsigned count = 0;       // bits gathered (0-8 between blocks)
        unsigned written = 0;     // of them in the log
        uint64_t line_start = 0;  // the sample of its first clock
    };
    // The chunk's blocks with a change of SCL or SDA, their lines through
    // `out`: straight into the sink's buffer, or a write at a time.
    template <class Out>
    void walk(Out out, const uint8_t* samples, size_t count, uint8_t previous,
              uint64_t first_index);

    Byte byte_;
};

}  // namespace decode
