#include "decode/eeprom_24c02.h"

#include <cstdio>
#include <string>

namespace decode {

namespace {

constexpr uint8_t DEVICE_TYPE_MASK = 0xF0;
constexpr uint8_t DEVICE_TYPE = 0xA0;  // 1010: serial EEPROM

}  // namespace

Eeprom24c02Decoder::Eeprom24c02Decoder(LogSink& log, unsigned page_bytes)
    : Decoder(log), maps_(CHIPS, MemoryMap(256, 2)), page_bytes_(page_bytes == 16 ? 16 : 8) {
    for (int& c : counters_) c = -1;
}

void Eeprom24c02Decoder::begin() {
    put(";24C02 decoder\n");
}

void Eeprom24c02Decoder::on_change(uint8_t previous, uint8_t current, uint64_t index) {
    index_ = index;
    switch (framer_.step(previous, current, index)) {
        case I2cFramer::Event::start:
            on_start(framer_.cut_bits);
            break;
        case I2cFramer::Event::stop:
            on_stop(framer_.cut_bits);
            break;
        case I2cFramer::Event::byte:
            on_byte(framer_.byte_value, framer_.ack_bit == 0);
            break;
        case I2cFramer::Event::bit:
        case I2cFramer::Event::none:
            break;
    }
}

// A START's line waits for the select byte; anything else ends it first.
void Eeprom24c02Decoder::end_line() {
    if (!line_open_) return;
    put("\n");
    line_open_ = false;
}

// Before a repeated START or a STOP the master raises SCL once with SDA set
// up: the framing counts that rise as a bit, but it is no byte cut short.
void Eeprom24c02Decoder::note_cut(uint8_t cut_bits) {
    if (cut_bits <= 1) return;
    starts_at(framer_.byte_start);
    log_printf(log(), " cut %u bits\n", cut_bits);
    starts_at(index_);
    line_open_ = false;
    if (state_ == State::write)
        maps_[chip_].issue(index_, "a write cut after " + std::to_string(cut_bits) + " bits");
}

void Eeprom24c02Decoder::on_start(uint8_t cut_bits) {
    note_cut(cut_bits);
    end_line();
    state_ = State::select;
    master_ended_ = false;
    put(in_transfer_ ? "Sr" : "S ");
    line_open_ = true;
    in_transfer_ = true;
}

void Eeprom24c02Decoder::on_stop(uint8_t cut_bits) {
    note_cut(cut_bits);
    end_line();
    put("P\n");
    state_ = State::idle;
    in_transfer_ = false;
}

// The lines of a byte begin at its first clock; a select ends the START's line.
void Eeprom24c02Decoder::on_byte(uint8_t value, bool acked) {
    const char* nack = acked ? "" : " NACK";
    if (state_ != State::select) end_line();
    line_open_ = false;
    starts_at(framer_.byte_start);
    switch (state_) {
        case State::select:
            if ((value & DEVICE_TYPE_MASK) != DEVICE_TYPE) {
                put(LogLine().character(' ').hex(value).text(" other").text(nack).character('\n'));
                state_ = State::other;
                ++other_bytes_;
                break;
            }
            chip_ = (value >> 1) & 7;
            put(LogLine()
                    .character(' ')
                    .hex(value)
                    .text((value & 1) ? " read c" : " write c")
                    .character(static_cast<char>('0' + ((value >> 1) & 7)))
                    .text(nack)
                    .character('\n'));
            // A select nobody answered starts nothing: the bytes after it go nowhere.
            state_ = !acked ? State::other : (value & 1) ? State::read : State::word_address;
            break;
        case State::word_address:
            put(LogLine().text(" addr ").hex(value).text(nack).character('\n'));
            counters_[chip_] = value;
            state_ = State::write;
            break;
        case State::write: {
            int& counter = counters_[chip_];
            if (counter < 0) {
                put(LogLine().text(" W --=").hex(value).text(nack).character('\n'));
                break;
            }
            put(LogLine()
                    .text(" W ")
                    .hex(static_cast<unsigned>(counter))
                    .character('=')
                    .hex(value)
                    .text(nack)
                    .character('\n'));
            // A byte the chip did not acknowledge it did not take.
            if (acked) {
                maps_[chip_].write(static_cast<unsigned>(counter), value, index_);
            } else {
                char text[48];
                std::snprintf(text, sizeof text, "write %02X=%02X not acknowledged", counter,
                              value);
                maps_[chip_].issue(index_, text);
            }
            counter = (counter & ~(page_bytes_ - 1)) | ((counter + 1) & (page_bytes_ - 1));
            break;
        }
        case State::read: {
            const char* flag = master_ended_ ? " after end" : (acked ? "" : " end");
            int& counter = counters_[chip_];
            if (counter < 0) {
                put(LogLine().text(" R --=").hex(value).text(flag).character('\n'));
            } else {
                put(LogLine()
                        .text(" R ")
                        .hex(static_cast<unsigned>(counter))
                        .character('=')
                        .hex(value)
                        .text(flag)
                        .character('\n'));
                maps_[chip_].read(static_cast<unsigned>(counter), value, index_);
                counter = (counter + 1) & 0xFF;
            }
            if (!acked) master_ended_ = true;
            break;
        }
        case State::idle:
            // Bytes with no START before them: a capture that began mid-transfer.
            put(LogLine().text(" byte ").hex(value).character('\n'));
            break;
        case State::other:
            put(LogLine().text(" byte ").hex(value).text(nack).character('\n'));
            ++other_bytes_;
            break;
    }
}

// The map of each chip the traffic reached; chip 0's when none was.
void Eeprom24c02Decoder::on_finish() {
    end_line();
    bool any = false;
    for (const MemoryMap& m : maps_) any |= m.seen_count() != 0;
    for (unsigned chip = 0; chip < CHIPS; ++chip) {
        if (any ? maps_[chip].seen_count() == 0 : chip != 0) continue;
        maps_[chip].print(log(), 8, chip == 0 ? "" : "c" + std::to_string(chip));
    }
}

}  // namespace decode
