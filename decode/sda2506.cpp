/*
 * Turns samples of three lines into a serial memory's commands, bytes and warnings, and writes
 * them as log lines. While CE is high, CLK rises shift DATA into a 16-bit register; the fall of CE
 * carries out what it holds, and after a read command one byte is clocked back while CE is low.
 * scan() cuts a chunk into words of a bit per sample, block() splits them at the changes of CE,
 * and command_bits() and read_edges() take the bits in bulk. The register and the half-read byte
 * are members, so a transfer may span blocks and chunks.
 */
#include "decode/sda2506.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/sample_scan.h"

namespace decode {

namespace {

constexpr uint8_t CLK = 0x01;
constexpr uint8_t DATA = 0x02;
constexpr uint8_t CE = 0x04;
constexpr unsigned READ_COMMAND_BITS = 8;
constexpr unsigned WRITE_COMMAND_BITS = 16;
constexpr unsigned ADDRESS_BITS = 7;
// Where total_bits_ stops counting. Only whether it has reached 8 is ever asked, so the exact
// count beyond that is not needed.
constexpr unsigned SATURATED = 1000;

constexpr std::string_view READ = "READ";

}  // namespace

// The cast gives the log writer when the sink is one and null for any other sink. The map's 128
// cells are what a 7-bit address reaches, so an address masked with 0x7F stays in range.
Sda2506Decoder::Sda2506Decoder(EventSink& out)
    : Decoder(out), log_writer_(dynamic_cast<Sda2506Log*>(&out)), map_(128, 2) {}

// The qualified call goes straight to the log writer without virtual dispatch; other sinks get the
// event through emit().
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

// A capture may begin with CE high; the bits clocked before its first fall then count as a command
// though no rise was seen.
void Sda2506Decoder::first_sample(uint8_t sample) {
    enabled_ = (sample & CE) != 0;
}

void Sda2506Decoder::scan(const uint8_t* samples, size_t count, uint8_t previous,
                          uint64_t first_index) {
    constexpr size_t BATCH = 64;  // blocks a call of changed_blocks
    constexpr uint8_t LINES = CLK | DATA | CE;
    uint32_t changed[BATCH];
    uint64_t planes[3 * BATCH];
    // These two levels stay right across skipped blocks, since neither CLK nor CE changes in them.
    clk_top_ = previous & CLK;
    ce_top_ = (previous & CE) >> 2;
    uint8_t before = previous;
    size_t at = 0;
    while (count - at >= core::CHANGE_BLOCK) {
        const size_t blocks = std::min((count - at) / core::CHANGE_BLOCK, BATCH);
        uint8_t differ = 0;
        // DATA is looked at only at the edges of CLK: a block where only it
        // changes is quiet.
        const size_t n = core::changed_blocks(samples + at, before, blocks, CLK | CE, LINES,
                                              changed, planes, differ);
        for (size_t j = 0; j < n; ++j) {
            const size_t from = at + changed[j] * core::CHANGE_BLOCK;
            // DATA may have changed in a skipped block, so its level before this one is read from
            // the samples, not carried over as those of CLK and CE are.
            const uint8_t sample_before = from == 0 ? previous : samples[from - 1];
            block(planes + 3 * j, ~uint64_t{0}, first_index + from, (sample_before & DATA) >> 1);
        }
        at += blocks * core::CHANGE_BLOCK;
        before = samples[at - 1];
    }
    if (at < count) {
        // The last part of a chunk: what lies past its samples is no edge.
        core::bit_planes_part(samples + at, count - at, LINES, planes);
        const uint8_t sample_before = at == 0 ? previous : samples[at - 1];
        // With 10 samples left the mask is 0x3FF. Less than a full block remains here, so the
        // shift stays within the word.
        block(planes, (uint64_t{1} << (count - at)) - 1, first_index + at,
              (sample_before & DATA) >> 1);
    }
    // DATA in the last sample: a read's bit the end of the capture takes.
    last_data_ = (samples[count - 1] & DATA) != 0;
    // A chunk without any change leaves last_change_ from an earlier one; the CLK fall that made
    // the bit pending was itself a change, so there is one.
    if (bit_pending_) {
        // Such a bit reads back into the map at the last change of any line.
        for (size_t i = count; i-- > 0;) {
            const uint8_t sample_before = i == 0 ? previous : samples[i - 1];
            if (((samples[i] ^ sample_before) & SAMPLE_MASK) != 0) {
                last_change_ = first_index + i;
                break;
            }
        }
    }
}

void Sda2506Decoder::block(const uint64_t* planes, uint64_t valid, uint64_t base,
                           uint64_t data_top) {
    const uint64_t clk = planes[0], data = planes[1], ce = planes[2];
    // Shifted up by one, each word holds the sample before: clk 0110 after a low level gives 1100,
    // hence a rise at sample 1 and a fall at sample 3.
    const uint64_t clk_before = clk << 1 | clk_top_, ce_before = ce << 1 | ce_top_,
                   data_before = data << 1 | data_top;
    // The last valid sample: 63 in a full block, 9 in a tail of 10. Its levels go over to the next
    // block.
    const unsigned top = 63 - static_cast<unsigned>(std::countl_zero(valid));
    clk_top_ = (clk >> top) & 1;
    ce_top_ = (ce >> top) & 1;
    const uint64_t rises = clk & ~clk_before & valid, falls = ~clk & clk_before & valid;
    uint64_t turns = (ce ^ ce_before) & valid;
    if (turns == 0) {
        // CE does not change here, so its first sample speaks for the whole block.
        if ((ce & 1) != 0)
            command_bits(rises, data);
        else if (reading_)
            read_edges(rises, falls, data_before, base);
        return;
    }
    // Between the changes of CE, in order: the sample CE rises in takes a
    // command bit, the one it falls in takes nothing.
    uint64_t from = ~uint64_t{0};
    for (; turns != 0; turns &= turns - 1) {
        const unsigned k = static_cast<unsigned>(std::countr_zero(turns));
        const uint64_t bit = uint64_t{1} << k;
        const uint64_t part = from & (bit - 1);
        index_ = base + k;
        if ((ce & bit) != 0) {
            if (reading_) read_edges(rises & part, falls & part, data_before, base);
            // Set again because read_edges() moves index_ to the rise that completes a byte.
            index_ = base + k;
            // The last bit of a read ends its low phase here.
            if (bit_pending_) read_bit(((data_before >> k) & 1) != 0, index_ - 1);
            // Has to follow the pending bit, which may be the eighth and complete the byte; called
            // earlier, it would report the read as cut.
            read_ends(index_ - 1);
            new_bits_ = 0;
            ce_start_ = index_;
            enabled_ = true;
            from = ~(bit - 1);
        } else {
            command_bits(rises & part, data);
            enabled_ = false;
            // DATA in the very sample CE falls in chooses between erase and write. The bits
            // clocked before it must already be in the register.
            command_ends(((data >> k) & 1) != 0);
            // Bit k is cleared too, so a CLK edge in the same sample as the CE fall is neither a
            // command bit nor the start of a read's first bit.
            from = ~(bit | (bit - 1));
        }
    }
    if ((ce >> top) & 1)
        command_bits(rises & from, data);
    else if (reading_)
        read_edges(rises & from, falls & from, data_before, base);
}

void Sda2506Decoder::command_bits(uint64_t rises, uint64_t data) {
    if (rises == 0) return;
    // At most 32 rises a block: the register and the bits side by side in a
    // word, the newest at bit 15 once shifted.
    const unsigned n = core::count_bits(rises);
    const uint64_t bits = core::extract_bits(data, rises);
    // Eight bits arriving as 1,0,1,0,0,0,0,0 make the register's upper byte 0x05, and the old
    // upper byte moves to the lower. Of more than 16 rises the last 16 remain.
    shift_ = static_cast<uint16_t>((uint64_t{shift_} | bits << 16) >> n);
    total_bits_ = std::min(total_bits_ + n, std::max(total_bits_, SATURATED));
    new_bits_ += n;
}

void Sda2506Decoder::read_edges(uint64_t rises, uint64_t falls, uint64_t data_before,
                                uint64_t base) {
    if (!bit_pending_) {
        // Rises before the first fall take nothing.
        if (falls == 0) return;
        const unsigned f = static_cast<unsigned>(std::countr_zero(falls));
        if (read_bits_ == 0) byte_start_ = base + f;
        bit_pending_ = true;
        // For f = 3 this keeps the edges above bit 3. For f = 63 the shift gives 0 and the
        // subtraction all ones, so no edge is left.
        const uint64_t after = ~((uint64_t{2} << f) - 1);
        rises &= after;
        falls &= after;
    }
    // The edges alternate: each rise from here takes the bit driven after
    // the fall before it, DATA in the sample before the rise.
    if (rises == 0) return;
    const unsigned n = core::count_bits(rises);
    const unsigned want = 8 - read_bits_;
    if (n < want) {
        // Bits come lowest first: with 3 already taken, the next ones go to bits 3, 4 and on.
        read_value_ = static_cast<uint8_t>(read_value_ | core::extract_bits(data_before, rises)
                                                             << read_bits_);
        read_bits_ += n;
        const unsigned last = 63 - static_cast<unsigned>(std::countl_zero(rises));
        // A fall after the last rise has opened the next bit, which a rise in a later block, the
        // CE rise or the end of the capture completes.
        bit_pending_ = (falls & ~((uint64_t{2} << last) - 1)) != 0;
        return;
    }
    // The byte's last bit at its rise k.
    const unsigned k = core::nth_bit(rises, want - 1);
    const uint64_t taken = rises & ((uint64_t{2} << k) - 1);
    read_value_ = static_cast<uint8_t>(
        read_value_ | (core::extract_bits(data_before, taken & ~(uint64_t{1} << k)) << read_bits_));
    read_bits_ += want - 1;
    index_ = base + k;
    read_bit(((data_before >> k) & 1) != 0, index_ - 1);
}

// The event ends at `at`, but the map is given index_, so a caller sets index_ first.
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
    // From 1 to 7 new bits warn and carry nothing out, though they have already moved the register
    // on. A CE pulse without clocks passes silently until 8 bits have come in all.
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
    // The last bit in, bit 15, is 0 for a read and 1 for a write or erase; the seven before it are
    // the address, the eight before those the data. A register of 0x855A with DATA low writes 5A
    // to address 05.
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
        // After 12 new bits the shift is 4, which drops the older bits still lying below them.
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
        // An erased cell is entered as 0xFF, whatever data bits the register held.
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
    // Without a single bit there is no event, and the log then shows nothing for the command,
    // since a read's line is written at its read event.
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
    // Without samples there is no last index, and the subtraction would wrap.
    if (samples_seen() > 0) {
        const uint64_t last = samples_seen() - 1;
        if (bit_pending_) {
            index_ = last_change_;
            read_bit(last_data_, last);
        }
        read_ends(last);
    }
    // The map goes out before the warning below. Sda2506Log drops events that come after its map,
    // so that warning reaches other sinks but not the text log.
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
                log_read_line(log_, e.address, static_cast<unsigned>(e.value), 2);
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
