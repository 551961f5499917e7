/*
 * Turns samples of CLK, DATA and enable into enable periods with the bytes clocked inside them,
 * and writes those events as a log. scan cuts a chunk into 64-sample blocks, block splits each at
 * the changes of enable, and rises_taken gathers bits into bytes that wait in bytes_. put_part
 * sends the period's event and then the held bytes, since the bit count has to come first. The
 * unfinished byte, the bit count and the last levels are members, so a byte or a period may run
 * across blocks and chunks.
 */
#include "decode/cxk101x.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "core/sample_scan.h"

namespace decode {

namespace {

constexpr uint8_t CLK = 0x01;
constexpr uint8_t DATA = 0x02;
constexpr uint8_t EN = 0x04;
constexpr unsigned BYTES_PER_LINE = 8;
// An enable line stuck high on a capture of any length: the bytes of one
// period are given out as they come once this many are held, so memory stays
// constant.
constexpr size_t HELD_BYTES = 4096;

constexpr std::string_view PERIOD = "EN";
// The log compares an event's text with this to tell a part from the end of a period.
constexpr std::string_view PART = "EN so far";

// A byte's bits in the other order.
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

// The cast gives null for a sink of another type, and put then goes through emit.
Cxk101xDecoder::Cxk101xDecoder(EventSink& out)
    : Decoder(out), log_writer_(dynamic_cast<Cxk101xLog*>(&out)) {}

void Cxk101xDecoder::put(const Event& e) {
    if (log_writer_ != nullptr)
        log_writer_->Cxk101xLog::event(e);
    else
        emit(e);
}

void Cxk101xDecoder::put_part(uint64_t end, bool last, bool cut) {
    Event period;
    period.kind = EventKind::command;
    period.row = EventRow::address;
    period.start = part_start_;
    period.end = end;
    period.cut = cut;
    // The count runs over the whole period, not the part: a first part says 32768, a second 65536.
    period.value = bits_;
    period.value_bits = 32;
    period.text = last ? PERIOD : PART;
    put(period);
    // The log needs only a byte's start and value, so no Event is built for it.
    if (log_writer_ != nullptr) {
        for (const HeldByte& b : bytes_) log_writer_->byte(b.start, b.value);
        bytes_.clear();
        part_start_ = end + 1;
        return;
    }
    Event byte;
    byte.kind = EventKind::data;
    byte.row = EventRow::data;
    byte.value_bits = 8;
    for (const HeldByte& b : bytes_) {
        byte.start = b.start;
        byte.end = b.end;
        byte.value = b.value;
        put(byte);
    }
    bytes_.clear();
    part_start_ = end + 1;
}

void Cxk101xDecoder::scan(const uint8_t* samples, size_t count, uint8_t previous,
                          uint64_t first_index) {
    constexpr size_t BATCH = 64;  // blocks a call of changed_blocks
    uint32_t changed[BATCH];
    uint64_t planes[3 * BATCH];
    // Both levels are kept as 0 or 1, since block ORs them into bit 0 as the sample before its
    // first. A block passed over as quiet has no change of CLK or enable, so they still hold for
    // the next block handled.
    clk_top_ = previous & CLK;
    en_top_ = (previous & EN) >> 2;
    uint8_t before = previous;
    size_t at = 0;
    while (count - at >= core::CHANGE_BLOCK) {
        const size_t blocks = std::min((count - at) / core::CHANGE_BLOCK, BATCH);
        uint8_t differ = 0;
        // DATA is looked at only at the rises of CLK: a block where only it
        // changes is quiet.
        const size_t n = core::changed_blocks(samples + at, before, blocks, CLK | EN,
                                              CLK | DATA | EN, changed, planes, differ);
        for (size_t j = 0; j < n; ++j)
            block(planes + 3 * j, ~uint64_t{0}, first_index + at + changed[j] * core::CHANGE_BLOCK);
        at += blocks * core::CHANGE_BLOCK;
        before = samples[at - 1];
    }
    if (at < count) {
        // The last part of a chunk: what lies past its samples is no edge.
        core::bit_planes_part(samples + at, count - at, CLK | DATA | EN, planes);
        // Fewer than 64 samples are left here, so the shift is defined; 10 left give the mask
        // 0x3FF.
        block(planes, (uint64_t{1} << (count - at)) - 1, first_index + at);
    }
}

void Cxk101xDecoder::block(const uint64_t* planes, uint64_t valid, uint64_t base) {
    const uint64_t clk = planes[0], data = planes[1], en = planes[2];
    // Bit k is the level in sample k - 1, which lets an edge between two blocks be seen.
    const uint64_t clk_before = clk << 1 | clk_top_, en_before = en << 1 | en_top_;
    // The last valid sample, which in a short block is not 63: a mask of 0x3FF gives 9.
    const unsigned top = 63 - static_cast<unsigned>(std::countl_zero(valid));
    clk_top_ = (clk >> top) & 1;
    en_top_ = (en >> top) & 1;
    const uint64_t rises = clk & ~clk_before & en & valid;
    uint64_t turns = (en ^ en_before) & valid;
    if (turns == 0) {
        if (rises != 0) rises_taken(rises, data, base);
        return;
    }
    // Between the changes of enable, in order: a rise in the sample enable
    // rises in is of the period, one in the sample it falls in is not.
    uint64_t from = ~uint64_t{0};
    for (; turns != 0; turns &= turns - 1) {
        const unsigned k = static_cast<unsigned>(std::countr_zero(turns));
        const uint64_t bit = uint64_t{1} << k;
        if ((en & bit) != 0) {
            from = ~(bit - 1);
            enabled_ = true;
            bits_ = 0;
            partial_ = 0;
            bytes_.clear();
            part_start_ = base + k;
        } else {
            // For a fall at sample 10 the rises in samples 0 to 9 are taken first, because
            // period_ends sends the bytes and closes the period.
            const uint64_t part = rises & from & (bit - 1);
            if (part != 0) rises_taken(part, data, base);
            from = ~(bit | (bit - 1));
            period_ends(base + k - 1, false);
        }
    }
    if ((rises & from) != 0) rises_taken(rises & from, data, base);
}

// Appends DATA at these rises to the unfinished byte. bits_ % 8 is the number of bits already in
// partial_: with 5 held and 12 rises, the passes take 3, 8 and 1.
void Cxk101xDecoder::rises_taken(uint64_t rises, uint64_t data, uint64_t base) {
    if (!enabled_) return;
    unsigned n = core::count_bits(rises);
    uint64_t raw = core::extract_bits(data, rises);  // the first taken in bit 0
    last_rise_ = base + 63 - static_cast<unsigned>(std::countl_zero(rises));
    while (n != 0) {
        const unsigned want = 8 - bits_ % 8;
        if (want == 8) rest_start_ = base + static_cast<unsigned>(std::countr_zero(rises));
        const unsigned take = n < want ? n : want;
        // raw has the first bit lowest, partial_ needs it highest. The bits 1, 1, 0 in order are
        // raw 011; reversed as a byte they are 11000000, and shifted right by 5 they are 110.
        const unsigned r = REVERSED[raw & ((1u << take) - 1)] >> (8 - take);
        partial_ = static_cast<uint8_t>(partial_ << take | r);
        bits_ += take;
        // The rises are used up; partial_ and rest_start_ wait for the next call or for
        // period_ends.
        if (take < want) return;
        const unsigned k = core::nth_bit(rises, take - 1);
        bytes_.push_back({rest_start_, base + k, partial_});
        partial_ = 0;
        // Given out early: the period's event says so.
        if (bytes_.size() >= HELD_BYTES) put_part(base + k, false, false);
        // Drops the rises up to and including k. For k = 63 the 2 is shifted out, the mask becomes
        // all ones and no rise remains.
        rises &= ~((uint64_t{2} << k) - 1);
        raw >>= take;
        n -= take;
    }
}

void Cxk101xDecoder::period_ends(uint64_t end, bool cut) {
    // Ignores a fall of enable whose rise was not seen, and the end of the capture when no period
    // is open.
    if (!enabled_) return;
    enabled_ = false;
    put_part(end, true, cut);
    const unsigned rest = bits_ % 8;
    if (rest == 0) return;
    Event e;
    e.kind = EventKind::data;
    e.row = EventRow::data;
    e.start = rest_start_;
    e.end = last_rise_;
    e.cut = true;
    // partial_ restarts at 0 after each whole byte, so it holds just the leftover: of 20 bits 4
    // remain, and 0110 goes out as value 6.
    e.value = partial_;
    e.value_bits = static_cast<uint8_t>(rest);
    put(e);
}

void Cxk101xDecoder::on_finish() {
    // Without the test, an empty capture would wrap the subtraction.
    if (samples_seen() > 0) period_ends(samples_seen() - 1, true);
}

// The log.

void Cxk101xLog::begin() {
    log_.event_at(LogSink::NO_SAMPLE);
    log_.write(";CXK101X decoder\n");
}

void Cxk101xLog::end_line() {
    if (line_bytes_ == 0) return;
    log_.write("\n");
    line_bytes_ = 0;
}

void Cxk101xLog::byte(uint64_t start, unsigned value) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    // Eight bytes a line, each line at its first byte's first bit.
    if (line_bytes_ == 0) log_.event_at(start);
    const char text[3] = {' ', DIGITS[(value >> 4) & 0xF], DIGITS[value & 0xF]};
    const LogSink::Room room = log_.room(3);
    if (room.at != nullptr) {
        std::memcpy(room.at, text, 3);
        log_.wrote(room.at + 3);
    } else {
        log_.write({text, 3});
    }
    if (++line_bytes_ == BYTES_PER_LINE) end_line();
}

void Cxk101xLog::event(const Event& e) {
    // Leftover bits have a value_bits of 1 to 7, so 8 marks a whole byte.
    if (e.kind == EventKind::data && e.value_bits == 8) {
        byte(e.start, static_cast<unsigned>(e.value));
        return;
    }
    other(e);
}

void Cxk101xLog::other(const Event& e) {
    end_line();
    if (e.kind == EventKind::command) {
        const bool part = e.text == PART;
        // A continued period keeps its first part's start, so its later EN lines are also placed
        // where enable rose.
        if (!continuing_) period_start_ = e.start;
        continuing_ = part;
        log_.event_at(period_start_);
        // A line every period: the number by hand, not printf.
        log_line(log_, LogLine().text("EN ").number(e.value).text(part           ? " bits so far\n"
                                                                  : e.value == 1 ? " bit\n"
                                                                                 : " bits\n"));
        return;
    }
    if (e.kind == EventKind::data) {
        log_.event_at(e.start);
        char text[8 + 6];
        size_t n = 0;
        // Top bit first, the order they were taken in: value 6 with value_bits 4 prints 0110.
        for (unsigned b = e.value_bits; b-- > 0;) text[n++] = (e.value >> b) & 1 ? '1' : '0';
        log_.write(" rest ");
        log_.write({text, n});
        log_.write("\n");
    }
}

void Cxk101xLog::finish() {
    end_line();
    log_.flush();
}

}  // namespace decode
