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
//
// Events (no direction: one data line, and no description of who drives it),
// each given when its enable period ends, in time order:
// - `command` "EN" (address row): the enable period from its rise to the last
//   sample enable is high, `value` its bit count; one the end of the capture
//   cuts ends at the last sample, marked cut.
// - `data`: each byte (`value`, 8 bits) from the CLK rise of its first bit to
//   the CLK rise of its last; the bits left over (`value_bits` 1-7, the first
//   the most significant) likewise, marked cut.
// A period longer than 4096 bytes is given in parts as it goes, so memory
// stays constant: each part but the last is a `command` "EN so far" ending at
// its last bit's rise, `value` the period's bits until then, followed by its
// bytes; the next part begins at the sample after it.
#include <vector>

#include "decode/decoder.h"
#include "decode/decoder_table.h"

namespace decode {

class Cxk101xLog;

class Cxk101xDecoder final : public Decoder {
  public:
    explicit Cxk101xDecoder(EventSink& out);

  protected:
    void begin() override {}
    // The lines are followed a block of 64 samples at a time as bit planes,
    // made only of the blocks where CLK or enable changes: a busy line gives a
    // rise every few samples, and the bits of a byte are taken at once.
    void scan(const uint8_t* samples, size_t count, uint8_t previous,
              uint64_t first_index) override;
    void on_finish() override;

  private:
    struct HeldByte {
        uint64_t start;  // its first bit's CLK rise
        uint64_t end;    // its last bit's
        uint8_t value;
    };

    // The part of the period held so far, ending at `end`: its event, then its
    // bytes.
    void put_part(uint64_t end, bool last, bool cut);
    void period_ends(uint64_t end, bool cut);
    // One block's planes (CLK, DATA, enable), `valid` its samples, `base`
    // the sample of its bit 0.
    void block(const uint64_t* planes, uint64_t valid, uint64_t base);
    // The CLK rises `rises` of a stretch in which enable is high throughout.
    void rises_taken(uint64_t rises, uint64_t data, uint64_t base);

    // An event to the sink: to the log writer without a virtual call where
    // that is the sink (a busy line gives a byte every few dozen samples).
    void put(const Event& e);

    Cxk101xLog* log_writer_ = nullptr;  // the sink, where it is this protocol's log
    bool enabled_ = false;
    unsigned bits_ = 0;
    uint8_t partial_ = 0;
    std::vector<HeldByte> bytes_;        // of the current part (bounded: see .cpp)
    uint64_t part_start_ = 0;            // where enable rose, or the sample after the part before
    uint64_t rest_start_ = 0;            // the first of the bits past the last byte
    uint64_t last_rise_ = 0;             // the CLK rise of the last bit taken
    uint64_t clk_top_ = 0, en_top_ = 0;  // the levels in the last sample looked at
};

// The log of the CXK101X decoder's events, byte for byte the lines above.
class Cxk101xLog final : public EventSink {
  public:
    explicit Cxk101xLog(LogSink& log) : log_(log) {}

    void begin() override;
    void event(const Event& e) override;
    void finish() override;
    // What event() does with a whole byte whose first bit was taken at
    // `start`, without the event.
    void byte(uint64_t start, unsigned value);

  private:
    // The events but whole bytes, out of the bytes' way.
    [[gnu::noinline]] void other(const Event& e);
    void end_line();

    LogSink& log_;
    uint64_t period_start_ = 0;  // of the period the parts belong to
    bool continuing_ = false;    // the last "EN" was a part: the next continues its period
    unsigned line_bytes_ = 0;    // bytes on the open line (0: none open)
};

// The protocol table's row of the CXK101X (cxk101x) (cxk101x_table.cpp).
extern const DecoderTable CXK101X_TABLE;

}  // namespace decode
