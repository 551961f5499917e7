#pragma once
// "24C02": the I2C traffic of a 24C02 EEPROM (256 bytes) read as its
// transactions, on the framing of I2cFramer (A = SCL, B = SDA). Parts of the
// class differ in their page: 8 bytes (24LC02B, AT24C02; the analyser's
// decoder) or 16 (24AA025, M24C02, 24C02C).
//
//   ;24C02 decoder
//   S  A0 write c0          START, device select 1010 A2A1A0 = 0, write
//    addr 10                the word address: the chip's address counter
//    W 10=55                a byte written at the counter
//   P                       STOP
//   S  A0 write c0 NACK     a select the busy chip did not answer (polling)
//   Sr A1 read c0           a repeated START, read
//    R 11=33                a byte read, acknowledged by the master
//    R 12=44 end            the last: the master did not acknowledge it
//
// The address counter is followed from one transaction to the next (a page
// write wraps inside its page, a read at 256); a read before any address is
// known shows "--" for the address. Flags on a line: NACK (a select, address or written byte
// the memory did not acknowledge), "after end" (a byte read after the master
// had already not acknowledged one), "cut N bits" (a START or STOP inside a
// byte; the one SCL rise that sets up a repeated START or a STOP is no cut). Traffic to another
// device shows as "S  90 other" and its bytes as " byte 12". The log ends with a map of the 256
// bytes.
#include <vector>

#include "decode/decoder.h"
#include "decode/i2c_framer.h"
#include "decode/memory_map.h"

namespace decode {

class Eeprom24c02Decoder final : public Decoder {
  public:
    static constexpr unsigned PAGE_BYTES = 8;  // the analyser's

    // `page_bytes`: the part's page, 16 or else 8.
    explicit Eeprom24c02Decoder(LogSink& log, unsigned page_bytes = PAGE_BYTES);

    const MemoryMap* memory(unsigned chip = 0) const override {
        return chip < CHIPS ? &maps_[chip] : nullptr;
    }
    uint64_t other_traffic() const override { return other_bytes_; }

    static constexpr unsigned CHIPS = 8;  // A2 A1 A0

  protected:
    void begin() override;
    void on_change(uint8_t previous, uint8_t current, uint64_t index) override;
    void on_finish() override;

  private:
    enum class State : uint8_t { idle, select, word_address, write, read, other };

    void on_start(uint8_t cut_bits);
    void on_stop(uint8_t cut_bits);
    void on_byte(uint8_t value, bool acked);
    void note_cut(uint8_t cut_bits);
    void end_line();

    I2cFramer framer_;
    std::vector<MemoryMap> maps_;  // one for each chip on the bus
    int counters_[CHIPS];          // each chip's address counter, -1 unknown
    int page_bytes_;               // a page write wraps inside this many bytes
    unsigned chip_ = 0;            // the chip the transfer selected
    uint64_t index_ = 0;           // the sample being looked at
    uint64_t other_bytes_ = 0;
    State state_ = State::idle;
    bool in_transfer_ = false;   // a START not yet followed by a STOP
    bool master_ended_ = false;  // the master has not acknowledged a read byte
    bool line_open_ = false;     // "S " or "Sr" written, its select still to come
};

}  // namespace decode
