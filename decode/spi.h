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
// The events (decode/event.h), in this order for each transfer:
//   select     row address: CS turning active, the one sample of its change
//              (0 for a capture that begins inside a transfer)
//   warning    " SCK 1 at CS: mode?", at the same sample
//   word       row data, for each word a MOSI event then a MISO one, the
//              value `bits` wide: from the sampling edge of its first bit to
//              the edge that closes its last (SpiFramer: the next SCK edge,
//              or CS turning inactive, or the last sample)
//   cut_word   row warnings, `cut`: the bits of a word CS ended (or, without
//              CS, the capture's end), its value those bits, from its first
//              bit's sampling edge to the CS change (the last sample)
//   transfer   row address: from the select's sample to the sample where CS
//              turns inactive; when the capture ends first, to the last
//              sample, `cut`. It comes when it ends, after its words.
// "; N clocks, CS never on" is a warning at the last sample. Events come in
// the order of their starts but for a transfer, which follows its words.
//
// In the log a pair of word lines is numbered (kvtool decode --samples) at
// its first word's start, " cut" and " rest" at the cut word's, "CS on" at
// the select, "CS off" at the CS change, what the end of the capture reports
// at its last sample.
#include <cstdint>
#include <memory>

#include "decode/decoder.h"
#include "decode/decoder_table.h"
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
    // Its events into `out`.
    SpiDecoder(EventSink& out, const SpiOptions& options = {});
    // Its log into `log` (the decoder owns the log writer between them).
    explicit SpiDecoder(LogSink& log, const SpiOptions& options = {});

    static constexpr unsigned MAX_PER_LINE = 8;

  protected:
    void begin() override;
    void first_sample(uint8_t sample) override;
    void scan(const uint8_t* samples, size_t count, uint8_t previous,
              uint64_t first_index) override;
    void on_finish() override;

  private:
    SpiDecoder(std::unique_ptr<EventSink> writer, const SpiOptions& options);

    // The framer's handler.
    friend class SpiFramer;
    void select(uint64_t at, bool sck_high);
    void word(const SpiWord& w);
    void deselect(uint64_t at);
    void emit_here(const Event& e);

    SpiOptions options_;
    SpiFramer framer_;
    class SpiLogWriter* log_writer_ = nullptr;  // the sink, when it is the log: called directly
    uint64_t selected_at_ = 0;
    uint64_t transfers_ = 0;
    bool hinted_mode_ = false;
};

// The options as the decoder uses them: a mode or a word size out of range
// replaced by 0 and 8.
SpiOptions checked(const SpiOptions& options);

// The SPI log: the events as the lines above.
std::unique_ptr<EventSink> make_spi_log(LogSink& log, const SpiOptions& options);

// The protocol table's row of SPI (spi), with its options mode, lsb-first, bits and cs.
extern const DecoderTable SPI_TABLE;

}  // namespace decode
