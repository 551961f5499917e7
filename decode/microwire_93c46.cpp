/*
 * Turns sampled CS, SK, DI and DO levels into the events of a Microwire EEPROM's traffic, keeps a
 * map of the memory's cells, and writes the events out as log lines. scan() picks the blocks of 64
 * samples in which something happens, block() splits them where CS turns, and selected_run() feeds
 * the clock edges of a CS-high stretch through the phases of a packet. A packet may span many
 * blocks, so the phase, the bits gathered and the last line levels live in members between calls.
 * A programming command takes effect when CS falls, in packet_ends(). The log leaves such a
 * command's line open until its next call, since a warning may still have to be appended to it.
 */
#include "decode/microwire_93c46.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/sample_scan.h"

namespace decode {

namespace {

// Each line's bit in a sample. block() reads the same lines as planes[0] to planes[3] and scan()
// shifts SK and DO down by 1 and 3, so a change here has to be made in those places too.
constexpr uint8_t CS = 0x01;
constexpr uint8_t SK = 0x02;
constexpr uint8_t DI = 0x04;
constexpr uint8_t DO = 0x08;

// Opcodes, and the extended ones of opcode 00 by the two top address bits.
constexpr uint8_t OP_EXTENDED = 0;
constexpr uint8_t OP_WRITE = 1;
constexpr uint8_t OP_READ = 2;
constexpr uint8_t OP_ERASE = 3;
constexpr uint8_t EXT_EWDS = 0;
constexpr uint8_t EXT_WRAL = 1;
constexpr uint8_t EXT_ERAL = 2;
constexpr uint8_t EXT_EWEN = 3;

// The texts of the events the log shows otherwise than as they stand.
constexpr std::string_view READ = "READ";
// The decoder sets these texts and the log compares against them to choose a line's form, so both
// sides have to use the same constants.
constexpr std::string_view WRAL = "WRAL";
constexpr std::string_view ERAL = "ERAL";
constexpr std::string_view DISABLED = "disabled!";
constexpr std::string_view DUMMY_BIT_1 = "dummy bit 1";

Event warning_event(uint64_t start, uint64_t end, std::string_view text, bool cut = false) {
    Event e;
    e.kind = EventKind::warning;
    e.row = EventRow::warnings;
    e.start = start;
    e.end = end;
    e.cut = cut;
    e.text = text;
    return e;
}

// Each byte with its bits in opposite order: 0x01 gives 0x80, 0x06 gives 0x60. It is worked out at
// compile time and lets reversed() turn 16 bits with two look-ups.
constexpr std::array<uint8_t, 256> REVERSED = [] {
    std::array<uint8_t, 256> t{};
    for (unsigned v = 0; v < 256; ++v) {
        unsigned r = 0;
        for (unsigned k = 0; k < 8; ++k) r |= ((v >> k) & 1) << (7 - k);
        t[v] = static_cast<uint8_t>(r);
    }
    return t;
}();

}  // namespace

// The cast gives null for a sink that is not this protocol's log; put() and word_read() test for
// that and then go through emit(). The map gets one hex digit for every four bits of a word: 4 for
// words, 2 for bytes.
Microwire93c46Decoder::Microwire93c46Decoder(EventSink& out, Microwire93Part part,
                                             unsigned org_bits)
    : Decoder(out),
      log_writer_(dynamic_cast<Microwire93c46Log*>(&out)),
      layout_(microwire93_layout(part, org_bits)),
      map_(layout_.cells, layout_.word_bits / 4) {}

void Microwire93c46Decoder::put(const Event& e) {
    if (log_writer_ != nullptr)
        log_writer_->Microwire93c46Log::event(e);
    else
        emit(e);
}

Event Microwire93c46Decoder::packet_event(EventKind kind, uint64_t end) const {
    Event e;
    e.kind = kind;
    e.row = kind == EventKind::command ? EventRow::address : EventRow::memory;
    e.direction = Direction::master;
    e.start = packet_start_;
    e.end = end;
    return e;
}

namespace {

// `value` in `digits` upper-case hex digits (a map issue's text).
std::string hex_text(unsigned value, unsigned digits) {
    // Filled from the last digit backwards, so short values keep their leading zeros: 5 in 2
    // digits gives "05". Digits that do not fit are dropped from the top.
    std::string text(digits, '0');
    for (unsigned d = 0; d < digits; ++d)
        text[digits - 1 - d] = "0123456789ABCDEF"[(value >> (4 * d)) & 0xF];
    return text;
}

// The first `take` (at least 1) of the set bits of `mask`.
uint64_t first_bits(uint64_t mask, unsigned take) {
    // With mask 10110 and take 2, the second set bit is bit 2, so the mask is cut with 111 and
    // leaves 110.
    return mask & ((uint64_t{2} << core::nth_bit(mask, take - 1)) - 1);
}

// The samples up to and including the set bit `k`.
uint64_t through(unsigned k) {
    // Shifting 2 by k rather than 1 by k + 1 keeps k = 63 defined: the 2 is shifted out, and 0 - 1
    // gives all ones.
    return (uint64_t{2} << k) - 1;
}

// `n` (at most 16) bits gathered first-taken in bit 0, first-taken most
// significant.
uint16_t reversed(uint64_t bits, unsigned n) {
    // All 16 bits are turned round, then the result is moved down so that the last bit taken lands
    // in bit 0. One set bit taken first of three: 001 becomes 0x8000, and shifted right by 13 it
    // is 100.
    const unsigned w = static_cast<unsigned>(bits) & 0xFFFF;
    const unsigned r = unsigned{REVERSED[w & 0xFF]} << 8 | REVERSED[w >> 8];
    return static_cast<uint16_t>(r >> (16 - n));
}

}  // namespace

void Microwire93c46Decoder::scan(const uint8_t* samples, size_t count, uint8_t previous,
                                 uint64_t first_index) {
    constexpr size_t BATCH = 64;  // blocks a call of changed_blocks
    uint32_t changed[BATCH];
    uint64_t planes[4 * BATCH];
    // The last levels are kept as 0 or 1, since block() puts them in bit 0 as the level before its
    // first sample.
    cs_top_ = previous & CS;
    sk_top_ = (previous & SK) >> 1;
    do_top_ = (previous & DO) >> 3;
    uint8_t before = previous;
    size_t at = 0;
    while (count - at >= core::CHANGE_BLOCK) {
        // The arrays above hold BATCH blocks, so longer input goes round again: 10000 samples are
        // taken as 64, 64 and 28 blocks, and the 16 samples left over go to the part below the
        // loop.
        const size_t blocks = std::min((count - at) / core::CHANGE_BLOCK, BATCH);
        uint8_t differ = 0;
        // DI is looked at only at the edges of SK: a block where only it
        // changes is quiet.
        const size_t n = core::changed_blocks(samples + at, before, blocks, CS | SK | DO, 0x0F,
                                              changed, planes, differ);
        // In a block left out here CS, SK and DO have not moved, so the levels block() kept from
        // the last block it saw still hold for the next one.
        for (size_t j = 0; j < n; ++j)
            block(planes + 4 * j, ~uint64_t{0}, first_index + at + changed[j] * core::CHANGE_BLOCK);
        at += blocks * core::CHANGE_BLOCK;
        before = samples[at - 1];
    }
    if (at < count) {
        // The last part of a chunk: what lies past its samples is no edge.
        core::bit_planes_part(samples + at, count - at, 0x0F, planes);
        // Fewer samples than a block are left, so the shift stays below 64. With 16 left the mask
        // is 0xFFFF.
        block(planes, (uint64_t{1} << (count - at)) - 1, first_index + at);
    }
}

// The top levels have to be read into cs_before, sk_before and do_before before they are
// overwritten for the next block; `valid` must have at least one bit set, or `top` has no meaning.
void Microwire93c46Decoder::block(const uint64_t* planes, uint64_t valid, uint64_t base) {
    const uint64_t cs = planes[0], sk = planes[1], di = planes[2], dout = planes[3];
    const uint64_t cs_before = cs << 1 | cs_top_, sk_before = sk << 1 | sk_top_,
                   do_before = dout << 1 | do_top_;
    // The last sample that counts: 63 in a full block, 15 when 16 samples are valid. Its levels,
    // not those of bit 63, are carried on.
    const unsigned top = 63 - static_cast<unsigned>(std::countl_zero(valid));
    cs_top_ = (cs >> top) & 1;
    sk_top_ = (sk >> top) & 1;
    do_top_ = (dout >> top) & 1;
    // Bit 0 is the earliest sample. SK going 0, 1, 1, 0 after a low level is 0110, the levels
    // before are 1100, so the rise is 0010 and the fall 1000.
    const uint64_t rises = sk & ~sk_before & valid, falls = ~sk & sk_before & valid;
    const uint64_t do_rises = dout & ~do_before & ~(sk ^ sk_before) & valid;
    uint64_t turns = (cs ^ cs_before) & valid;
    if (turns == 0) {
        // Without a turn CS has one level in the whole block, so its first sample tells whether
        // the block belongs to a packet.
        if ((cs & 1) != 0) selected_run(rises, falls, do_rises, di, dout, base);
        return;
    }
    // Between the changes of CS, in order: the sample CS rises in is of the
    // packet, the one it falls in is not.
    uint64_t from = ~uint64_t{0};
    // `from` masks the samples since the current CS-high stretch began. It starts as all ones
    // because a fall that comes first ends a stretch carried over from an earlier block.
    for (; turns != 0; turns &= turns - 1) {
        const unsigned k = static_cast<unsigned>(std::countr_zero(turns));
        const uint64_t bit = uint64_t{1} << k;
        if ((cs & bit) != 0) {
            from = ~(bit - 1);
            // Set before the call: packet_begins() takes the packet's start from it.
            index_ = base + k;
            packet_begins(((dout >> k) & 1) != 0);
        } else {
            // With a rise at 10 and a fall at 30, `from` covers 10 to 63 and this cuts it to 10 to
            // 29.
            const uint64_t part = from & (bit - 1);
            selected_run(rises & part, falls & part, do_rises & part, di, dout, base);
            from = ~(bit | (bit - 1));
            // Set after selected_run(), which moves index_ to the edges it takes; packet_ends()
            // needs the sample of the fall.
            index_ = base + k;
            packet_ends();
        }
    }
    // CS is still high at the end, so the rest of the block belongs to a packet that goes on in
    // the next one.
    if ((cs >> top) & 1) selected_run(rises & from, falls & from, do_rises & from, di, dout, base);
}

void Microwire93c46Decoder::selected_run(uint64_t rises, uint64_t falls, uint64_t do_rises,
                                         uint64_t di, uint64_t dout, uint64_t base) {
    // Counted for the whole stretch at once, because the loop below clears the rises it has used.
    // The total includes leading zeros and the start bit and becomes the N of "short N bits".
    clocks_ += core::count_bits(rises);
    if (phase_ == Phase::read_data) {
        // Most of a busy bus: a READ's words, which run on until CS falls.
        read_words(falls, dout, base);
        return;
    }
    // Each phase uses up edges, clears them and hands the rest to the next phase, so a single
    // block can hold several fields. When the edges run out the function returns, and phase_,
    // bits_ and shift_ say where to go on.
    for (;;) {
        switch (phase_) {
            case Phase::wait_start: {
                // Leading zeros, then the start bit.
                const uint64_t ones = rises & di;
                // The samples before the start bit's rise, or the whole word when there is none.
                // For a start bit at sample 5, through(5) is 0x3F and the shift leaves 0x1F. A DO
                // rise after that is not the ready status.
                const uint64_t zeros =
                    ones == 0 ? ~uint64_t{0} : through(std::countr_zero(ones)) >> 1;
                if (awaiting_ready_ && (do_rises & zeros) != 0) {
                    // The status check: CS high, no clock, DO rising from busy to ready.
                    index_ = base + static_cast<unsigned>(std::countr_zero(do_rises & zeros));
                    ready();
                }
                if (ones == 0) return;
                const uint64_t done = through(std::countr_zero(ones));
                // The start bit is cleared with the zeros before it, so the opcode begins at the
                // next rise and the start bit is not in bits_.
                rises &= ~done;
                falls &= ~done;
                phase_ = Phase::command;
                bits_ = 0;
                shift_ = 0;
                break;
            }
            case Phase::command:
            case Phase::write_data: {
                if (rises == 0) return;
                // What the field still lacks. With 6 address bits a command is 8 bits: if 5 came
                // in the last block, 3 are wanted here and further rises are left for the next
                // phase.
                const unsigned want =
                    (phase_ == Phase::command ? 2 + layout_.address_bits : layout_.word_bits) -
                    bits_;
                const unsigned n = core::count_bits(rises);
                const unsigned take = n < want ? n : want;
                const uint64_t taken = take == n ? rises : first_bits(rises, take);
                // The new bits go below those already held. WRITE to address 5 is 01000101: after
                // the first five bits shift_ is 8, and three more (101) make it 0x45.
                shift_ = static_cast<uint16_t>(shift_ << take |
                                               reversed(core::extract_bits(di, taken), take));
                bits_ += take;
                if (take < want) return;
                const uint64_t done = through(63 - std::countl_zero(taken));
                // The falls go too, up to the same sample. Otherwise a fall between two address
                // bits would be taken for the one that shows the dummy bit.
                rises &= ~done;
                falls &= ~done;
                if (phase_ == Phase::command) {
                    command_taken();
                } else {
                    // The word is only held here. It reaches the event and the map when CS falls,
                    // as command_complete() does that.
                    data_ = shift_;
                    phase_ = Phase::done;
                }
                break;
            }
            case Phase::read_dummy: {
                if (falls == 0) return;
                const unsigned k = static_cast<unsigned>(std::countr_zero(falls));
                index_ = base + k;
                dummy_taken(((dout >> k) & 1) != 0);
                // The dummy's fall is cleared as well, or read_words() would take it as the first
                // bit of the word.
                rises &= ~through(k);
                falls &= ~through(k);
                break;
            }
            case Phase::read_data:
                read_words(falls, dout, base);
                return;
            case Phase::done:
                return;  // DI is not looked at after a command
        }
    }
}

void Microwire93c46Decoder::read_words(uint64_t falls, uint64_t dout, uint64_t base) {
    while (falls != 0) {
        // A word can begin in one block and end in a later one, so its start is noted once and
        // kept until word_read() clears the flag.
        if (!word_started_) {
            word_start_ = base + static_cast<unsigned>(std::countr_zero(falls));
            word_started_ = true;
        }
        // With 10 bits of a 16-bit word held and 20 falls here, 6 finish the word and the other 14
        // begin the next, to be kept in shift_ until more falls come.
        const unsigned want = layout_.word_bits - bits_;
        const unsigned n = core::count_bits(falls);
        if (n < want) {
            shift_ =
                static_cast<uint16_t>(shift_ << n | reversed(core::extract_bits(dout, falls), n));
            bits_ += n;
            return;
        }
        const uint64_t taken = n == want ? falls : first_bits(falls, want);
        shift_ =
            static_cast<uint16_t>(shift_ << want | reversed(core::extract_bits(dout, taken), want));
        const unsigned k = 63 - static_cast<unsigned>(std::countl_zero(taken));
        // word_read() uses this as the sample of the word's last bit, for the event and for the
        // map, so it comes first.
        index_ = base + k;
        word_read();
        falls &= ~through(k);
    }
}

void Microwire93c46Decoder::ready() {
    Event e;
    e.kind = EventKind::status;
    e.row = EventRow::bits;
    e.direction = Direction::slave;
    e.start = e.end = index_;
    e.value = 1;
    e.value_bits = 1;
    e.text = "ready";
    put(e);
    // One ready for each programming command: later rises of DO are not reported until another
    // command is accepted.
    awaiting_ready_ = false;
}

void Microwire93c46Decoder::packet_begins(bool do_high) {
    selected_ = true;
    packet_start_ = index_;
    phase_ = Phase::wait_start;
    bits_ = clocks_ = 0;
    shift_ = 0;
    // DO already high when CS rises gives no rise later for selected_run() to find, so the status
    // is taken here.
    if (awaiting_ready_ && do_high) ready();
}

void Microwire93c46Decoder::command_taken() {
    // EWEN with 6 address bits arrives as 0x30: shifted by 6 the opcode is 0, and the two top
    // address bits are 3.
    opcode_ = static_cast<uint8_t>(shift_ >> layout_.address_bits);
    // The extended commands are told by the field's two top bits, the 93C56's
    // and 93C76's don't-care bit among them; a cell by its low bits.
    extended_ = static_cast<uint8_t>((shift_ >> (layout_.address_bits - 2)) & 3);
    // The mask relies on the number of cells being a power of two: 64 cells give 0x3F, so 0x45 is
    // address 5.
    address_ = static_cast<uint16_t>(shift_ & (layout_.cells - 1));
    bits_ = 0;
    shift_ = 0;
    if (opcode_ == OP_READ) {
        phase_ = Phase::read_dummy;
    } else if (opcode_ == OP_WRITE || (opcode_ == OP_EXTENDED && extended_ == EXT_WRAL)) {
        phase_ = Phase::write_data;
    } else {
        phase_ = Phase::done;
    }
}

void Microwire93c46Decoder::dummy_taken(bool bit) {
    // The fall after the last address bit shows the dummy 0: the command
    // is complete, its words follow.
    Event e = packet_event(EventKind::command, index_);
    e.address = address_;
    e.address_bits = static_cast<uint8_t>(layout_.cell_bits);
    e.text = READ;
    // The command goes out before a dummy warning and before its words; the log needs it to know
    // where the first word's line starts.
    put(e);
    if (bit) put(warning_event(index_, index_, DUMMY_BIT_1));
    phase_ = Phase::read_data;
    word_started_ = false;
    bits_ = 0;
    shift_ = 0;
}

void Microwire93c46Decoder::word_read() {
    if (log_writer_ != nullptr) {
        // The most frequent event of a busy bus straight to its line.
        log_writer_->word_read(word_start_, address_, shift_);
    } else {
        word_event();
    }
    word_started_ = false;
    // The log line or event and the map need the address of the word just read, so address_ moves
    // on after them. It wraps at the end: after 63 of 64 cells comes 0.
    map_.read(address_, shift_, index_);
    // A read that goes on clocks out the next word.
    address_ = static_cast<uint16_t>((address_ + 1) & (layout_.cells - 1));
    bits_ = 0;
    shift_ = 0;
}

void Microwire93c46Decoder::word_event() {
    Event e;
    e.kind = EventKind::read;
    e.row = EventRow::memory;
    e.direction = Direction::slave;
    e.start = word_start_;
    e.end = index_;
    e.value = shift_;
    e.value_bits = static_cast<uint8_t>(layout_.word_bits);
    e.address = address_;
    e.address_bits = static_cast<uint8_t>(layout_.cell_bits);
    emit(e);
}

void Microwire93c46Decoder::program(Event e) {
    // While the enable state is unknown a command counts as accepted, since the EWEN may have come
    // before the capture began.
    const bool refused = enable_ == Enable::disabled;
    // The command has to go out ahead of its warning: the log appends " disabled!" to the line
    // this leaves open.
    put(e);
    if (refused) {
        put(warning_event(e.start, e.end, DISABLED));
        // Its text only here: a busy bus writes often, and seldom refused.
        const unsigned a = address_digits(), w = layout_.word_bits / 4;
        std::string text;
        if (opcode_ == OP_WRITE)
            text = "WRITE " + hex_text(address_, a) + "=" + hex_text(data_, w);
        else if (opcode_ == OP_ERASE)
            text = "ERASE " + hex_text(address_, a);
        else if (extended_ == EXT_ERAL)
            text = "ERAL";
        else
            text = "WRAL " + hex_text(data_, w);
        map_.issue(index_, text + " while programming was disabled");
    }
    // A refused command starts no programming, so a high DO after it must not be reported as
    // ready.
    awaiting_ready_ = !refused;
}

void Microwire93c46Decoder::command_complete(uint64_t end, bool cut) {
    Event e;
    switch (opcode_) {
        case OP_WRITE:
            e = packet_event(EventKind::write, end);
            e.address = address_;
            e.address_bits = static_cast<uint8_t>(layout_.cell_bits);
            e.value = data_;
            e.value_bits = static_cast<uint8_t>(layout_.word_bits);
            break;
        case OP_ERASE:
            e = packet_event(EventKind::erase, end);
            e.address = address_;
            e.address_bits = static_cast<uint8_t>(layout_.cell_bits);
            break;
        case OP_EXTENDED:
            e = packet_event(EventKind::command, end);
            switch (extended_) {
                case EXT_EWEN:
                    e.text = "EWEN";
                    break;
                case EXT_EWDS:
                    e.text = "EWDS";
                    break;
                case EXT_ERAL:
                    e.text = ERAL;
                    break;
                case EXT_WRAL:
                    e.text = WRAL;
                    e.value = data_;
                    e.value_bits = static_cast<uint8_t>(layout_.word_bits);
                    break;
            }
            break;
        // READ does not come through here: it never enters Phase::done, and its events are given
        // by dummy_taken(), word_read() and packet_cut().
        default:
            return;
    }
    if (cut) {
        // CS has not fallen: the memory has not run it.
        e.cut = true;
        put(e);
        return;
    }
    switch (opcode_) {
        case OP_WRITE:
            program(e);
            // program() leaves enable_ as it was, so this test agrees with the one that decided on
            // the warning. An unknown state changes the map too.
            if (enable_ != Enable::disabled) map_.write(address_, data_, index_);
            return;
        case OP_ERASE:
            program(e);
            if (enable_ != Enable::disabled) map_.write(address_, erased(), index_);
            return;
    }
    // WRITE and ERASE have returned above and the first switch sent other opcodes away, so
    // extended_ is meaningful here.
    switch (extended_) {
        case EXT_EWEN:
            put(e);
            // Changed here rather than when the bits were taken, because a command takes effect
            // when CS falls; the next packet is the first to see it.
            enable_ = Enable::enabled;
            break;
        case EXT_EWDS:
            put(e);
            enable_ = Enable::disabled;
            break;
        case EXT_ERAL:
            program(e);
            // The erased value has every bit of the word set: 0xFFFF for 16 bits, 0xFF for 8.
            if (enable_ != Enable::disabled) map_.fill(0, layout_.cells, erased(), index_);
            break;
        case EXT_WRAL:
            program(e);
            if (enable_ != Enable::disabled) map_.fill(0, layout_.cells, data_, index_);
            break;
    }
}

void Microwire93c46Decoder::packet_ends() {
    // selected_ is set by a CS rise. If CS was high from the start there is no packet_start_ to
    // report from, so the fall ends nothing.
    if (!selected_) return;
    // Cleared before packet_cut(), which reads it to tell a fall of CS from the end of the
    // capture.
    selected_ = false;
    const uint64_t end = index_ - 1;  // CS rose at an earlier change
    if (phase_ == Phase::done) {
        command_complete(end, false);
    } else {
        packet_cut(end);
        // packet_cut() leaves phase_ and bits_ alone, so they still describe the field that was
        // interrupted.
        if (phase_ == Phase::write_data) {
            map_.issue(index_, std::string(opcode_ == OP_WRITE ? "WRITE " : "WRAL ") +
                                   hex_text(address_, address_digits()) + " cut " +
                                   std::to_string(bits_) + " bits");
        }
    }
    phase_ = Phase::wait_start;
}

void Microwire93c46Decoder::packet_cut(uint64_t end) {
    // Cut by CS falling or by the capture's end, which ends at its last sample.
    const bool capture_end = selected_;
    char text[24];
    switch (phase_) {
        case Phase::wait_start:
        case Phase::command:
            // CS high without a clock is a plain status check, not a short packet. Three zeros, a
            // start bit and two opcode bits would give "short 6 bits".
            if (phase_ == Phase::wait_start && clocks_ == 0) break;
            std::snprintf(text, sizeof text, "short %u bit%s", clocks_, clocks_ == 1 ? "" : "s");
            put(warning_event(packet_start_, end, text, capture_end));
            break;
        case Phase::write_data: {
            Event e =
                packet_event(opcode_ == OP_WRITE ? EventKind::write : EventKind::command, end);
            if (opcode_ != OP_WRITE) e.text = WRAL;
            e.address = address_;
            e.address_bits = static_cast<uint8_t>(layout_.cell_bits);
            // The bits received so far stand at the low end, not moved up to their places in a
            // full word; value_bits tells how many there are.
            e.value = shift_;
            e.value_bits = static_cast<uint8_t>(bits_);
            e.cut = true;
            put(e);
            break;
        }
        case Phase::read_dummy: {
            // The address was sent, the dummy bit's fall did not come.
            Event e = packet_event(EventKind::command, end);
            e.address = address_;
            e.address_bits = static_cast<uint8_t>(layout_.cell_bits);
            e.text = READ;
            e.cut = true;
            put(e);
            break;
        }
        case Phase::read_data: {
            // Ending between two words is how a READ normally stops: after 32 falls of 16-bit
            // words two have been given and nothing is cut.
            if (bits_ == 0) break;
            Event e;
            e.kind = EventKind::read;
            e.row = EventRow::memory;
            e.direction = Direction::slave;
            e.start = word_start_;
            e.end = end;
            e.cut = true;
            e.value = shift_;
            e.value_bits = static_cast<uint8_t>(bits_);
            e.address = address_;
            e.address_bits = static_cast<uint8_t>(layout_.cell_bits);
            put(e);
            break;
        }
        case Phase::done:
            // Reached from on_finish() alone, as packet_ends() handles a finished command itself.
            // Hence the fixed `true`: CS was still high at the end.
            command_complete(end, true);
            break;
    }
}

void Microwire93c46Decoder::on_finish() {
    // The map goes out first, and the log drops what follows it, so the event of a packet left
    // open does not become a log line. Words are printed 4 to a line, bytes 8.
    out().memory_map(map_, layout_.word_bits == 16 ? 4 : 8, {});
    // The test for zero samples keeps the subtraction from wrapping round.
    if (selected_ && samples_seen() > 0) packet_cut(samples_seen() - 1);
}

// The log.

Microwire93c46Log::Microwire93c46Log(LogSink& log, Microwire93Part part, unsigned org_bits)
    : log_(log), part_(microwire93_geometry(part)), layout_(microwire93_layout(part, org_bits)) {
    // 256 cells end at FF and fit 2 digits; 512 need 3. The decoder's address_digits() uses the
    // same limit, so issue texts and log lines match.
    address_digits_ = layout_.cells > 256 ? 3 : 2;
    value_digits_ = layout_.word_bits / 4;
}

void Microwire93c46Log::begin() {
    log_.event_at(LogSink::NO_SAMPLE);
    log_.write(";93C46 decoder\n");
    // Another part or organisation says itself on the line after.
    if (part_.part == Microwire93Part::c46 && layout_.word_bits == 16) return;
    log_printf(log_, "; %s, %u x %u\n", part_.name, static_cast<unsigned>(layout_.cells),
               layout_.word_bits);
}

// A word's line: the 93C46's straight into the buffer, a bigger part's
// address or a byte in the digits its map has.
void Microwire93c46Log::read_line(unsigned address, unsigned value) {
    if (address_digits_ == 2 && value_digits_ == 4) {
        log_read_line(log_, address, value, 4);
        return;
    }
    log_line(log_, LogLine()
                       .text("READ ")
                       .hex(address, address_digits_)
                       .character('=')
                       .hex(value, value_digits_)
                       .character('\n'));
}

void Microwire93c46Log::end_line() {
    if (!line_open_) return;
    log_.write("\n");
    line_open_ = false;
}

void Microwire93c46Log::event(const Event& e) {
    if (map_written_) return;
    // This has to come before end_line(), which would close the line the text belongs on.
    if (line_open_ && e.kind == EventKind::warning && e.text == DISABLED) {
        log_.write(" disabled!\n");
        line_open_ = false;
        return;
    }
    end_line();
    switch (e.kind) {
        case EventKind::status:
            log_.event_at(e.start);
            log_.write(" ready\n");
            return;
        case EventKind::warning:
            if (e.text == DISABLED) return;  // only ever after its command
            log_.event_at(e.start);
            if (e.text == DUMMY_BIT_1) log_.write(" ");
            log_.write(e.text);
            log_.write("\n");
            return;
        case EventKind::read:
            // The first word's line carries the sample where its READ began; the words after it
            // carry the fall of their own first bit.
            log_.event_at(first_word_ ? read_start_ : e.start);
            first_word_ = false;
            if (e.cut) {
                log_printf(log_, "READ %0*X cut %u bits\n", static_cast<int>(address_digits_),
                           e.address, static_cast<unsigned>(e.value_bits));
            } else {
                read_line(e.address, static_cast<unsigned>(e.value));
            }
            return;
        case EventKind::write:
            log_.event_at(e.start);
            if (e.cut) {
                log_printf(log_, "WRITE %0*X cut %u bits\n", static_cast<int>(address_digits_),
                           e.address, static_cast<unsigned>(e.value_bits));
                return;
            }
            log_line(log_, LogLine()
                               .text("WRITE ")
                               .hex(e.address, address_digits_)
                               .character('=')
                               .hex(static_cast<unsigned>(e.value), value_digits_));
            // The newline is held back until the next call shows whether " disabled!" follows.
            line_open_ = true;
            return;
        case EventKind::erase:
            log_.event_at(e.start);
            log_line(log_, LogLine().text("ERASE ").hex(e.address, address_digits_));
            line_open_ = true;
            return;
        case EventKind::command:
            if (e.text == READ) {
                // No line of its own: its first word's line starts where it does.
                first_word_ = !e.cut;
                // Kept for the first word. A READ cut before its dummy bit has no word, so it
                // leaves no line in the log.
                read_start_ = e.start;
                return;
            }
            log_.event_at(e.start);
            if (e.text == WRAL && e.cut) {
                log_printf(log_, "WRAL %0*X cut %u bits\n", static_cast<int>(address_digits_),
                           e.address, static_cast<unsigned>(e.value_bits));
            } else if (e.text == WRAL) {
                log_line(log_, LogLine().text("WRAL ").hex(static_cast<unsigned>(e.value),
                                                           value_digits_));
                line_open_ = true;
            } else if (e.text == ERAL) {
                log_.write(ERAL);
                line_open_ = true;
            } else {
                // EWEN and EWDS are not programming commands and get no "disabled!" after them, so
                // their line is ended at once.
                log_.write(e.text);
                log_.write("\n");
            }
            return;
        default:
            return;
    }
}

void Microwire93c46Log::word_read(uint64_t start, unsigned address, unsigned value) {
    if (map_written_) return;
    end_line();
    log_.event_at(first_word_ ? read_start_ : start);
    first_word_ = false;
    read_line(address, value);
}

void Microwire93c46Log::memory_map(const MemoryMap& map, unsigned per_line,
                                   std::string_view label) {
    // The last programming command may still have its line open, and the map must start on a new
    // one.
    end_line();
    map.print(log_, per_line, std::string(label));
    // From here event() and word_read() write nothing more.
    map_written_ = true;
}

void Microwire93c46Log::finish() {
    end_line();
    log_.flush();
}

}  // namespace decode
