#pragma once
// "1-Wire": A = DQ, idle high. Each low pulse is read by its length: a reset
// (480 us and more), the presence pulse of a device just after it, or a time
// slot (a 1 when shorter than 15 us, else a 0); overdrive speed after an
// Overdrive Skip or Match ROM until the next standard reset. Bytes least
// significant bit first. After each reset the ROM command, by name; the ROM
// codes as one number, the family code in the low byte, its CRC-8 checked;
// Search ROM's triplets (bit, complement, direction) read into the ROM code
// found; then the data bytes, eight a line:
//
//   ;1-Wire decoder
//   RESET presence
//   SEARCH ROM F0
//    ROM 3F000000C8CF9B28
//   RESET presence
//   MATCH ROM 55
//    ROM 3F000000C8CF9B28
//    BE AC 01 4B 46 7F FF 04
//    10 86
//   RESET no presence
//    ROM 3F000000C8CF9B29 CRC!   a ROM code whose CRC fails
//    86 CRC!                     a thermometer's scratchpad whose CRC fails
//    search: no device           bit and complement both 1
//    cut 3 bits                  a byte a reset cut short
//    noise                       lows closer together than slots can be
//                                (once a transaction)
//    low 250 us?                 a low too long for a slot, too short for a reset
//    DQ low 12.0 ms: short?      the line held low far longer than a reset
//    DQ low at the end
//
// The timing comes from the sample rate; with none known, from the pulses
// themselves: the first edges are held back (a bounded number) until the
// longest low (a reset, many times a slot) gives the scale and the widths of
// the slots the 1/0 threshold ("; no rate: timing from the reset").
//
// Every line is numbered (kvtool decode --samples) where its event starts,
// though it is written when a later pulse ends: a RESET line at the reset's
// fall, a byte's or a ROM code's line at the fall of its first slot, a low
// or noise at its fall; the header (the timing found) has none.
#include <cstdint>
#include <vector>

#include "decode/decoder.h"
#include "decode/decoder_table.h"

namespace decode {

struct OneWireOptions {
    uint64_t sample_rate_hz = 0;  // 0: unknown
};

// Dallas/Maxim CRC-8 (x^8 + x^5 + x^4 + 1, least significant bit first):
// 0 over a ROM code or a scratchpad with its CRC byte.
uint8_t onewire_crc8(const uint8_t* bytes, size_t count);

class OneWireDecoder final : public Decoder {
  public:
    explicit OneWireDecoder(LogSink& log, const OneWireOptions& options = {});

    static constexpr size_t HELD_PULSES = 1024;

  protected:
    void begin() override;
    void first_sample(uint8_t sample) override;
    void on_change(uint8_t previous, uint8_t current, uint64_t index) override;
    void on_finish() override;

  private:
    enum class Phase : uint8_t {
        idle,         // before the first reset
        rom_command,  // the byte after a reset
        rom,          // 64 bits of a ROM code (Read, Match ROM)
        search,       // 64 triplets
        search_end,   // the search failed: nothing until the next reset
        data,
    };
    struct Pulse {
        uint64_t fall;
        uint64_t rise;
    };

    void set_timing(double samples_per_us, double bit_max_samples);
    bool find_timing();
    void pulse(uint64_t fall, uint64_t rise);
    void reset_seen(uint64_t fall, uint64_t rise);
    void settle_presence(uint64_t now);
    void slot(bool bit);
    void byte_done(uint8_t value);
    void rom_done();
    void data_byte(uint8_t value);
    void close_data_line();
    double us(uint64_t samples) const { return static_cast<double>(samples) / samples_per_us_; }

    OneWireOptions options_;
    bool timed_ = false;  // thresholds known
    double samples_per_us_ = 1;
    // Thresholds in samples.
    uint64_t reset_min_ = 0, od_reset_min_ = 0, short_min_ = 0;
    uint64_t slot_max_ = 0, od_slot_max_ = 0;
    uint64_t bit_max_ = 0, od_bit_max_ = 0;
    uint64_t presence_window_ = 0, od_presence_window_ = 0;
    uint64_t slot_min_ = 0, od_slot_min_ = 0;  // from one slot's fall to the next

    bool level_ = true;
    uint64_t fall_ = 0;
    bool seen_fall_ = false;
    std::vector<Pulse> held_;

    bool overdrive_ = false;
    bool has_slot_ = false;
    uint64_t slot_fall_ = 0;  // the last slot's fall
    bool in_noise_ = false;
    bool awaiting_presence_ = false;
    uint64_t reset_fall_ = 0, reset_rise_ = 0;
    // Where the lines start (kvtool decode --samples): the falls of the
    // first slot of the byte, of the ROM code and of the search triplet.
    uint64_t byte_at_ = 0, rom_at_ = 0, triplet_at_ = 0;
    Phase phase_ = Phase::idle;
    unsigned bits_ = 0;
    uint8_t byte_ = 0;
    uint8_t rom_[8] = {};
    unsigned rom_bits_ = 0;
    uint8_t triplet_[2] = {};
    unsigned triplet_pos_ = 0;
    unsigned data_on_line_ = 0;
    uint8_t rom_command_ = 0;
    bool family_known_ = false;
    uint8_t family_ = 0;
    uint8_t data_[10] = {};  // the first data bytes after the ROM part
    unsigned data_count_ = 0;
};

// The protocol table's row of 1-Wire (1wire) (onewire_table.cpp).
extern const DecoderTable ONEWIRE_TABLE;

}  // namespace decode
