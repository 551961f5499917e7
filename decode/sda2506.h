#pragma once
// "SDA2506": a Siemens SDA2506 three-wire EEPROM of 128 x 8. A = CLK,
// B = DATA, C = CE. While CE is high the command bits are shifted in, least
// significant first, at each CLK rise: for a read A0-A6 and a control bit 0,
// for a write D0-D7, A0-A6 and a control bit 1. The command runs when CE
// falls: a read clocks its byte out afterwards, least significant bit first,
// each bit taken late in the CLK low phase (the memory drives DATA after each
// CLK fall); a write with DATA high when CE falls erases the cell, with DATA
// low writes it. The command bits are a shift register that a CE fall does not
// clear: CE falling again without new clocks runs the same command again (a
// radio erases a cell, then writes it so).
//
//   ;SDA2506 decoder
//   READ 65=37
//   ERASE 66
//   WRITE 66=01
//   CE 1 bit                a CE period too short for a command
//   READ 67 cut 3 bits      a read whose byte CE ended early
//
// The log ends with a map of the 128 bytes (an erased cell reads FF).
//
// Events, and where each begins and ends:
// - A command runs from the CE rise to the last sample CE is high, from the
//   master: erase (address) and write (address, value) on the memory row, and
//   a read's `command` "READ" (address) on the address row; a write CE ends
//   before its sixteen bits is a write marked cut, with the bits that came
//   (the first in bit 0) in `value`.
// - The byte a read gives is a `read` (address, value) from the memory, from
//   the CLK fall that begins its first bit to the sample before the CLK rise
//   (or CE rise) its last bit is taken at; one CE (or the end of the capture)
//   cuts is marked cut, with the bits it had, ending there (at the capture's
//   last sample).
// - A warning "CE N bits" from the CE rise to the last sample CE is high: a
//   period too short for a command. A CE period the end of the capture cuts is
//   such a warning marked cut, given after the memory map (the log never
//   showed it).
#include "decode/decoder.h"
#include "decode/decoder_table.h"
#include "decode/memory_map.h"

namespace decode {

class Sda2506Log;

class Sda2506Decoder final : public Decoder {
  public:
    explicit Sda2506Decoder(EventSink& out);

    const MemoryMap* memory(unsigned chip = 0) const override {
        return chip == 0 ? &map_ : nullptr;
    }

  protected:
    void begin() override {}
    void first_sample(uint8_t sample) override;
    // The lines are followed a block of 64 samples at a time as bit planes,
    // made only of the blocks where CLK or CE changes: a dense bus gives a
    // CLK edge every few samples, and the bits of a command or a byte are
    // taken at once.
    void scan(const uint8_t* samples, size_t count, uint8_t previous,
              uint64_t first_index) override;
    void on_finish() override;

  private:
    // One block's planes (CLK, DATA, CE), `valid` its samples, `base` the
    // sample of its bit 0, `data_before` DATA in the sample before it.
    void block(const uint64_t* planes, uint64_t valid, uint64_t base, uint64_t data_before);
    // The CLK rises of a stretch in which CE is high throughout: command bits.
    void command_bits(uint64_t rises, uint64_t data);
    // The CLK rises and falls of a stretch in which CE is low and was low in
    // the sample before each: a read's byte clocked out. `data_before` holds
    // at each sample DATA in the one before it.
    void read_edges(uint64_t rises, uint64_t falls, uint64_t data_before, uint64_t base);
    void command_ends(bool data_high);
    // A read's byte ends: CE rose at the change being handled, or the capture
    // ended (`end` its last sample).
    void read_ends(uint64_t end);
    void on_clock_fall();
    // A read's bit, taken at `at`.
    void read_bit(bool bit, uint64_t at);
    Event command_event(EventKind kind) const;

    // An event to the sink: to the log writer without a virtual call where
    // that is the sink (a dense bus gives one every few dozen samples).
    void put(const Event& e);

    Sda2506Log* log_writer_ = nullptr;  // the sink, where it is this protocol's log
    MemoryMap map_;
    uint64_t index_ = 0;       // the sample being looked at
    uint64_t ce_start_ = 0;    // where CE last rose: the start of its command's lines
    uint64_t byte_start_ = 0;  // the CLK fall that began the first bit of the byte being read
    uint16_t shift_ = 0;       // the last 16 command bits; the newest at bit 15
    unsigned total_bits_ = 0;  // command bits ever shifted in (saturating)
    unsigned new_bits_ = 0;    // since CE last fell
    bool reading_ = false;     // a read's byte is being clocked out
    uint8_t read_address_ = 0;
    unsigned read_bits_ = 0;
    uint8_t read_value_ = 0;
    bool bit_pending_ = false;  // CLK fell during a read: a bit is driven, to be taken late
    bool last_data_ = false;    // DATA in the last sample seen
    bool enabled_ = false;      // CE high
    uint64_t clk_top_ = 0, ce_top_ = 0;  // the levels in the last sample looked at
    uint64_t last_change_ =
        0;  // the last sample that differs from the one before, while a bit is pending
};

// The log of the SDA2506 decoder's events, byte for byte the lines above.
class Sda2506Log final : public EventSink {
  public:
    explicit Sda2506Log(LogSink& log) : log_(log) {}

    void begin() override;
    void event(const Event& e) override;
    void memory_map(const MemoryMap& map, unsigned per_line, std::string_view label) override;
    void finish() override { log_.flush(); }

  private:
    LogSink& log_;
    uint64_t read_start_ = 0;   // the CE rise of the last READ: its byte's line
    bool map_written_ = false;  // what follows the map is no line of the log
};

// The protocol table's row of the SDA2506 (sda2506) (sda2506_table.cpp).
extern const DecoderTable SDA2506_TABLE;

}  // namespace decode
