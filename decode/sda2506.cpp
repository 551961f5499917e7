#include "decode/sda2506.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace decode {

namespace {

constexpr uint8_t CLK = 0x01;
constexpr uint8_t DATA = 0x02;
constexpr uint8_t CE = 0x04;
constexpr unsigned READ_COMMAND_BITS = 8;
constexpr unsigned WRITE_COMMAND_BITS = 16;
constexpr unsigned ADDRESS_BITS = 7;
constexpr unsigned SATURATED = 1000;

constexpr std::string_view READ = "READ";

// "READ 65=37\n" (`digits` of the value): straight into the sink's buffer
// where it keeps one, the hex from a table; a dense bus gives a line every few
// dozen samples.
void read_line(LogSink& log, unsigned address, unsigned value, unsigned digits) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    const LogSink::Room room = log.room(16);
    if (room.at == nullptr) {
        log_line(
            log,
            LogLine().text("READ ").hex(address).character('=').hex(value, digits).character('\n'));
        return;
    }
    char* at = room.at;
    std::memcpy(at, "READ ", 5);
    at[5] = DIGITS[(address >> 4) & 0xF];
    at[6] = DIGITS[address & 0xF];
    at[7] = '=';
    at += 8;
    for (unsigned d = digits; d-- > 0;) *at++ = DIGITS[(value >> (4 * d)) & 0xF];
    *at++ = '\n';
    log.wrote(at);
}

}  // namespace

Sda2506Decoder::Sda2506Decoder(EventSink& out)
    : Decoder(out), log_writer_(dynamic_cast<Sda2506Log*>(&out)), map_(128, 2) {}

void Sda2506Decoder::put(const Event& e) {
    if (log_writer_ != nullptr)
        log_writer_->Sda2506Log::event(e);
    else
        emit(e);
}

Event Sda2506Decoder::command_event(EventKind kind) const {
    Event e;
    e.kind = kind;
    e.row = kind == EventKind::command ? EventRow::address : EventRow::memory;
    e.direction = Direction::master;
    e.start = ce_start_;
    e.end = index_ - 1;  // the CE fall is a change: CE was high in the sample before
    return e;
}

void Sda2506Decoder::first_sample(uint8_t sample) {
    enabled_ = (sample & CE) != 0;
}

void Sda2506Decoder::on_change(uint8_t previous, uint8_t current, uint64_t index) {
    index_ = index;
    const bool ce_before = (previous & CE) != 0, ce_now = (current & CE) != 0;
    const bool clk_rises = !(previous & CLK) && (current & CLK);
    const bool clk_falls = (previous & CLK) && !(current & CLK);
    last_data_ = (current & DATA) != 0;
    if (!ce_before && ce_now) {
        // The last bit of a read ends its low phase here.
        if (bit_pending_) read_bit((previous & DATA) != 0, index - 1);
        read_ends(index - 1);
        new_bits_ = 0;
        ce_start_ = index;
        enabled_ = true;
    }
    if (ce_before && !ce_now) {
        enabled_ = false;
        command_ends((current & DATA) != 0);
        return;
    }
    if (clk_falls && !ce_now) on_clock_fall();
    if (!clk_rises) return;
    if (ce_now) {
        // A command bit, at the rise.
        shift_ = static_cast<uint16_t>((shift_ >> 1) | ((current & DATA) ? 0x8000 : 0));
        if (total_bits_ < SATURATED) ++total_bits_;
        ++new_bits_;
        return;
    }
    if (!reading_) return;
    // A data bit of the read, driven after the fall before it: the level just
    // before this rise, late in the low phase.
    if (bit_pending_) read_bit((previous & DATA) != 0, index - 1);
}

void Sda2506Decoder::on_clock_fall() {
    if (!reading_) return;
    if (read_bits_ == 0 && !bit_pending_) byte_start_ = index_;
    bit_pending_ = true;
}

void Sda2506Decoder::read_bit(bool bit, uint64_t at) {
    bit_pending_ = false;
    if (!reading_) return;
    if (bit) read_value_ = static_cast<uint8_t>(read_value_ | (1u << read_bits_));
    if (++read_bits_ < 8) return;
    Event e;
    e.kind = EventKind::read;
    e.row = EventRow::memory;
    e.direction = Direction::slave;
    e.start = byte_start_;
    e.end = at;
    e.address = read_address_;
    e.address_bits = ADDRESS_BITS;
    e.value = read_value_;
    e.value_bits = 8;
    put(e);
    map_.read(read_address_, read_value_, index_);
    reading_ = false;
}

void Sda2506Decoder::command_ends(bool data_high) {
    if ((new_bits_ != 0 && new_bits_ < READ_COMMAND_BITS) || total_bits_ < READ_COMMAND_BITS) {
        if (new_bits_ != 0) {
            char text[24];
            std::snprintf(text, sizeof text, "CE %u bit%s", new_bits_, new_bits_ == 1 ? "" : "s");
            Event e = command_event(EventKind::warning);
            e.row = EventRow::warnings;
            e.direction = Direction::none;
            e.text = text;
            put(e);
        }
        return;
    }
    const uint8_t address = static_cast<uint8_t>((shift_ >> 8) & 0x7F);
    if ((shift_ & 0x8000) == 0) {
        Event e = command_event(EventKind::command);
        e.address = address;
        e.address_bits = ADDRESS_BITS;
        e.text = READ;
        put(e);
        reading_ = true;
        bit_pending_ = false;
        read_address_ = address;
        read_bits_ = 0;
        read_value_ = 0;
        return;
    }
    // A write needs all sixteen bits; a CE fall without new clocks repeats the last.
    if (new_bits_ != 0 && new_bits_ < WRITE_COMMAND_BITS) {
        Event e = command_event(EventKind::write);
        e.address = address;
        e.address_bits = ADDRESS_BITS;
        e.value = shift_ >> (16 - new_bits_);
        e.value_bits = static_cast<uint8_t>(new_bits_);
        e.cut = true;
        put(e);
        char text[32];
        std::snprintf(text, sizeof text, "WRITE %02X cut %u bits", address, new_bits_);
        map_.issue(index_, text);
        return;
    }
    Event e = command_event(data_high ? EventKind::erase : EventKind::write);
    e.address = address;
    e.address_bits = ADDRESS_BITS;
    if (data_high) {
        put(e);
        map_.write(address, 0xFF, index_);
    } else {
        const uint8_t value = static_cast<uint8_t>(shift_ & 0xFF);
        e.value = value;
        e.value_bits = 8;
        put(e);
        map_.write(address, value, index_);
    }
}

void Sda2506Decoder::read_ends(uint64_t end) {
    if (!reading_) return;
    if (read_bits_ != 0) {
        Event e;
        e.kind = EventKind::read;
        e.row = EventRow::memory;
        e.direction = Direction::slave;
        e.start = byte_start_;
        e.end = end;
        e.cut = true;
        e.address = read_address_;
        e.address_bits = ADDRESS_BITS;
        e.value = read_value_;
        e.value_bits = static_cast<uint8_t>(read_bits_);
        put(e);
    }
    reading_ = false;
}

void Sda2506Decoder::on_finish() {
    if (samples_seen() > 0) {
        const uint64_t last = samples_seen() - 1;
        if (bit_pending_) read_bit(last_data_, last);
        read_ends(last);
    }
    out().memory_map(map_, 8, {});
    if (enabled_ && new_bits_ != 0) {
        char text[24];
        std::snprintf(text, sizeof text, "CE %u bit%s", new_bits_, new_bits_ == 1 ? "" : "s");
        Event e;
        e.kind = EventKind::warning;
        e.row = EventRow::warnings;
        e.start = ce_start_;
        e.end = samples_seen() - 1;
        e.cut = true;
        e.text = text;
        put(e);
    }
}

// The log.

void Sda2506Log::begin() {
    log_.event_at(LogSink::NO_SAMPLE);
    log_.write(";SDA2506 decoder\n");
}

void Sda2506Log::event(const Event& e) {
    if (map_written_) return;
    switch (e.kind) {
        case EventKind::command:
            // No line of its own: the byte's line starts where it does.
            if (e.text == READ) read_start_ = e.start;
            return;
        case EventKind::read:
            log_.event_at(read_start_);
            if (e.cut) {
                log_printf(log_, "READ %02X cut %u bits\n", e.address,
                           static_cast<unsigned>(e.value_bits));
            } else {
                read_line(log_, e.address, static_cast<unsigned>(e.value), 2);
            }
            return;
        case EventKind::erase:
            log_.event_at(e.start);
            log_line(log_, LogLine().text("ERASE ").hex(e.address).character('\n'));
            return;
        case EventKind::write:
            log_.event_at(e.start);
            if (e.cut) {
                log_printf(log_, "WRITE %02X cut %u bits\n", e.address,
                           static_cast<unsigned>(e.value_bits));
            } else {
                log_line(log_, LogLine()
                                   .text("WRITE ")
                                   .hex(e.address)
                                   .character('=')
                                   .hex(static_cast<unsigned>(e.value))
                                   .character('\n'));
            }
            return;
        case EventKind::warning:
            log_.event_at(e.start);
            log_.write(e.text);
            log_.write("\n");
            return;
        default:
            return;
    }
}

void Sda2506Log::memory_map(const MemoryMap& map, unsigned per_line, std::string_view label) {
    map.print(log_, per_line, std::string(label));
    map_written_ = true;
}

}  // namespace decode
