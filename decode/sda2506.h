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
#include "decode/decoder.h"
#include "decode/decoder_table.h"
#include "decode/memory_map.h"

namespace decode {

class Sda2506Decoder final : public Decoder {
  public:
    explicit Sda2506Decoder(LogSink& log) : Decoder(log), map_(128, 2) {}

    const MemoryMap* memory(unsigned chip = 0) const override {
        return chip == 0 ? &map_ : nullptr;
    }

  protected:
    void begin() override;
    void on_change(uint8_t previous, uint8_t current, uint64_t index) override;
    void on_finish() override;

  private:
    void command_ends(bool data_high);
    void read_ends();
    void on_clock_fall();
    void read_bit(bool bit);

    MemoryMap map_;
    uint64_t index_ = 0;       // the sample being looked at
    uint64_t ce_start_ = 0;    // where CE last rose: the start of its command's lines
    uint64_t read_start_ = 0;  // the CE rise of the read being clocked out
    uint16_t shift_ = 0;       // the last 16 command bits; the newest at bit 15
    unsigned total_bits_ = 0;  // command bits ever shifted in (saturating)
    unsigned new_bits_ = 0;    // since CE last fell
    bool reading_ = false;     // a read's byte is being clocked out
    uint8_t read_address_ = 0;
    unsigned read_bits_ = 0;
    uint8_t read_value_ = 0;
    bool bit_pending_ = false;  // CLK fell during a read: a bit is driven, to be taken late
    bool last_data_ = false;    // DATA in the last sample seen
};

// The protocol table's row of the SDA2506 (sda2506) (sda2506_table.cpp).
extern const DecoderTable SDA2506_TABLE;

}  // namespace decode
