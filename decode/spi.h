#pragma once
// "SPI": A = SCK, B = MOSI, C = MISO, D = CS. One transfer from CS active to
// CS inactive, its words on pairs of lines, MOSI then MISO, as many a line
// as fit in 28 characters (eight of 8 bits):
//
//   ;SPI decoder
//   ; mode 0, 8 bits MSB first, CS low
//   CS on
//   MO 9F 00 00 00
//   MI FF C2 20 15
//   CS off, 4 words
//    cut 3 bits            a word CS ended early (before "CS off")
//   CS on at the end, 2 words  a transfer still going when the capture ended
//    SCK 1 at CS: mode?    SCK not at the mode's idle level when CS turned on
//   ; 120 clocks, CS never on  clocks and no transfer: the CS option?
//
// With `cs` none there is no transfer: the words run on from the first
// sample, and the lines are written as they fill.
//
// A pair of word lines is numbered (kvtool decode --samples) at the sampling
// edge of its first word's first bit, " cut" and " rest" at the first bit of
// the word they end; "CS on" and "CS off" at the CS change, what the end of
// the capture reports at its last sample.
#include <cstdint>

#include "decode/decoder.h"
#include "decode/spi_framer.h"

namespace decode {

struct SpiOptions {
    uint8_t mode = 0;  // 0-3: CPOL is bit 1, CPHA bit 0
    bool lsb_first = false;
    uint8_t bits = 8;  // 4-32
    SpiCs cs = SpiCs::low;
};

class SpiDecoder final : public Decoder {
  public:
    explicit SpiDecoder(LogSink& log, const SpiOptions& options = {});

    static constexpr unsigned MAX_PER_LINE = 8;

  protected:
    void begin() override;
    void first_sample(uint8_t sample) override;
    void on_change(uint8_t previous, uint8_t current, uint64_t index) override;
    void on_finish() override;

  private:
    void transfer_begins(uint8_t sample);
    void transfer_ends(uint64_t index);
    void word(uint32_t mosi, uint32_t miso, uint64_t at);
    void flush();

    SpiOptions options_;
    SpiFramer framer_;
    int digits_ = 2;
    unsigned per_line_ = 8;
    uint32_t mosi_[MAX_PER_LINE] = {};
    uint32_t miso_[MAX_PER_LINE] = {};
    unsigned pending_ = 0;
    uint64_t line_at_ = 0;  // the first bit of the first word pending
    uint64_t words_ = 0;    // of the transfer
    uint64_t transfers_ = 0;
    bool hinted_mode_ = false;
};

}  // namespace decode
