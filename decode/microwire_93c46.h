#pragma once
// "93C46": a 93C46 Microwire EEPROM in its 64 x 16 organisation (6 address
// bits). A = CS, B = SK, C = DI, D = DO. DI is taken at SK rising, DO at SK
// falling: the memory changes DO just after the rise. Each CS-high period is
// one packet: leading zeros, the start bit, two opcode bits and six address
// bits, then what the command takes.
//
//   ;93C46 decoder
//   EWEN                    programming enabled
//   WRITE 05=1234           a word written (executed when CS falls)
//    ready                  the status on DO after a programming command
//   READ 05=1234            a word read (the dummy 0 first, then 16 bits);
//   READ 06=5678            a read that goes on runs into the next words
//   ERASE 05, ERAL, WRAL 1234, EWDS
//   WRITE 05=1234 disabled! a programming command while programming is
//                           disabled (the memory ignores it)
//   short 1 bit             a packet too short for any command
//   READ 05 cut 7 bits      a command or a word that CS ended early
//
// Until the traffic shows EWEN or EWDS the enable state is not known and
// nothing is flagged. The log ends with a map of the 64 words.
#include "decode/decoder.h"
#include "decode/decoder_table.h"
#include "decode/memory_map.h"

namespace decode {

class Microwire93c46Decoder final : public Decoder {
  public:
    explicit Microwire93c46Decoder(LogSink& log) : Decoder(log), map_(64, 4) {}

    const MemoryMap* memory(unsigned chip = 0) const override {
        return chip == 0 ? &map_ : nullptr;
    }

  protected:
    void begin() override;
    void on_change(uint8_t previous, uint8_t current, uint64_t index) override;
    void on_finish() override;

  private:
    enum class Phase : uint8_t {
        wait_start,  // leading zeros before the start bit
        command,     // opcode and address bits
        write_data,  // WRITE and WRAL: 16 data bits from DI
        read_dummy,  // READ: the dummy 0 on DO
        read_data,   // READ: 16 data bits from DO
        done,        // a command complete, waiting for CS to fall
    };
    enum class Enable : uint8_t { unknown, enabled, disabled };

    void packet_begins(uint8_t current);
    void packet_ends();
    void di_bit(bool bit);
    void do_bit(bool bit);
    void command_complete();
    void program(const char* text);

    MemoryMap map_;
    uint64_t index_ = 0;         // the sample being looked at
    uint64_t packet_start_ = 0;  // where CS rose: the start of the packet's lines
    uint64_t word_start_ = 0;    // of the word a read is clocking out
    bool word_started_ = false;  // word_start_ holds the word's start
    bool selected_ = false;      // CS high
    Phase phase_ = Phase::wait_start;
    unsigned bits_ = 0;    // bits of the current field
    unsigned clocks_ = 0;  // SK pulses of the packet
    uint16_t shift_ = 0;
    uint8_t opcode_ = 0;
    uint8_t address_ = 0;
    uint16_t data_ = 0;
    Enable enable_ = Enable::unknown;
    bool awaiting_ready_ = false;  // a programming command ran: DO shows busy, then ready
};

// The protocol table's row of the 93C46 (93c46) (microwire_93c46_table.cpp).
extern const DecoderTable MICROWIRE_93C46_TABLE;

}  // namespace decode
