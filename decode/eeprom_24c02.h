#pragma once
// "24C02": the I2C traffic of a 24C02 EEPROM (256 bytes) read as its
// transactions, on the framing of I2cFramer (A = SCL, B = SDA). Parts of the
// class differ in their page: 8 bytes (24LC02B, AT24C02; the analyser's
// decoder) or 16 (24AA025, M24C02, 24C02C). Any other size of the family is
// read on the same walk (Eeprom24Part, eeprom_parts.h): its cells, one or two
// address bytes (" addr hi 01", " addr 0123"), the block bits or A16 in the
// select (" A6 write c0 b3"), its page; the 24C02 gives the lines below.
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
//
// The decoder's events are the I2C decoder's bus events (the same kinds,
// spans and directions, decode/i2c_decoder.h), taken from the same block
// walk (I2cWalk, I2cEvents) rather than framed again, and between each byte
// of a memory and its acknowledge the memory's event, with the byte's span
// (row memory):
//   command   the word address: `address` the counter it sets, text "word address"
//   write     a byte written: `address` the cell (none while the counter is
//             unknown), `value` and `bytes` the byte (master)
//   read      a byte read, the same (slave)
// A select of another device and its bytes have no memory event. The map is
// no event: memory_map at the end, and Decoder::memory() for kvtool image.
#include <memory>
#include <vector>

#include "decode/decoder.h"
#include "decode/decoder_table.h"
#include "decode/eeprom_parts.h"
#include "decode/i2c_framer.h"
#include "decode/memory_map.h"

namespace decode {

// What a byte closed on the bus was to the memory, as its line says it.
enum class Eeprom24c02Byte : uint8_t {
    select,        // the first after a START: " A0 write c0", " 90 other"
    other,         // another device's, or one with no START before it: " byte 12"
    word_address,  // " addr 10"
    address_high,  // the first of two address bytes: " addr hi 01"
    write,         // " W 10=55"
    read,          // " R 11=33"
};

// The 24C02 log from the decoder's events: a byte's line when its
// acknowledge comes, with what the memory event before it said. The
// decoder whose sink this writer is hands it the same facts itself, without
// building the events (condition, cut and byte_line below, the calls its
// events make): a busy bus gives a line every 36 samples.
class Eeprom24c02LogWriter final : public EventSink {
  public:
    explicit Eeprom24c02LogWriter(LogSink& log, Eeprom24Part part = Eeprom24Part::c02,
                                  unsigned page_bytes = 0);
    void begin() override;
    void event(const Event& e) override;
    void info(std::string_view text) override;
    void memory_map(const MemoryMap& map, unsigned per_line, std::string_view label) override;
    void finish() override;

    // A byte of `cut_bits` bits from `cut_start` that the START or STOP
    // coming next cut short (shown when it comes, and only when more than
    // the one SCL rise that sets a condition up).
    void cut(unsigned cut_bits, uint64_t cut_start) {
        cut_bits_ = cut_bits;
        cut_start_ = cut_start;
    }
    // A START (repeated while a transfer is under way) or a STOP at `sample`.
    [[gnu::always_inline]] void condition(bool stop, bool repeated, uint64_t sample);
    // A byte's line: `value`, whether the receiver acknowledged it, what it
    // was to the memory, the cell (-1: unknown), its first clock.
    [[gnu::always_inline]] void byte_line(uint8_t value, bool acked, Eeprom24c02Byte role, int cell,
                                          uint64_t start);
    bool in_transfer() const { return in_transfer_; }
    LogSink& log() { return log_; }

  private:
    void end_line();
    [[gnu::noinline]] void note_cut();
    [[gnu::always_inline]] char* byte_text(char* at, uint8_t value, bool acked,
                                           Eeprom24c02Byte role, int cell);
    char* cell_text(char* at, int cell) const;
    // A sink with no buffer: the line written at once.
    [[gnu::noinline]] void byte_line_written(uint8_t value, bool acked, Eeprom24c02Byte role,
                                             int cell);

    LogSink& log_;
    const Eeprom24Geometry& part_;
    unsigned cell_digits_ = 2;   // hex digits of a cell's address, as the map has them
    unsigned page_bytes_ = 8;    // the header's
    bool line_open_ = false;     // "S " or "Sr" written, its select still to come
    bool in_transfer_ = false;   // a START not yet followed by a STOP
    bool master_ended_ = false;  // the master has not acknowledged a read byte
    // The byte waiting for its acknowledge, and its memory event.
    bool byte_held_ = false, select_held_ = false, memory_held_ = false;
    uint8_t held_value_ = 0;
    uint64_t held_start_ = 0;
    EventKind memory_kind_ = EventKind::read;
    bool memory_high_ = false;  // the command was the first of two address bytes
    int memory_address_ = -1;
    // A byte a START or STOP cuts: its bits and first clock.
    unsigned cut_bits_ = 0;
    uint64_t cut_start_ = 0;
};

class Eeprom24c02Decoder final : public Decoder {
  public:
    static constexpr unsigned PAGE_BYTES = 8;  // the analyser's

    // `page_bytes`: the page a page write wraps in, a power of two from 8 to
    // the part's size; anything else (0) is the part's own. The events into
    // `out`, or the log into `log` (through an Eeprom24c02LogWriter the
    // decoder owns).
    explicit Eeprom24c02Decoder(EventSink& out, unsigned page_bytes = PAGE_BYTES,
                                Eeprom24Part part = Eeprom24Part::c02);
    explicit Eeprom24c02Decoder(LogSink& log, unsigned page_bytes = PAGE_BYTES,
                                Eeprom24Part part = Eeprom24Part::c02);

    // The chip whose pins A2 A1 A0 are `chip` (a block bit's place 0); none
    // where a block bit is set, which selects no chip of its own.
    const MemoryMap* memory(unsigned chip = 0) const override {
        return chip < CHIPS && (chip & part_.block_mask) == 0 ? &maps_[chip] : nullptr;
    }
    uint64_t other_traffic() const override { return other_bytes_; }
    // After finish: what the log's end said of the parts the traffic fits
    // ("fits --part 24c64-24c1024"), empty where it contradicted the part in
    // nothing the log was told.
    const std::string& fit() const { return fit_; }

    static constexpr unsigned CHIPS = 8;  // A2 A1 A0

  protected:
    void begin() override {}
    void scan(const uint8_t* samples, size_t count, uint8_t previous,
              uint64_t first_index) override;
    void on_finish() override;

  private:
    enum class State : uint8_t { idle, select, word_address, word_address_low, write, read, other };
    // The memory read from the bus's events (an I2cEvents handler), the
    // events handed on with the memory's among them.
    struct Layer;
    // The walk straight into the log writer, no event built (I2cWalk's Out).
    template <bool SAMPLES>
    struct LogWalk;

    // A START or STOP at `sample`, after `cut_bits` of a byte.
    [[gnu::always_inline]] void condition(bool stop, uint64_t sample, unsigned cut_bits);
    // A START or STOP inside a written byte, as the map's issue.
    [[gnu::noinline]] void cut_write(uint64_t sample, unsigned cut_bits);
    // The byte `value` the ninth rise at `ninth_rise` closed, the chip's
    // counter and map moved on: what it was to the memory, and its cell
    // (-1: unknown) in `cell`.
    [[gnu::always_inline]] Eeprom24c02Byte memory_byte(uint8_t value, bool acked,
                                                       uint64_t ninth_rise, int& cell);
    // A written byte the chip did not acknowledge, as the map's issue.
    [[gnu::noinline]] void refused_write(unsigned cell, uint8_t value, uint64_t ninth_rise);
    // A write transfer of one or two bytes that a START or STOP ended: a set
    // address of that many bytes, which the part's addressing contradicts or
    // not.
    [[gnu::noinline]] void address_evidence(bool stop, uint64_t sample);
    // What the end says of those: which part the traffic fits.
    void fit_note();

    Eeprom24c02Decoder(std::unique_ptr<Eeprom24c02LogWriter> writer, unsigned page_bytes,
                       Eeprom24Part part);

    Eeprom24c02LogWriter* log_writer_ = nullptr;  // the sink, when it is the 24C02 log
    I2cWalkState walk_;
    I2cBusState bus_;
    std::vector<MemoryMap> maps_;  // one for each chip on the bus
    int counters_[CHIPS];          // each chip's address counter, -1 unknown
    const Eeprom24Geometry& part_;
    int page_bytes_;               // a page write wraps inside this many bytes
    int cell_mask_;                // the part's cells - 1
    unsigned chip_ = 0;            // the chip the transfer selected (its pins)
    unsigned block_ = 0;           // the select's block bits (A16 of a 24C1024)
    unsigned write_bytes_ = 0;     // bytes of the write transfer under way
    uint8_t first_bytes_[2] = {};  // its first two
    uint8_t select_pins_ = 0;      // its select's A2 A1 A0 field
    uint64_t agreeing_ = 0;        // set addresses of as many bytes as the part's
    uint64_t contradicting_ = 0;   // of the other number
    uint64_t warnings_ = 0;        // of those the log was told
    uint32_t other_cell_ = 0;      // the highest cell those address read the other way
    std::string fit_;
    unsigned cut_bits_ = 0;  // of the byte a START or STOP is cutting
    uint64_t other_bytes_ = 0;
    State state_ = State::idle;
};

// The protocol table's row of the 24C02 (24c02), with its option page.
extern const DecoderTable EEPROM_24C02_TABLE;

}  // namespace decode
