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
// samples at a time as bit planes: the rising edges of SCL and the STARTs and
// STOPs of a block are masks, the bits are SDA's at the rising edges taken at
// once, and a byte's line is written whole. What is written after each chunk
// is what a change-by-change walk writes.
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
    // One block: SCL's and SDA's planes, the lines' levels before it, the
    // sample of its bit 0.
    void block(uint64_t scl, uint64_t sda, uint64_t scl_before, uint64_t sda_before, uint64_t base);
    // The bits clocked in at the rising edges `rises` of a block.
    void clock_in(uint64_t rises, uint64_t sda, uint64_t base);
    void start_or_stop(bool stop, uint64_t sample);
    // The bits of the byte that are not in the log yet.
    void write_pending();

    uint64_t bits_ = 0;        // of the byte being gathered, the first in bit 0
    unsigned count_ = 0;       // bits gathered (0-8 between blocks)
    unsigned written_ = 0;     // of them in the log
    uint64_t line_start_ = 0;  // the sample of the byte's first clock
};

}  // namespace decode
