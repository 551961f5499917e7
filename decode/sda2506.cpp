/*
 * Turns changes on three lines into READ, WRITE and ERASE lines and a map of the cells. on_change
 * shifts in command bits while CE is high, and the fall of CE hands them to command_ends. That
 * logs a write or erase at once, or sets reading_, after which clock edges with CE low gather the
 * byte through read_bit. shift_ and total_bits_ last from one CE period to the next, while
 * new_bits_ restarts at each CE rise.
 */
#include "decode/sda2506.h"

#include <cstdio>

namespace decode {

namespace {

constexpr uint8_t CLK = 0x01;
constexpr uint8_t DATA = 0x02;
constexpr uint8_t CE = 0x04;
constexpr unsigned READ_COMMAND_BITS = 8;
constexpr unsigned WRITE_COMMAND_BITS = 16;
// The total is only compared with 8, so capping it loses nothing and keeps it from wrapping.
constexpr unsigned SATURATED = 1000;

}  // namespace

void Sda2506Decoder::begin() {
    put(";SDA2506 decoder\n");
}

void Sda2506Decoder::on_change(uint8_t previous, uint8_t current, uint64_t index) {
    index_ = index;
    const bool ce_before = (previous & CE) != 0, ce_now = (current & CE) != 0;
    const bool clk_rises = !(previous & CLK) && (current & CLK);
    const bool clk_falls = (previous & CLK) && !(current & CLK);
    last_data_ = (current & DATA) != 0;
    if (!ce_before && ce_now) {
        // The last bit of a read ends its low phase here.
        if (bit_pending_) read_bit((previous & DATA) != 0);
        // Follows the pending bit on purpose: if that was the eighth, the read is already logged
        // whole and this does nothing; the other way round it would be logged as cut after 7.
        read_ends();
        new_bits_ = 0;
        ce_start_ = index;
    }
    if (ce_before && !ce_now) {
        // Returning here means a CLK edge in the same sample as the CE fall is neither a command
        // bit nor a read bit.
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
    if (bit_pending_) read_bit((previous & DATA) != 0);
}

void Sda2506Decoder::on_clock_fall() {
    if (reading_) bit_pending_ = true;
}

void Sda2506Decoder::read_bit(bool bit) {
    bit_pending_ = false;
    if (!reading_) return;
    // The first bit goes to bit 0: 1,1,1,0,1,1,0,0 gives 37.
    if (bit) read_value_ = static_cast<uint8_t>(read_value_ | (1u << read_bits_));
    if (++read_bits_ < 8) return;
    starts_at(read_start_);
    put(LogLine().text("READ ").hex(read_address_).character('=').hex(read_value_).character('\n'));
    map_.read(read_address_, read_value_, index_);
    reading_ = false;
}

void Sda2506Decoder::command_ends(bool data_high) {
    starts_at(ce_start_);
    // No new bits is allowed, as that repeats the command in shift_, but only once eight bits have
    // ever come in.
    if ((new_bits_ != 0 && new_bits_ < READ_COMMAND_BITS) || total_bits_ < READ_COMMAND_BITS) {
        if (new_bits_ != 0)
            log_printf(log(), "CE %u bit%s\n", new_bits_, new_bits_ == 1 ? "" : "s");
        return;
    }
    // After the last bit the address is in bits 8-14 and the control bit in bit 15: writing 01 to
    // 66 leaves E601, reading 65 leaves 65 in the high byte.
    const uint8_t address = static_cast<uint8_t>((shift_ >> 8) & 0x7F);
    if ((shift_ & 0x8000) == 0) {
        reading_ = true;
        read_start_ = ce_start_;
        bit_pending_ = false;
        read_address_ = address;
        read_bits_ = 0;
        read_value_ = 0;
        return;
    }
    // A write needs all sixteen bits; a CE fall without new clocks repeats the last.
    if (new_bits_ != 0 && new_bits_ < WRITE_COMMAND_BITS) {
        char text[32];
        std::snprintf(text, sizeof text, "WRITE %02X cut %u bits", address, new_bits_);
        log_printf(log(), "%s\n", text);
        map_.issue(index_, text);
        return;
    }
    if (data_high) {
        put(LogLine().text("ERASE ").hex(address).character('\n'));
        map_.write(address, 0xFF, index_);
    } else {
        const uint8_t value = static_cast<uint8_t>(shift_ & 0xFF);
        put(LogLine().text("WRITE ").hex(address).character('=').hex(value).character('\n'));
        map_.write(address, value, index_);
    }
}

void Sda2506Decoder::read_ends() {
    if (!reading_) return;
    starts_at(read_start_);
    if (read_bits_ != 0) log_printf(log(), "READ %02X cut %u bits\n", read_address_, read_bits_);
    reading_ = false;
}

void Sda2506Decoder::on_finish() {
    // The final bit may have no CLK rise after it, so the last DATA level seen stands in for the
    // one before the rise.
    if (bit_pending_) read_bit(last_data_);
    read_ends();
    map_.print(log(), 8);
}

}  // namespace decode
