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
    switch (framer_.step(previous, current)) {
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
    log_printf(log(), " cut %u bits\n", cut_bits);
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

void Eeprom24c02Decoder::on_byte(uint8_t value, bool acked) {
    const char* nack = acked ? "" : " NACK";
    if (state_ != State::select) end_line();
    line_open_ = false;
    switch (state_) {
        case State::select:
            if ((value & DEVICE_TYPE_MASK) != DEVICE_TYPE) {
                log_printf(log(), " %02X other%s\n", value, nack);
                state_ = State::other;
                ++other_bytes_;
                break;
            }
            chip_ = (value >> 1) & 7;
            log_printf(log(), " %02X %s c%u%s\n", value, (value & 1) ? "read" : "write",
                       (value >> 1) & 7, nack);
            // A select nobody answered starts nothing: the bytes after it go nowhere.
            state_ = !acked ? State::other : (value & 1) ? State::read : State::word_address;
            break;
        case State::word_address:
            log_printf(log(), " addr %02X%s\n", value, nack);
            counters_[chip_] = value;
            state_ = State::write;
            break;
        case State::write: {
            int& counter = counters_[chip_];
            if (counter < 0) {
                log_printf(log(), " W --=%02X%s\n", value, nack);
                break;
            }
            log_printf(log(), " W %02X=%02X%s\n", counter, value, nack);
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
                log_printf(log(), " R --=%02X%s\n", value, flag);
            } else {
                log_printf(log(), " R %02X=%02X%s\n", counter, value, flag);
                maps_[chip_].read(static_cast<unsigned>(counter), value, index_);
                counter = (counter + 1) & 0xFF;
            }
            if (!acked) master_ended_ = true;
            break;
        }
        case State::idle:
            // Bytes with no START before them: a capture that began mid-transfer.
            log_printf(log(), " byte %02X\n", value);
            break;
        case State::other:
            log_printf(log(), " byte %02X%s\n", value, nack);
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
