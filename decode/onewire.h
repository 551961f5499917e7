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
//
// The decoder gives events (decode/event.h); the log above is OneWireLog's
// reading of them. Each event runs from its first sample to its last:
//
//   reset        bits, master: the low, from its fall to the sample before its rise
//   presence     bits, slave: the presence detect after a reset, from the reset's
//                rise to 480 us later (48 us at overdrive); value 1 a device
//                answered, 0 none. A reset inside it cuts it (value 0, ending
//                before that reset's fall); the capture's end inside it leaves
//                no value
//   bit          bits: a time slot, from its fall to the end of the slot, 60 us
//                after the fall (6 us at overdrive) or the sample before its rise
//                where its low lasts longer; value 0 or 1. A slot still low at
//                the capture's end is cut and has no value
//   byte         data: from its first slot's fall to its last slot's end
//   rom_command  address, master: the byte after a reset; its text the
//                command's name ("Match ROM"), none for a code no device knows
//   rom_code     address: the 64 bits after Read ROM or Match ROM, or the code a
//                search's 64 triplets found (from the fall of its first slot to
//                the end of its last); value the code, family code in the low
//                byte; bytes its eight bytes as the bus carried them
//   crc_result   value 1 the CRC matched, 0 not; over what it checks, a ROM
//                code or the nine bytes of a thermometer's scratchpad (after
//                Read Scratchpad, BE), which are its bytes; row warnings when it
//                fails, else that of what it checks
//   warning      warnings: noise, a low too long for a slot, DQ held low, with
//                the log's text; "search: no device" over the bit and the
//                complement that were both 1 (value 3, 2 bits)
//
// A byte, ROM command or ROM code a reset or the capture's end cuts short is
// cut, with the bits it had (value_bits); one whose bits are all in but whose
// last slot the capture's end cuts is cut with all its bits. A ROM code a
// reset cuts before its first slot has no bits and lies at that reset's fall.
//
// Direction, where the protocol tells it (a 1 the master writes and a 1 a
// device answers in a read slot look the same on the wire): the reset, the
// ROM command, a Match ROM's code and the function command after the ROM part
// master; the presence, a Read ROM's code and a thermometer's scratchpad
// slave; in a search the bit and its complement slave, the direction bit and
// the code the directions make master; every other data byte none. A bit has
// its byte's direction.
//
// Events come in time order of their starts: a byte before its first bit, a
// ROM code and its CRC before their slots, each bit when its slot is over.
// Only a byte or ROM code whose slots more than HELD_EVENTS other events
// interrupt (lows too long for a slot, over and over) comes when it is whole,
// after them, so that what is held stays bounded. To its own log (a
// OneWireLog as its sink) the decoder hands each item when it has read it,
// and no bits: nothing waits, and a dense bus costs no event a slot.
#include <cstdint>
#include <memory>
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

// The log of a 1-Wire decoder's events: each line when the decoder has read
// what it says (a byte's line at its last slot, a cut byte's at the reset that
// cut it), numbered where its event starts.
class OneWireLog final : public EventSink {
  public:
    explicit OneWireLog(LogSink& log) : log_(log) {}
    void begin() override;
    void event(const Event& e) override;
    void info(std::string_view text) override;
    void finish() override;

  private:
    friend class OneWireDecoder;
    // The decoder hands each item whole, when it has read it, and no bits
    // (the log has no use for a slot's every event): each line goes at once.
    void items_when_read() { items_when_read_ = true; }

    void close_data_line();
    void line_at(uint64_t sample) { log_.event_at(sample); }
    void write_held();
    void data_byte(const Event& e);
    void apply_crc(bool good);

    LogSink& log_;
    bool items_when_read_ = false;
    uint64_t reset_at_ = 0;  // the reset whose presence is still to come
    bool search_ = false;    // the last ROM command searched: a ROM code is 192 slots
    uint64_t last_bit_end_ = 0;
    bool any_bit_ = false;
    unsigned data_on_line_ = 0;  // 8: the line is full, its end still to write

    // A byte, ROM command, ROM code or search failure waiting for its last
    // slot, which is when the decoder has read it.
    struct Held {
        bool active = false;
        EventKind kind = EventKind::byte;
        uint64_t start = 0, end = 0, value = 0;
        unsigned slots_left = 0;
        uint8_t bytes[8] = {};
    } held_;
    // A line of what a reset cut short (" cut 3 bits", "RESET no presence"),
    // waiting for that reset: the lows before it come first.
    struct CutLine {
        bool active = false;
        bool rom = false, presence = false;
        uint64_t start = 0;
        unsigned bits = 0;
    } cut_;
    // A scratchpad's CRC, for the byte that ends it.
    bool crc_waiting_ = false;
    bool crc_good_ = true;
    uint64_t crc_end_ = 0;
    uint64_t last_data_end_ = 0;
    bool any_data_ = false;
};

class OneWireDecoder final : public Decoder {
  public:
    // Events into `out`.
    explicit OneWireDecoder(EventSink& out, const OneWireOptions& options = {});
    // The log into `log` (the decoder owns its OneWireLog).
    explicit OneWireDecoder(LogSink& log, const OneWireOptions& options = {});

    static constexpr size_t HELD_PULSES = 1024;
    static constexpr size_t HELD_EVENTS = 4096;

  protected:
    void begin() override;
    void first_sample(uint8_t sample) override;
    void on_change(uint8_t previous, uint8_t current, uint64_t index) override;
    void on_finish() override;

  private:
    OneWireDecoder(std::unique_ptr<OneWireLog> log, const OneWireOptions& options);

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
    // An event on its way out: held until nothing that starts before it can
    // still come and its end has passed (so that the end of the capture can
    // still cut it). `open`: its place kept for a byte or ROM code still
    // being read.
    // (Made for every slot: its arrays are left as they come, only the
    // bytes and text it is given are written.)
    struct Pending {
        Pending() {}
        Event event;
        bool open = false;
        bool dropped = false;
        uint8_t byte_count = 0;
        uint8_t text_size = 0;
        uint8_t bytes[9];
        char text[48];
    };
    // Where a pending event is: its number since the first, NONE for none,
    // DETACHED when its place was given up (it goes to the end when whole).
    static constexpr uint64_t NONE = UINT64_MAX;
    static constexpr uint64_t DETACHED = UINT64_MAX - 1;

    void set_timing(double samples_per_us, double bit_max_samples);
    bool find_timing();
    void rise(uint64_t index);
    void pulse(uint64_t fall, uint64_t rise);
    // What is rare beside a slot, out of its way.
    [[gnu::noinline]] void cut_before_reset(uint64_t fall);
    [[gnu::noinline]] void reset_seen(uint64_t fall, uint64_t rise);
    [[gnu::noinline]] void settle_presence(uint64_t now);
    [[gnu::noinline]] void presence_seen();
    void slot(bool bit, uint64_t end);
    [[gnu::noinline]] void open_byte();
    [[gnu::noinline]] void open_rom();
    [[gnu::noinline]] void byte_done(uint8_t value, uint64_t end);
    [[gnu::noinline]] void rom_done(uint64_t end);
    [[gnu::noinline]] void triplet_read(uint64_t end);
    void data_byte(uint8_t value, uint64_t end);
    [[gnu::noinline]] void warn_long(uint64_t fall, uint64_t rise, bool held_down);
    void cut_open(uint64_t end);
    double us(uint64_t samples) const { return static_cast<double>(samples) / samples_per_us_; }

    // The way out, in order of the events' starts.
    static Event make(EventKind kind, EventRow row, uint64_t start, uint64_t end,
                      Direction direction = Direction::none);
    uint64_t push(const Event& e, std::span<const uint8_t> bytes = {}, std::string_view text = {});
    // A slot's bit, from slot_fall_ to `end`: not for the log.
    void push_bit(bool bit, uint64_t end, Direction direction) {
        if (log_ != nullptr) return;
        if (pending_.size() - head_ >= HELD_EVENTS) give_up_places();
        queue_bit(bit, end, direction);
    }
    void queue_bit(bool bit, uint64_t end, Direction direction);
    uint64_t reserve(uint64_t start);
    // Fills the place `at` with `e` (or puts it at the end, detached).
    void fill(uint64_t& at, const Event& e, std::span<const uint8_t> bytes = {},
              std::string_view text = {});
    void drop(uint64_t& at);
    void warn(uint64_t start, uint64_t end, std::string_view text);
    void flush(uint64_t before);
    void flush_all(uint64_t last);
    void give_up_places();
    void emit_pending(Pending& p);

    OneWireOptions options_;
    bool timed_ = false;  // thresholds known
    double samples_per_us_ = 1;
    // Thresholds in samples.
    uint64_t reset_min_ = 0, od_reset_min_ = 0, short_min_ = 0;
    uint64_t slot_max_ = 0, od_slot_max_ = 0;
    uint64_t bit_max_ = 0, od_bit_max_ = 0;
    uint64_t presence_window_ = 0, od_presence_window_ = 0;
    uint64_t slot_min_ = 0, od_slot_min_ = 0;    // from one slot's fall to the next
    uint64_t slot_time_ = 0, od_slot_time_ = 0;  // a slot's length, for its end

    bool level_ = true;
    uint64_t fall_ = 0;
    bool seen_fall_ = false;
    std::vector<Pulse> held_;

    bool overdrive_ = false;
    bool has_slot_ = false;
    uint64_t slot_fall_ = 0;  // the last slot's fall
    uint64_t slot_end_ = 0;   // and its end
    bool in_noise_ = false;
    bool awaiting_presence_ = false;
    uint64_t reset_fall_ = 0, reset_rise_ = 0;
    // Where the lines start (kvtool decode --samples): the falls of the
    // first slot of the byte, of the ROM code and of the search triplet.
    uint64_t byte_at_ = 0, rom_at_ = 0, triplet_at_ = 0;
    Phase phase_ = Phase::idle;
    unsigned bits_ = 0;
    uint8_t byte_ = 0;
    Direction byte_direction_ = Direction::none;
    uint8_t rom_[8] = {};
    unsigned rom_bits_ = 0;
    Direction rom_direction_ = Direction::none;
    uint8_t triplet_[2] = {};
    unsigned triplet_pos_ = 0;
    uint8_t rom_command_ = 0;
    bool family_known_ = false;
    uint8_t family_ = 0;
    bool function_next_ = false;  // the next data byte is the function command
    uint8_t data_[10] = {};       // the first data bytes after the ROM part
    unsigned data_count_ = 0;
    uint64_t pad_at_ = 0;  // the first byte of a thermometer's scratchpad

    // The places kept: the byte being read, the ROM code and its CRC, a
    // search's failure (both bits 1) and a scratchpad's CRC.
    uint64_t byte_place_ = NONE, rom_place_ = NONE, rom_crc_place_ = NONE;
    uint64_t no_device_place_ = NONE, pad_crc_place_ = NONE;
    std::vector<Pending> pending_;
    size_t head_ = 0;    // the first still to go
    uint64_t base_ = 0;  // the number of pending_[0]
    uint64_t now_ = 0;   // the change being looked at
    // The sink when it is this protocol's log: it is handed each item as it
    // is read (nothing waits), without the bits, and without a virtual call.
    OneWireLog* log_ = nullptr;
};

// The protocol table's row of 1-Wire (1wire) (onewire_table.cpp).
extern const DecoderTable ONEWIRE_TABLE;

}  // namespace decode
