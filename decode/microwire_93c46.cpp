/*
 * Turns the sampled CS, SK, DI and DO levels of a Microwire EEPROM into log lines and a memory
 * map. on_change sorts samples into edges: a CS rise opens a packet, SK rises feed di_bit, SK
 * falls feed do_bit, and a CS fall goes to packet_ends. The bit handlers share phase_, bits_ and
 * shift_, and phase_ decides which of them consumes a clock. Reads are logged word by word as they
 * arrive, while programming commands and EWEN or EWDS take effect in command_complete, after CS
 * has fallen.
 */
#include "decode/microwire_93c46.h"

#include <cstdio>
#include <string>

namespace decode {

namespace {

constexpr uint8_t CS = 0x01;
constexpr uint8_t SK = 0x02;
constexpr uint8_t DI = 0x04;
constexpr uint8_t DO = 0x08;
constexpr unsigned ADDRESS_BITS = 6;
constexpr unsigned COMMAND_BITS = 2 + ADDRESS_BITS;
constexpr unsigned WORD_BITS = 16;
constexpr uint8_t WORDS = 64;

// Opcodes, and the extended ones of opcode 00 by the two top address bits.
constexpr uint8_t OP_EXTENDED = 0;
constexpr uint8_t OP_WRITE = 1;
constexpr uint8_t OP_READ = 2;
constexpr uint8_t OP_ERASE = 3;
constexpr uint8_t EXT_EWDS = 0;
constexpr uint8_t EXT_WRAL = 1;
constexpr uint8_t EXT_ERAL = 2;
constexpr uint8_t EXT_EWEN = 3;

}  // namespace

void Microwire93c46Decoder::begin() {
    put(";93C46 decoder\n");
}

// The order of the tests matters: a CS rise resets the packet state before SK is looked at, so a
// clock edge in the same sample counts for the new packet. A CS fall returns early, so a clock
// edge that comes with it is ignored.
void Microwire93c46Decoder::on_change(uint8_t previous, uint8_t current, uint64_t index) {
    index_ = index;
    const bool cs_before = (previous & CS) != 0, cs_now = (current & CS) != 0;
    if (!cs_before && cs_now) packet_begins(current);
    if (cs_before && !cs_now) {
        packet_ends();
        return;
    }
    if (!cs_now) return;
    const bool sk_before = (previous & SK) != 0, sk_now = (current & SK) != 0;
    if (!sk_before && sk_now) {
        ++clocks_;
        di_bit((current & DI) != 0);
    } else if (sk_before && !sk_now) {
        do_bit((current & DO) != 0);
    } else if (sk_before == sk_now && awaiting_ready_ && phase_ == Phase::wait_start &&
               !(previous & DO) && (current & DO)) {
        // The status check: CS high, no clock, DO rising from busy to ready.
        put(" ready\n");
        awaiting_ready_ = false;
    }
}

void Microwire93c46Decoder::packet_begins(uint8_t current) {
    selected_ = true;
    packet_start_ = index_;
    phase_ = Phase::wait_start;
    bits_ = clocks_ = 0;
    shift_ = 0;
    // DO may already be high when CS rises, and then no rising edge would come for on_change to
    // see.
    if (awaiting_ready_ && (current & DO)) {
        put(" ready\n");
        awaiting_ready_ = false;
    }
}

void Microwire93c46Decoder::di_bit(bool bit) {
    switch (phase_) {
        case Phase::wait_start:
            if (!bit) return;  // leading zeros
            phase_ = Phase::command;
            bits_ = 0;
            shift_ = 0;
            return;
        case Phase::command:
            shift_ = static_cast<uint16_t>((shift_ << 1) | bit);
            if (++bits_ < COMMAND_BITS) return;
            // WRITE to word 05 arrives as 01 000101, or 0x45: shifting by 6 gives opcode 1 and the
            // mask 0x3F gives address 5. EWEN is 00 11xxxx, so its opcode is 0 and address_ >> 4
            // is 3.
            opcode_ = static_cast<uint8_t>(shift_ >> ADDRESS_BITS);
            address_ = static_cast<uint8_t>(shift_ & (WORDS - 1));
            bits_ = 0;
            shift_ = 0;
            if (opcode_ == OP_READ) {
                phase_ = Phase::read_dummy;
            } else if (opcode_ == OP_WRITE ||
                       (opcode_ == OP_EXTENDED && (address_ >> 4) == EXT_WRAL)) {
                phase_ = Phase::write_data;
            } else {
                phase_ = Phase::done;
            }
            return;
        case Phase::write_data:
            shift_ = static_cast<uint16_t>((shift_ << 1) | bit);
            if (++bits_ == WORD_BITS) {
                data_ = shift_;
                phase_ = Phase::done;
            }
            return;
        case Phase::read_dummy:
        case Phase::read_data:
        case Phase::done:
            return;  // DI is not looked at while the memory talks, or after a command
    }
}

// di_bit enters read_dummy on the rise that carries the last address bit, so the fall of that same
// clock lands here as the dummy bit. The 16 falls after it give the word, most significant bit
// first.
void Microwire93c46Decoder::do_bit(bool bit) {
    if (phase_ == Phase::read_dummy) {
        // The fall after the last address bit shows the dummy 0.
        if (bit) put(" dummy bit 1\n");
        phase_ = Phase::read_data;
        // The first word's line is the whole command's; the words after it
        // begin at their first bit.
        word_start_ = packet_start_;
        word_started_ = true;
        bits_ = 0;
        shift_ = 0;
        return;
    }
    if (phase_ != Phase::read_data) return;
    if (!word_started_) {
        word_start_ = index_;
        word_started_ = true;
    }
    shift_ = static_cast<uint16_t>((shift_ << 1) | bit);
    if (++bits_ < WORD_BITS) return;
    starts_at(word_start_);
    put(LogLine().text("READ ").hex(address_).character('=').hex(shift_, 4).character('\n'));
    word_started_ = false;
    map_.read(address_, shift_, index_);
    // A read that goes on clocks out the next word.
    address_ = static_cast<uint8_t>((address_ + 1) & (WORDS - 1));
    bits_ = 0;
    shift_ = 0;
}

// Logs a programming command and settles whether a ready status is expected. Only a known disabled
// state refuses it: while enable_ is unknown the command counts as carried out, and
// command_complete applies the same test before it changes the map.
void Microwire93c46Decoder::program(const char* text) {
    const bool refused = enable_ == Enable::disabled;
    log_printf(log(), "%s%s\n", text, refused ? " disabled!" : "");
    if (refused) map_.issue(index_, std::string(text) + " while programming was disabled");
    awaiting_ready_ = !refused;
}

// Runs once CS has fallen on a complete command. READ does not arrive here, as its phases do not
// lead to done.
void Microwire93c46Decoder::command_complete() {
    char text[24];
    switch (opcode_) {
        case OP_WRITE:
            std::snprintf(text, sizeof text, "WRITE %02X=%04X", address_, data_);
            program(text);
            if (enable_ != Enable::disabled) map_.write(address_, data_, index_);
            return;
        case OP_ERASE:
            std::snprintf(text, sizeof text, "ERASE %02X", address_);
            program(text);
            if (enable_ != Enable::disabled) map_.write(address_, 0xFFFF, index_);
            return;
        case OP_EXTENDED:
            break;
        default:
            return;
    }
    // Opcode 00 takes the top two address bits as the command; the lower four are ignored.
    switch (address_ >> 4) {
        case EXT_EWEN:
            put("EWEN\n");
            enable_ = Enable::enabled;
            break;
        case EXT_EWDS:
            put("EWDS\n");
            enable_ = Enable::disabled;
            break;
        case EXT_ERAL:
            program("ERAL");
            if (enable_ != Enable::disabled)
                for (unsigned a = 0; a < WORDS; ++a) map_.write(a, 0xFFFF, index_);
            break;
        case EXT_WRAL:
            std::snprintf(text, sizeof text, "WRAL %04X", data_);
            program(text);
            if (enable_ != Enable::disabled)
                for (unsigned a = 0; a < WORDS; ++a) map_.write(a, data_, index_);
            break;
    }
}

void Microwire93c46Decoder::packet_ends() {
    // If no CS rise was seen, as when the capture begins with CS high, there is no packet start to
    // log against, so nothing is reported.
    if (!selected_) return;
    selected_ = false;
    starts_at(packet_start_);
    switch (phase_) {
        case Phase::wait_start:
            if (clocks_ > 0)
                log_printf(log(), "short %u bit%s\n", clocks_, clocks_ == 1 ? "" : "s");
            break;
        case Phase::command:
            // clocks_ includes the leading zeros and the start bit: two zeros, the start bit and
            // three command bits give "short 6 bits".
            log_printf(log(), "short %u bit%s\n", clocks_, clocks_ == 1 ? "" : "s");
            break;
        case Phase::write_data: {
            char text[32];
            std::snprintf(text, sizeof text, "%s %02X cut %u bits",
                          opcode_ == OP_WRITE ? "WRITE" : "WRAL", address_, bits_);
            log_printf(log(), "%s\n", text);
            // The data field was incomplete, so the map records an issue and no word changes.
            map_.issue(index_, text);
            break;
        }
        case Phase::read_dummy:
            break;  // the address was sent, no word came: nothing to show
        case Phase::read_data:
            // CS fell between two words, the normal end of a read.
            if (bits_ == 0) break;
            starts_at(word_start_);
            log_printf(log(), "READ %02X cut %u bits\n", address_, bits_);
            break;
        case Phase::done:
            command_complete();
            break;
    }
    phase_ = Phase::wait_start;
}

void Microwire93c46Decoder::on_finish() {
    map_.print(log(), 4);
}

}  // namespace decode
