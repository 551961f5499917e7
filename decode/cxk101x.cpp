#include "decode/cxk101x.h"

namespace decode {

namespace {

constexpr uint8_t CLK = 0x01;
constexpr uint8_t DATA = 0x02;
constexpr uint8_t EN = 0x04;
constexpr unsigned BYTES_PER_LINE = 8;
// An enable line stuck high on a capture of any length: the bytes of one
// period are written out as they come once this many are held, so memory stays
// constant.
constexpr size_t HELD_BYTES = 4096;

}  // namespace

void Cxk101xDecoder::begin() {
    put(";CXK101X decoder\n");
}

// A byte's line begins at the first bit of its first byte.
void Cxk101xDecoder::put_bytes() {
    for (size_t i = 0; i < bytes_.size(); i += BYTES_PER_LINE) {
        starts_at(line_starts_[i / BYTES_PER_LINE]);
        LogLine line;
        for (size_t j = i; j < i + BYTES_PER_LINE && j < bytes_.size(); ++j)
            line.character(' ').hex(bytes_[j]);
        put(line.character('\n'));
    }
    bytes_.clear();
    line_starts_.clear();
}

void Cxk101xDecoder::on_change(uint8_t previous, uint8_t current, uint64_t index) {
    const bool en_before = (previous & EN) != 0, en_now = (current & EN) != 0;
    if (!en_before && en_now) {
        enabled_ = true;
        bits_ = 0;
        partial_ = 0;
        bytes_.clear();
        line_starts_.clear();
        period_start_ = index;
    }
    if (en_before && !en_now) {
        period_ends();
        return;
    }
    if (!enabled_ || !en_now || (previous & CLK) || !(current & CLK)) return;
    if (bits_ % (8 * BYTES_PER_LINE) == 0) line_starts_.push_back(index);
    if (bits_ % 8 == 0) rest_start_ = index;
    partial_ = static_cast<uint8_t>((partial_ << 1) | ((current & DATA) ? 1 : 0));
    ++bits_;
    if (bits_ % 8 != 0) return;
    bytes_.push_back(partial_);
    partial_ = 0;
    if (bytes_.size() < HELD_BYTES) return;
    // Written out early: the period's line says so.
    starts_at(period_start_);
    log_printf(log(), "EN %u bits so far\n", bits_);
    put_bytes();
}

void Cxk101xDecoder::period_ends() {
    if (!enabled_) return;
    enabled_ = false;
    starts_at(period_start_);
    log_printf(log(), "EN %u bit%s\n", bits_, bits_ == 1 ? "" : "s");
    put_bytes();
    const unsigned rest = bits_ % 8;
    if (rest != 0) {
        starts_at(rest_start_);
        put(" rest ");
        for (unsigned b = rest; b-- > 0;) put((partial_ >> b) & 1 ? "1" : "0");
        put("\n");
    }
}

void Cxk101xDecoder::on_finish() {
    period_ends();
}

}  // namespace decode
