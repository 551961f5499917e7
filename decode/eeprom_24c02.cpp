#include "decode/eeprom_24c02.h"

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

void Eeprom24c02LogWriter::event(const Event& e) {
    switch (e.kind) {
        case EventKind::start:
        case EventKind::repeated_start:
            note_cut();
            end_line();
            master_ended_ = false;
            log_.event_at(e.start);
            log_.write(e.kind == EventKind::repeated_start ? "Sr" : "S ");
            line_open_ = true;
            in_transfer_ = true;
            break;
        case EventKind::stop:
            note_cut();
            end_line();
            log_.event_at(e.start);
            log_.write("P\n");
            in_transfer_ = false;
            break;
        case EventKind::address_read:
        case EventKind::address_write:
        case EventKind::data:
            if (e.cut) {
                // Said only when a START or STOP comes: the capture's end is no cut.
                cut_bits_ = e.value_bits;
                cut_start_ = e.start;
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
        case EventKind::nak:
            if (byte_held_) byte_line(e.kind == EventKind::ack);
            break;
        default:
            break;
    }
}

namespace {

// A line of a byte, put together on the stack: a line a byte on a busy bus,
// so its texts are of known length and its hex from a table.
struct ByteLine {
    char text[40];
    size_t size = 0;

    ByteLine& add(std::string_view s) {
        if (s.empty()) return *this;  // an empty view may have no data at all
        std::memcpy(text + size, s.data(), s.size());
        size += s.size();
        return *this;
    }
    ByteLine& hex(unsigned v) {
        static constexpr char DIGITS[] = "0123456789ABCDEF";
        text[size] = DIGITS[(v >> 4) & 0xF];
        text[size + 1] = DIGITS[v & 0xF];
        size += 2;
        return *this;
    }
    ByteLine& cell(int address) {
        return address < 0 ? add("--") : hex(static_cast<unsigned>(address));
    }
    std::string_view view() const { return {text, size}; }
};

}  // namespace

// The lines of a byte begin at its first clock; a select ends the START's line.
void Eeprom24c02LogWriter::byte_line(bool acked) {
    byte_held_ = false;
    const std::string_view nack = acked ? std::string_view() : std::string_view(" NACK");
    const uint8_t value = held_value_;
    if (!select_held_) end_line();
    line_open_ = false;
    log_.event_at(held_start_);
    ByteLine line;
    if (select_held_) {
        line.add(" ").hex(value);
        if (!is_memory_select(value)) {
            line.add(" other");
        } else {
            line.add((value & 1) ? " read c" : " write c");
            line.text[line.size++] = static_cast<char>('0' + ((value >> 1) & 7));
        }
        line.add(nack);
    } else if (!memory_held_) {
        // Another device's bytes, or bytes with no START before them (a
        // capture that began mid-transfer).
        line.add(" byte ").hex(value).add(in_transfer_ ? nack : std::string_view());
    } else {
        memory_held_ = false;
        switch (memory_kind_) {
            case EventKind::command:
                line.add(" addr ").hex(value).add(nack);
                break;
            case EventKind::write:
                line.add(" W ").cell(memory_address_).add("=").hex(value).add(nack);
                break;
            default:
                line.add(" R ").cell(memory_address_).add("=").hex(value);
                line.add(master_ended_ ? " after end" : (acked ? "" : " end"));
                if (!acked) master_ended_ = true;
                break;
        }
    }
    log_.write(line.add("\n").view());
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

// The bus's events handed on, and each byte read as the memory's traffic.
template <class Sink>
struct Eeprom24c02Decoder::Layer {
    Eeprom24c02Decoder& d;
    Sink& sink;

    void bus(const Event& e) {
        switch (e.kind) {
            case EventKind::data:  // cut: a START, STOP or the end follows
                d.cut_bits_ = e.value_bits;
                break;
            case EventKind::start:
            case EventKind::repeated_start:
                note_cut(e.start);
                d.state_ = State::select;
                break;
            case EventKind::stop:
                note_cut(e.start);
                d.state_ = State::idle;
                break;
            default:
                break;
        }
        sink.event(e);
    }

    void note_cut(uint64_t sample) {
        if (d.cut_bits_ > 1 && d.state_ == State::write)
            d.maps_[d.chip_].issue(sample,
                                   "a write cut after " + std::to_string(d.cut_bits_) + " bits");
        d.cut_bits_ = 0;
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
        const uint64_t index = e.end + 1;  // the ninth rise
        switch (d.state_) {
            case State::select:
                if (!is_memory_select(value)) {
                    d.state_ = State::other;
                    ++d.other_bytes_;
                    break;
                }
                d.chip_ = (value >> 1) & 7;
                // A select nobody answered starts nothing: the bytes after it go nowhere.
                d.state_ = !acked ? State::other : (value & 1) ? State::read : State::word_address;
                break;
            case State::word_address: {
                Event m = memory_event(e, EventKind::command, value);
                m.text = "word address";
                sink.event(m);
                d.counters_[d.chip_] = value;
                d.state_ = State::write;
                break;
            }
            case State::write: {
                int& counter = d.counters_[d.chip_];
                const uint8_t bytes[1] = {value};
                Event m = memory_event(e, EventKind::write, counter);
                m.bytes = bytes;
                sink.event(m);
                if (counter < 0) break;
                // A byte the chip did not acknowledge it did not take.
                if (acked) {
                    d.maps_[d.chip_].write(static_cast<unsigned>(counter), value, index);
                } else {
                    char text[48];
                    std::snprintf(text, sizeof text, "write %02X=%02X not acknowledged", counter,
                                  value);
                    d.maps_[d.chip_].issue(index, text);
                }
                counter = (counter & ~(d.page_bytes_ - 1)) | ((counter + 1) & (d.page_bytes_ - 1));
                break;
            }
            case State::read: {
                int& counter = d.counters_[d.chip_];
                const uint8_t bytes[1] = {value};
                Event m = memory_event(e, EventKind::read, counter);
                m.bytes = bytes;
                sink.event(m);
                if (counter < 0) break;
                d.maps_[d.chip_].read(static_cast<unsigned>(counter), value, index);
                counter = (counter + 1) & 0xFF;
                break;
            }
            case State::idle:
                // Bytes with no START before them: a capture that began mid-transfer.
                break;
            case State::other:
                ++d.other_bytes_;
                break;
        }
    }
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

// The log writer called as itself where it is the sink (no call through the
// table for each event).
void Eeprom24c02Decoder::scan(const uint8_t* samples, size_t count, uint8_t previous,
                              uint64_t first_index) {
    if (log_writer_ != nullptr) {
        Layer<Eeprom24c02LogWriter> layer{*this, *log_writer_};
        i2c_walk(I2cEvents<Layer<Eeprom24c02LogWriter>>{&layer, &bus_}, walk_, samples, count,
                 previous, first_index);
    } else {
        Layer<EventSink> layer{*this, out()};
        i2c_walk(I2cEvents<Layer<EventSink>>{&layer, &bus_}, walk_, samples, count, previous,
                 first_index);
    }
}

// What the end cut, then the map of each chip the traffic reached; chip 0's
// when none was.
void Eeprom24c02Decoder::on_finish() {
    if (samples_seen() != 0) {
        Layer<EventSink> layer{*this, out()};
        I2cEvents<Layer<EventSink>>{&layer, &bus_}.finish(walk_, samples_seen() - 1);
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
};

}  // namespace decode
