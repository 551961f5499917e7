#pragma once
// What a decoder found on the bus, as data: one event for each item of
// traffic (a START, an address, a byte, an acknowledge, a UART frame, an SPI
// word, a 1-Wire reset, a memory read), with the first and the last sample it
// covers, the row it belongs on, its kind, its direction where the bus has
// two, and its value. Every decoder hands its events to one EventSink; the
// text log is one writer of them (each protocol's own, in the decoder's
// file), CSV and JSON Lines are others, and so are whatever looks for or
// draws the traffic.
//
// Where an event begins and ends is the decoder's rule, written in its
// header; for a byte it runs from its first bit's sampling edge (or a start
// bit's fall) to the end of its last bit. `end` is the last sample the event
// covers, so a one-sample event has start == end. An event the end of the
// capture cuts short ends at the last sample and is marked `cut`; it is never
// dropped. Events come in time order of their starts, across directions,
// but for one that encloses others (an SPI transfer, a flash's read or
// write): it is known whole only at its end, and comes then, after the events
// inside it (`encloses_others`).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace decode {

class MemoryMap;

// The rows traffic is shown in, the same names for every protocol (a
// decoder's table says which of them it uses).
enum class EventRow : uint8_t {
    bits,      // single bits and bus conditions: START, STOP, ACK, a 1-Wire slot
    data,      // the values the bus carried: bytes, words, frames
    address,   // device selects, addresses and commands
    memory,    // what a memory did: a read, a write, an erase, with address and bytes
    warnings,  // errors and oddities: NAK, framing and parity errors, a cut word
};
constexpr size_t EVENT_ROW_COUNT = 5;

enum class EventKind : uint8_t {
    // I2C
    start,
    repeated_start,
    stop,
    address_read,   // the 7-bit address in `address`, read
    address_write,  // the same, write
    data,           // a byte (also the memory layers' bus bytes)
    ack,
    nak,
    // UART
    frame,          // a data frame: its value
    parity_error,   // a frame with a bad parity bit: its value
    framing_error,  // a frame whose stop bit was at space: its value
    break_condition,
    // SPI
    transfer,  // chip select active to inactive (or the capture's end)
    word,      // a MOSI or MISO word: its value, `value_bits` wide
    cut_word,  // a word the chip select cut: the bits it had
    // 1-Wire
    reset,
    presence,
    bit,
    byte,
    rom_command,
    rom_code,    // the 64-bit ROM code in `value`
    crc_result,  // `value` 1: the CRC matched, 0: it did not
    // The memory layers (24C02, 93C46, SDA2506, CXK101X, 25-series flash)
    read,     // `address` and the bytes or words read
    write,    // `address` and the bytes or words written
    erase,    // `address` (and its range, `value` cells), or the whole part
    command,  // any other command of a memory or a bus (EWEN, WREN, RDSR, a ROM function)
    // Anything a decoder has to say at a place that is no traffic of its own
    // (a pulse far shorter than a bit, a select the part ignores): its text.
    warning,
    // A select line turning active (SPI's CS), its one sample: a log shows
    // it when it happens, while the transfer it begins comes when it ends.
    select,
    // A memory's status on its data line, no answer to a command (a 93C46's
    // DO rising to ready after a write): its text, `value` 1 ready.
    status,
};
constexpr size_t EVENT_KIND_COUNT = static_cast<size_t>(EventKind::status) + 1;

enum class Direction : uint8_t {
    none,
    rx,
    tx,
    mosi,
    miso,
    master,  // what the bus master drives (an I2C address or a byte written)
    slave,   // what the device drives (a byte read, an acknowledge of the master's)
};
constexpr size_t DIRECTION_COUNT = 7;

// Whether events of `kind` may come after the events they enclose (they
// start before them, and are emitted at their end).
constexpr bool encloses_others(EventKind kind) {
    return kind == EventKind::transfer || kind == EventKind::read || kind == EventKind::write ||
           kind == EventKind::erase;
}

// The names CSV and JSON write ("start", "repeated_start", ...; "data";
// "mosi", "" for none).
std::string_view event_kind_name(EventKind kind);
std::string_view event_row_name(EventRow row);
std::string_view direction_name(Direction direction);

struct Event {
    uint64_t start = 0;  // the first sample the event covers
    uint64_t end = 0;    // the last (end >= start)
    EventKind kind = EventKind::warning;
    EventRow row = EventRow::data;
    Direction direction = Direction::none;
    bool cut = false;  // the end of the capture (or a bus condition) cut it short
    // The value, `value_bits` wide (8 for a byte, 9 for a 9-bit UART frame,
    // 16 for a 93C46 word, the bits a cut word had); 0 bits: none.
    uint64_t value = 0;
    uint8_t value_bits = 0;
    // An address: an I2C device's (7 bits), a memory cell's; 0 bits: none.
    uint32_t address = 0;
    uint8_t address_bits = 0;
    // The bytes of an event that carries several (a memory read or write, a
    // 1-Wire ROM code, an SPI transfer's words): valid only during the call.
    std::span<const uint8_t> bytes = {};
    // What the event says where its fields do not (a warning's text, a
    // command's name "EWEN"); valid only during the call. May be empty.
    std::string_view text = {};

    bool has_value() const { return value_bits != 0; }
    bool has_address() const { return address_bits != 0; }
};

// Where a decoder's output goes. The calls come in this order: begin, then
// events, info and memory maps as the traffic gives them, then finish.
class EventSink {
  public:
    virtual ~EventSink() = default;
    EventSink() = default;
    EventSink(const EventSink&) = delete;
    EventSink& operator=(const EventSink&) = delete;

    // Before the decoder looks at its first sample: the log's header.
    virtual void begin() {}
    virtual void event(const Event& e) = 0;
    // A line the decoder says of the capture rather than of its traffic, with
    // its '\n' (the bit time it found: "; auto 19231 baud 8N1"): the log
    // writes it as it stands; it is no event and has no sample.
    virtual void info(std::string_view /*text*/) {}
    // The bit time a decoder found in the traffic or was given (UART's auto
    // baud), in samples a bit, before the events it times: a writer that
    // groups values by time (the UART log's runs) learns it here.
    virtual void bit_time(double /*samples_per_bit*/) {}
    // A memory's contents at the end, as MemoryMap::print writes them.
    virtual void memory_map(const MemoryMap& /*map*/, unsigned /*per_line*/,
                            std::string_view /*label*/) {}
    // The samples have ended (after the decoder's last event): hand on what
    // is held.
    virtual void finish() {}

    // The kinds this sink has a use for, a bit each (1 << kind): a decoder
    // of a dense bus may leave out the events of the others (a search for a
    // NAK has no use for the acknowledges). Asked once a chunk; a hint, so a
    // decoder may hand on every event whatever it says.
    virtual uint64_t wanted_kinds() const { return ~uint64_t{0}; }
};

// An event with its bytes and text its own, to keep.
struct KeptEvent {
    Event event;
    std::vector<uint8_t> bytes;
    std::string text;
};

// Keeps every event (tests, and whoever wants them whole).
class EventList final : public EventSink {
  public:
    void event(const Event& e) override;
    void info(std::string_view text) override { info_.append(text); }

    // The events kept, each with its bytes and text pointing at its own.
    std::vector<Event> events() const;
    const std::vector<KeptEvent>& kept() const { return kept_; }
    const std::string& info_text() const { return info_; }

  private:
    std::vector<KeptEvent> kept_;
    std::string info_;
};

// Hands every call to two sinks (a log and a CSV at once).
class EventTee final : public EventSink {
  public:
    EventTee(EventSink& first, EventSink& second) : first_(first), second_(second) {}
    void begin() override;
    void event(const Event& e) override;
    void info(std::string_view text) override;
    void bit_time(double samples_per_bit) override;
    void memory_map(const MemoryMap& map, unsigned per_line, std::string_view label) override;
    void finish() override;
    uint64_t wanted_kinds() const override {
        return first_.wanted_kinds() | second_.wanted_kinds();
    }

  private:
    EventSink& first_;
    EventSink& second_;
};

}  // namespace decode
