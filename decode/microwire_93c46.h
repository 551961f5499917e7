#pragma once
// "93C46": a 93C46 Microwire EEPROM in its 64 x 16 organisation (6 address
// bits). A = CS, B = SK, C = DI, D = DO. DI is taken at SK rising, DO at SK
// falling: the memory changes DO just after the rise. Each CS-high period is
// one packet: leading zeros, the start bit, two opcode bits and six address
// bits, then what the command takes. The other sizes and the 8-bit
// organisation (Microwire93Part, eeprom_parts.h) take more address bits and
// bytes for words; the 93C46 in words gives the lines below.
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
//
// Events, and where each begins and ends:
// - A command runs from the CS rise to the last sample CS is high: write
//   (address, the 16-bit word), erase (address), and as `command` by name
//   EWEN, EWDS, ERAL and WRAL (its word); all on the address row but write
//   and erase (memory row), from the master. A READ is a `command` "READ"
//   with its address from the CS rise to the SK fall of its last address bit,
//   where the dummy 0 is taken; each word it gives is a `read` (address, the
//   16-bit word) from the memory, from the SK fall its first bit is taken at
//   to the SK fall its last bit is taken at.
// - A word or command CS ends early is its event marked cut, with the bits it
//   had (`value_bits`), ending at the last sample CS is high; one the end of
//   the capture cuts, ending at the last sample, is given after the memory
//   map (the log never showed it). A complete command CS did not end is
//   marked cut too: the memory runs it only when CS falls.
// - `status` "ready" (row bits, from the memory): the sample DO is seen high
//   after a programming command, its rise or the CS rise it is high at.
// - Warnings (no direction): "short N bits" from the CS rise to the last
//   sample CS is high; "dummy bit 1" at the SK fall it is taken at;
//   "disabled!" over the command it follows, which the memory ignores.
#include "decode/decoder.h"
#include "decode/decoder_table.h"
#include "decode/eeprom_parts.h"
#include "decode/memory_map.h"

namespace decode {

class Microwire93c46Log;

class Microwire93c46Decoder final : public Decoder {
  public:
    // The part and its organisation (`org_bits` 8, else 16).
    explicit Microwire93c46Decoder(EventSink& out, Microwire93Part part = Microwire93Part::c46,
                                   unsigned org_bits = 16);

    const MemoryMap* memory(unsigned chip = 0) const override {
        return chip == 0 ? &map_ : nullptr;
    }

  protected:
    void begin() override {}
    // The lines are followed a block of 64 samples at a time as bit planes,
    // made only of the blocks where CS, SK or DO changes: a dense bus gives an
    // SK edge every few samples, and a field's bits are taken at once.
    void scan(const uint8_t* samples, size_t count, uint8_t previous,
              uint64_t first_index) override;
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

    // One block's planes (CS, SK, DI, DO), `valid` its samples, `base` the
    // sample of its bit 0.
    void block(const uint64_t* planes, uint64_t valid, uint64_t base);
    // A stretch of a block in which CS is high throughout: its SK rises and
    // falls, the samples where DO rises with SK still (the status check), and
    // the levels of DI and DO.
    void selected_run(uint64_t rises, uint64_t falls, uint64_t do_rises, uint64_t di, uint64_t dout,
                      uint64_t base);
    // The SK falls of such a stretch while a READ gives its words.
    void read_words(uint64_t falls, uint64_t dout, uint64_t base);
    void packet_begins(bool do_high);
    void packet_ends();
    // The command's opcode and address, its 8 bits taken.
    void command_taken();
    // The READ's dummy bit, `bit`, taken at the SK fall index_.
    void dummy_taken(bool bit);
    // A word's 16 bits from DO taken, the last at index_.
    void word_read();
    // The event of that word, to a sink other than the log.
    void word_event();
    void ready();
    // The command complete at the end of its packet (the last sample CS is
    // high: `end`); run unless `cut`.
    void command_complete(uint64_t end, bool cut);
    void program(Event e);
    // What the end of the capture leaves open.
    void packet_cut(uint64_t end);
    Event packet_event(EventKind kind, uint64_t end) const;
    // What an erased cell reads: all ones in the organisation's width.
    uint16_t erased() const { return static_cast<uint16_t>((1u << layout_.word_bits) - 1); }
    unsigned address_digits() const { return layout_.cells > 256 ? 3 : 2; }

    // An event to the sink: to the log writer without a virtual call where
    // that is the sink (a dense bus gives one every few dozen samples).
    void put(const Event& e);

    Microwire93c46Log* log_writer_ = nullptr;  // the sink, where it is this protocol's log
    Microwire93Layout layout_;
    MemoryMap map_;
    uint64_t index_ = 0;         // the sample being looked at
    uint64_t packet_start_ = 0;  // where CS rose
    uint64_t word_start_ = 0;    // the SK fall the first bit of the word being read was taken at
    bool word_started_ = false;  // word_start_ holds the word's start
    bool selected_ = false;      // CS high
    Phase phase_ = Phase::wait_start;
    unsigned bits_ = 0;    // bits of the current field
    unsigned clocks_ = 0;  // SK pulses of the packet
    uint16_t shift_ = 0;
    uint8_t opcode_ = 0;
    uint8_t extended_ = 0;  // an opcode 00's command: the address field's top two bits
    uint16_t address_ = 0;
    uint16_t data_ = 0;
    Enable enable_ = Enable::unknown;
    bool awaiting_ready_ = false;  // a programming command ran: DO shows busy, then ready
    // The levels of CS, SK and DO in the last sample looked at.
    uint64_t cs_top_ = 0, sk_top_ = 0, do_top_ = 0;
};

// The log of the 93C46 decoder's events, byte for byte the lines above.
class Microwire93c46Log final : public EventSink {
  public:
    explicit Microwire93c46Log(LogSink& log, Microwire93Part part = Microwire93Part::c46,
                               unsigned org_bits = 16);

    void begin() override;
    void event(const Event& e) override;
    void memory_map(const MemoryMap& map, unsigned per_line, std::string_view label) override;
    void finish() override;
    // What event() does with a whole word read from `address` whose first
    // bit was taken at `start`, without the event.
    void word_read(uint64_t start, unsigned address, unsigned value);

  private:
    // A programming command's line is ended at the next call: by " disabled!"
    // when that is the warning that follows it.
    void end_line();
    void read_line(unsigned address, unsigned value);

    LogSink& log_;
    const Microwire93Geometry& part_;
    Microwire93Layout layout_;
    unsigned address_digits_ = 2, value_digits_ = 4;
    bool line_open_ = false;
    bool first_word_ = false;   // the next word read is its READ's first
    uint64_t read_start_ = 0;   // where that READ's CS rose: its first word's line
    bool map_written_ = false;  // what follows the map is no line of the log
};

// The protocol table's row of the 93C46 (93c46) (microwire_93c46_table.cpp).
extern const DecoderTable MICROWIRE_93C46_TABLE;

}  // namespace decode
