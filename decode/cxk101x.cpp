#include "decode/cxk101x.h"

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
constexpr std::string_view PART = "EN so far";

}  // namespace

void Cxk101xDecoder::put_part(uint64_t end, bool last, bool cut) {
    Event period;
    period.kind = EventKind::command;
    period.row = EventRow::address;
    period.start = part_start_;
    period.end = end;
    period.cut = cut;
    period.value = bits_;
    period.value_bits = 32;
    period.text = last ? PERIOD : PART;
    emit(period);
    Event byte;
    byte.kind = EventKind::data;
    byte.row = EventRow::data;
    byte.value_bits = 8;
    for (const HeldByte& b : bytes_) {
        byte.start = b.start;
        byte.end = b.end;
        byte.value = b.value;
        emit(byte);
    }
    bytes_.clear();
    part_start_ = end + 1;
}

void Cxk101xDecoder::on_change(uint8_t previous, uint8_t current, uint64_t index) {
    const bool en_before = (previous & EN) != 0, en_now = (current & EN) != 0;
    if (!en_before && en_now) {
        enabled_ = true;
        bits_ = 0;
        partial_ = 0;
        bytes_.clear();
        part_start_ = index;
    }
    if (en_before && !en_now) {
        period_ends(index - 1, false);
        return;
    }
    if (!enabled_ || !en_now || (previous & CLK) || !(current & CLK)) return;
    if (bits_ % 8 == 0) rest_start_ = index;
    last_rise_ = index;
    partial_ = static_cast<uint8_t>((partial_ << 1) | ((current & DATA) ? 1 : 0));
    ++bits_;
    if (bits_ % 8 != 0) return;
    bytes_.push_back({rest_start_, index, partial_});
    partial_ = 0;
    if (bytes_.size() < HELD_BYTES) return;
    // Given out early: the period's event says so.
    put_part(index, false, false);
}

void Cxk101xDecoder::period_ends(uint64_t end, bool cut) {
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
    e.value = partial_;
    e.value_bits = static_cast<uint8_t>(rest);
    emit(e);
}

void Cxk101xDecoder::on_finish() {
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

void Cxk101xLog::event(const Event& e) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    if (e.kind == EventKind::data && e.value_bits == 8) {
        // Eight bytes a line, each line at its first byte's first bit.
        if (line_bytes_ == 0) log_.event_at(e.start);
        const char text[3] = {' ', DIGITS[(e.value >> 4) & 0xF], DIGITS[e.value & 0xF]};
        log_.write({text, 3});
        if (++line_bytes_ == BYTES_PER_LINE) end_line();
        return;
    }
    end_line();
    if (e.kind == EventKind::command) {
        const bool part = e.text == PART;
        if (!continuing_) period_start_ = e.start;
        continuing_ = part;
        log_.event_at(period_start_);
        if (part) {
            log_printf(log_, "EN %u bits so far\n", static_cast<unsigned>(e.value));
        } else {
            log_printf(log_, "EN %u bit%s\n", static_cast<unsigned>(e.value),
                       e.value == 1 ? "" : "s");
        }
        return;
    }
    if (e.kind == EventKind::data) {
        log_.event_at(e.start);
        char text[8 + 6];
        size_t n = 0;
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
