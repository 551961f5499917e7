#include "decode/eeprom_24c02.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "decode/protocol_options.h"
#include "platform/text.h"

namespace decode {

namespace {

constexpr uint8_t DEVICE_TYPE_MASK = 0xF0;
constexpr uint8_t DEVICE_TYPE = 0xA0;  // 1010: serial EEPROM

bool is_memory_select(unsigned select) {
    return (select & DEVICE_TYPE_MASK) == DEVICE_TYPE;
}

}  // namespace

// ---- the log ----

void Eeprom24c02LogWriter::begin() {
    log_.write(";24C02 decoder\n");
}

// A START's line waits for the select byte; anything else ends it first.
void Eeprom24c02LogWriter::end_line() {
    if (!line_open_) return;
    log_.write("\n");
    line_open_ = false;
}

// Before a repeated START or a STOP the master raises SCL once with SDA set
// up: that rise is no byte cut short (the decoder gives it as a bit).
void Eeprom24c02LogWriter::note_cut() {
    if (cut_bits_ <= 1) return;
    log_.event_at(cut_start_);
    log_line(log_, LogLine().text(" cut ").number(cut_bits_).text(" bits\n"));
    cut_bits_ = 0;
    line_open_ = false;
}

inline void Eeprom24c02LogWriter::condition(bool stop, bool repeated, uint64_t sample) {
    if (cut_bits_ > 1) note_cut();
    end_line();
    log_.event_at(sample);
    if (stop) {
        log_.write("P\n");
        in_transfer_ = false;
        return;
    }
    master_ended_ = false;
    log_.write(repeated ? "Sr" : "S ");
    line_open_ = true;
    in_transfer_ = true;
}

void Eeprom24c02LogWriter::event(const Event& e) {
    switch (e.kind) {
        case EventKind::start:
        case EventKind::repeated_start:
        case EventKind::stop:
            condition(e.kind == EventKind::stop, e.kind == EventKind::repeated_start, e.start);
            break;
        case EventKind::address_read:
        case EventKind::address_write:
        case EventKind::data:
            if (e.cut) {
                // Said only when a START or STOP comes: the capture's end is no cut.
                cut(e.value_bits, e.start);
                break;
            }
            byte_held_ = true;
            select_held_ = e.kind != EventKind::data;
            memory_held_ = false;
            held_value_ = static_cast<uint8_t>(e.value);
            held_start_ = e.start;
            break;
        case EventKind::command:
        case EventKind::read:
        case EventKind::write:
            memory_held_ = true;
            memory_kind_ = e.kind;
            memory_address_ = e.has_address() ? static_cast<int>(e.address) : -1;
            break;
        case EventKind::ack:
        case EventKind::nak: {
            if (!byte_held_) break;
            byte_held_ = false;
            const Eeprom24c02Byte role = select_held_    ? Eeprom24c02Byte::select
                                         : !memory_held_ ? Eeprom24c02Byte::other
                                         : memory_kind_ == EventKind::command
                                             ? Eeprom24c02Byte::word_address
                                         : memory_kind_ == EventKind::write ? Eeprom24c02Byte::write
                                                                            : Eeprom24c02Byte::read;
            memory_held_ = false;
            byte_line(held_value_, e.kind == EventKind::ack, role, memory_address_, held_start_);
            break;
        }
        default:
            break;
    }
}

namespace {

// Two hex digits a byte, read from a table.
constexpr auto HEX_PAIRS = [] {
    constexpr char DIGITS[] = "0123456789ABCDEF";
    std::array<std::array<char, 2>, 256> t{};
    for (unsigned v = 0; v < 256; ++v) t[v] = {DIGITS[v >> 4], DIGITS[v & 0xF]};
    return t;
}();

char* hex(char* at, unsigned value) {
    std::memcpy(at, HEX_PAIRS[value & 0xFF].data(), 2);
    return at + 2;
}

// A text of known length (a literal's, without its 0).
template <size_t N>
char* copy(char* at, const char (&text)[N]) {
    std::memcpy(at, text, N - 1);
    return at + N - 1;
}

char* cell_text(char* at, int cell) {
    return cell < 0 ? copy(at, "--") : hex(at, static_cast<unsigned>(cell));
}

// The most a byte's line takes, the end of a START's line before it included.
constexpr size_t LINE_ROOM = 32;

}  // namespace

// The line of a byte from `at`, with the '\n' that ends a START's line
// before it where that is open (no select came).
inline char* Eeprom24c02LogWriter::byte_text(char* at, uint8_t value, bool acked,
                                             Eeprom24c02Byte role, int cell) {
    if (line_open_ && role != Eeprom24c02Byte::select) *at++ = '\n';
    line_open_ = false;
    *at++ = ' ';
    switch (role) {
        case Eeprom24c02Byte::select:
            at = hex(at, value);
            if (!is_memory_select(value)) {
                at = copy(at, " other");
            } else {
                at = (value & 1) != 0 ? copy(at, " read c") : copy(at, " write c");
                *at++ = static_cast<char>('0' + ((value >> 1) & 7));
            }
            if (!acked) at = copy(at, " NACK");
            break;
        case Eeprom24c02Byte::other:
            // Another device's bytes, or bytes with no START before them (a
            // capture that began mid-transfer).
            at = hex(copy(at, "byte "), value);
            if (!acked && in_transfer_) at = copy(at, " NACK");
            break;
        case Eeprom24c02Byte::word_address:
            at = hex(copy(at, "addr "), value);
            if (!acked) at = copy(at, " NACK");
            break;
        case Eeprom24c02Byte::write:
            at = hex(copy(cell_text(copy(at, "W "), cell), "="), value);
            if (!acked) at = copy(at, " NACK");
            break;
        case Eeprom24c02Byte::read:
            at = hex(copy(cell_text(copy(at, "R "), cell), "="), value);
            if (master_ended_) {
                at = copy(at, " after end");
            } else if (!acked) {
                at = copy(at, " end");
            }
            if (!acked) master_ended_ = true;
            break;
    }
    *at++ = '\n';
    return at;
}

// The lines of a byte begin at its first clock; a select ends the START's
// line. Built in the log's buffer where it has one, else on the stack.
inline void Eeprom24c02LogWriter::byte_line(uint8_t value, bool acked, Eeprom24c02Byte role,
                                            int cell, uint64_t start) {
    log_.event_at(start);
    if (const LogSink::Room room = log_.room(LINE_ROOM); room.at != nullptr) {
        log_.wrote(byte_text(room.at, value, acked, role, cell));
        return;
    }
    byte_line_written(value, acked, role, cell);
}

void Eeprom24c02LogWriter::byte_line_written(uint8_t value, bool acked, Eeprom24c02Byte role,
                                             int cell) {
    char text[LINE_ROOM];
    const char* end = byte_text(text, value, acked, role, cell);
    log_.write(std::string_view(text, static_cast<size_t>(end - text)));
}

void Eeprom24c02LogWriter::memory_map(const MemoryMap& map, unsigned per_line,
                                      std::string_view label) {
    end_line();
    cut_bits_ = 0;
    map.print(log_, per_line, std::string(label));
}

void Eeprom24c02LogWriter::finish() {
    end_line();
    log_.flush();
}

// ---- the decoder ----

inline void Eeprom24c02Decoder::condition(bool stop, uint64_t sample, unsigned cut_bits) {
    if (cut_bits > 1 && state_ == State::write) cut_write(sample, cut_bits);
    cut_bits_ = 0;
    state_ = stop ? State::idle : State::select;
}

void Eeprom24c02Decoder::cut_write(uint64_t sample, unsigned cut_bits) {
    maps_[chip_].issue(sample, "a write cut after " + std::to_string(cut_bits) + " bits");
}

void Eeprom24c02Decoder::refused_write(unsigned cell, uint8_t value, uint64_t ninth_rise) {
    char text[48];
    std::snprintf(text, sizeof text, "write %02X=%02X not acknowledged", cell, value);
    maps_[chip_].issue(ninth_rise, text);
}

inline Eeprom24c02Byte Eeprom24c02Decoder::memory_byte(uint8_t value, bool acked,
                                                       uint64_t ninth_rise, int& cell) {
    cell = -1;
    switch (state_) {
        case State::select:
            if (!is_memory_select(value)) {
                state_ = State::other;
                ++other_bytes_;
                return Eeprom24c02Byte::select;
            }
            chip_ = (value >> 1) & 7;
            // A select nobody answered starts nothing: the bytes after it go nowhere.
            state_ = !acked ? State::other : (value & 1) ? State::read : State::word_address;
            return Eeprom24c02Byte::select;
        case State::word_address:
            counters_[chip_] = value;
            cell = value;
            state_ = State::write;
            return Eeprom24c02Byte::word_address;
        case State::write: {
            int& counter = counters_[chip_];
            cell = counter;
            if (counter < 0) return Eeprom24c02Byte::write;
            // A byte the chip did not acknowledge it did not take.
            if (acked) {
                maps_[chip_].write(static_cast<unsigned>(counter), value, ninth_rise);
            } else {
                refused_write(static_cast<unsigned>(counter), value, ninth_rise);
            }
            counter = (counter & ~(page_bytes_ - 1)) | ((counter + 1) & (page_bytes_ - 1));
            return Eeprom24c02Byte::write;
        }
        case State::read: {
            int& counter = counters_[chip_];
            cell = counter;
            if (counter < 0) return Eeprom24c02Byte::read;
            maps_[chip_].read(static_cast<unsigned>(counter), value, ninth_rise);
            counter = (counter + 1) & 0xFF;
            return Eeprom24c02Byte::read;
        }
        case State::idle:
            // Bytes with no START before them: a capture that began mid-transfer.
            return Eeprom24c02Byte::other;
        case State::other:
            ++other_bytes_;
            return Eeprom24c02Byte::other;
    }
    return Eeprom24c02Byte::other;
}

// The bus's events handed on, and each byte read as the memory's traffic.
struct Eeprom24c02Decoder::Layer {
    Eeprom24c02Decoder& d;
    EventSink& sink;

    void bus(const Event& e) {
        switch (e.kind) {
            case EventKind::data:  // cut: a START, STOP or the end follows
                d.cut_bits_ = e.value_bits;
                break;
            case EventKind::start:
            case EventKind::repeated_start:
            case EventKind::stop:
                d.condition(e.kind == EventKind::stop, e.start, d.cut_bits_);
                break;
            default:
                break;
        }
        sink.event(e);
    }

    // The memory's event of a byte: its span and direction.
    static Event memory_event(const Event& byte, EventKind kind, int address) {
        Event m;
        m.start = byte.start;
        m.end = byte.end;
        m.kind = kind;
        m.row = EventRow::memory;
        m.direction = byte.direction;
        m.value = byte.value;
        m.value_bits = 8;
        if (address >= 0) {
            m.address = static_cast<uint32_t>(address);
            m.address_bits = 8;
        }
        return m;
    }

    void byte(const Event& e, bool acked) {
        sink.event(e);
        const uint8_t value = static_cast<uint8_t>(e.value);
        int cell = -1;
        const Eeprom24c02Byte role = d.memory_byte(value, acked, e.end + 1, cell);
        const uint8_t bytes[1] = {value};
        Event m;
        switch (role) {
            case Eeprom24c02Byte::word_address:
                m = memory_event(e, EventKind::command, cell);
                m.text = "word address";
                break;
            case Eeprom24c02Byte::write:
                m = memory_event(e, EventKind::write, cell);
                m.bytes = bytes;
                break;
            case Eeprom24c02Byte::read:
                m = memory_event(e, EventKind::read, cell);
                m.bytes = bytes;
                break;
            default:
                return;
        }
        sink.event(m);
    }
};

// The walk's bytes and conditions read as the memory's traffic and written
// as the log writer's lines, as its events would make them: no event built,
// no call through a table. `SAMPLES`: each line numbered by its first clock.
template <bool SAMPLES_WANTED>
struct Eeprom24c02Decoder::LogWalk {
    static constexpr bool SAMPLES = SAMPLES_WANTED;
    static constexpr bool EVENTS = false;
    static constexpr bool NINTH = true;  // the map's samples
    Eeprom24c02Decoder* d;
    Eeprom24c02LogWriter* log;

    void block_begin() {}

    template <class W>
    [[gnu::always_inline]] void byte(const W& w, uint64_t ninth_rise) {
        const uint8_t value = i2c_byte_value(w.bits);
        const bool acked = ((w.bits >> 8) & 1) == 0;
        int cell = -1;
        const Eeprom24c02Byte role = d->memory_byte(value, acked, ninth_rise, cell);
        log->byte_line(value, acked, role, cell, w.byte_start);
    }

    // As I2cEvents gives it: one clocked bit before a condition sets it up,
    // two or more are a byte cut short.
    template <class W>
    void condition(const W& w, bool stop, uint64_t sample) {
        const unsigned cut_bits = w.count > 1 ? w.count : 0;
        if (cut_bits != 0) log->cut(cut_bits, w.byte_start);
        d->condition(stop, sample, cut_bits);
        log->condition(stop, !stop && log->in_transfer(), sample);
    }

    template <class W>
    void ack_end(const W&, uint64_t) {}
    template <class W>
    void chunk_end(const W&) {}
};

Eeprom24c02Decoder::Eeprom24c02Decoder(EventSink& out, unsigned page_bytes)
    : Decoder(out),
      log_writer_(dynamic_cast<Eeprom24c02LogWriter*>(&out)),
      maps_(CHIPS, MemoryMap(256, 2)),
      page_bytes_(page_bytes == 16 ? 16 : 8) {
    for (int& c : counters_) c = -1;
}

Eeprom24c02Decoder::Eeprom24c02Decoder(LogSink& log, unsigned page_bytes)
    : Eeprom24c02Decoder(std::make_unique<Eeprom24c02LogWriter>(log), page_bytes) {}

Eeprom24c02Decoder::Eeprom24c02Decoder(std::unique_ptr<Eeprom24c02LogWriter> writer,
                                       unsigned page_bytes)
    : Eeprom24c02Decoder(static_cast<EventSink&>(*writer), page_bytes) {
    adopt(std::move(writer));
}

// The log writer's lines written by the walk itself where it is the sink.
void Eeprom24c02Decoder::scan(const uint8_t* samples, size_t count, uint8_t previous,
                              uint64_t first_index) {
    if (log_writer_ == nullptr) {
        Layer layer{*this, out()};
        i2c_walk(I2cEvents<Layer>{&layer, &bus_}, walk_, samples, count, previous, first_index);
        return;
    }
    // A sink with a buffer numbers no line; one without may.
    LogSink& log = log_writer_->log();
    if (log.room(1).at != nullptr)
        i2c_walk(LogWalk<false>{this, log_writer_}, walk_, samples, count, previous, first_index);
    else
        i2c_walk(LogWalk<true>{this, log_writer_}, walk_, samples, count, previous, first_index);
}

// What the end cut, then the map of each chip the traffic reached; chip 0's
// when none was.
void Eeprom24c02Decoder::on_finish() {
    // The log has had every line of what the end cut (which is no cut to it).
    if (samples_seen() != 0 && log_writer_ == nullptr) {
        Layer layer{*this, out()};
        I2cEvents<Layer>{&layer, &bus_}.finish(walk_, samples_seen() - 1);
    }
    bool any = false;
    for (const MemoryMap& m : maps_) any |= m.seen_count() != 0;
    for (unsigned chip = 0; chip < CHIPS; ++chip) {
        if (any ? maps_[chip].seen_count() == 0 : chip != 0) continue;
        out().memory_map(maps_[chip], 8, chip == 0 ? "" : "c" + std::to_string(chip));
    }
}

namespace {

using platform::operator""_cp866;

std::unique_ptr<Decoder> make_24c02_events(EventSink& out, const ProtocolOptions& options) {
    return std::make_unique<Eeprom24c02Decoder>(out, options.page_bytes);
}

std::unique_ptr<EventSink> make_24c02_log(LogSink& log, const ProtocolOptions&) {
    return std::make_unique<Eeprom24c02LogWriter>(log);
}

// The log through the writer the decoder owns (as make_decoder composes it).
std::unique_ptr<Decoder> make_24c02(LogSink& log, const ProtocolOptions& options) {
    return std::make_unique<Eeprom24c02Decoder>(log, options.page_bytes);
}

constexpr EventRow ROWS_24C02[] = {EventRow::bits, EventRow::address, EventRow::data,
                                   EventRow::memory};

constexpr DialogChoice PAGES[] = {{"8 байт"_cp866, 8}, {"16 байт"_cp866, 16}};

constexpr DecoderOption OPTIONS_24C02[] = {
    {.name = "page",
     .type = OptionType::number,
     .help = "the page in bytes (8)",
     .value_name = "8|16",
     .low = 8,
     .high = 16,
     .multiples = core::Multiples::binary,
     .allowed = [](uint64_t n) { return n == 8 || n == 16; },
     .takes = "8 or 16 (bytes)",
     .field = option_field<&ProtocolOptions::page_bytes>(),
     .dialog = {.label = "Страница:"_cp866, .choices = PAGES}},
};

constexpr Direction MATCH_DIRECTIONS[] = {Direction::master, Direction::slave};

constexpr EventKind MATCH_KINDS[] = {
    EventKind::start,         EventKind::repeated_start, EventKind::stop, EventKind::address_read,
    EventKind::address_write, EventKind::data,           EventKind::ack,  EventKind::nak,
    EventKind::bit,           EventKind::command,        EventKind::read, EventKind::write};

}  // namespace

const DecoderTable EEPROM_24C02_TABLE = {
    .menu_name = "24C02",
    .short_name = "24c02",
    .make_events = make_24c02_events,
    .make_log = make_24c02_log,
    .make = make_24c02,
    .lines = {"SCL", "SDA"},
    .memory_map = true,
    .event_rows = ROWS_24C02,
    .options = OPTIONS_24C02,
    .match = {.address_bits = 8,
              .value_bits = 8,
              .directions = MATCH_DIRECTIONS,
              .kinds = MATCH_KINDS},
};

}  // namespace decode
