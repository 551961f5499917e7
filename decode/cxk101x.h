#pragma once
// "CXK101X": no public description of this part's commands could be found,
// so this decoder frames and does not interpret. A = CLK, B = DATA, C = enable
// (active high); DATA is taken at each CLK rise while enable is high. Each
// enable period is one line with its bit count, then its bits grouped as
// hexadecimal bytes, most significant bit first, eight bytes a line, and the
// bits that make no whole byte in binary:
//
//   ;CXK101X decoder
//   EN 20 bits
//    A5 3C
//    rest 0110
#include <vector>

#include "decode/decoder.h"
#include "decode/decoder_table.h"

namespace decode {

class Cxk101xDecoder final : public Decoder {
  public:
    using Decoder::Decoder;

  protected:
    void begin() override;
    void on_change(uint8_t previous, uint8_t current, uint64_t index) override;
    void on_finish() override;

  private:
    void period_ends();
    void put_bytes();

    bool enabled_ = false;
    unsigned bits_ = 0;
    uint8_t partial_ = 0;
    std::vector<uint8_t> bytes_;         // of the current enable period (bounded: see .cpp)
    std::vector<uint64_t> line_starts_;  // the first bit of each line of bytes_
    uint64_t period_start_ = 0;          // where enable rose
    uint64_t rest_start_ = 0;            // the first of the bits past the last byte
};

// The protocol table's row of the CXK101X (cxk101x) (cxk101x_table.cpp).
extern const DecoderTable CXK101X_TABLE;

}  // namespace decode
