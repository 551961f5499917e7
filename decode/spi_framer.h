#pragma once
// The SPI bit framing the SPI decoders share: A = SCK, B = MOSI, C = MISO,
// D = CS. Both data lines are taken at the sampling edge of SCK (rising in
// modes 0 and 3, falling in modes 1 and 2), as they are in the sample of the
// edge, and gathered into words of `bits` bits, most or least significant
// first. With a chip select, words are framed from CS turning active; CS
// turning inactive ends the transfer and abandons a word begun. Without one
// the words run on from the first sample. A sampling edge in the sample
// where CS turns active or inactive belongs to the transfer.
//
// A word starts at the sampling edge of its first bit and ends at the edge
// that closes its last bit: the next edge of SCK (the trailing edge in modes
// 0 and 2, the next word's leading edge in modes 1 and 3), or CS turning
// inactive, or the last sample, whichever comes first. So a word is handed on
// at its closing edge, before anything that happens after it.
//
// The lines are followed a block of 64 samples at a time as bit planes, made
// only of the blocks where SCK or CS changes (a quiet stretch, or one where
// only the data lines change, costs a compare a block): the sampling and
// closing edges of a block are masks, its bits are MOSI's and MISO's at the
// sampling edges taken at once. The decoder above gets what happened through
// a handler, inlined into the walk:
//   select(sample, sck_high)         CS turned active
//   word(const SpiWord&)             a whole word, at its closing edge
//   deselect(sample)                 CS turned inactive (the word it closed
//                                    handed on first); cut_bits and the
//                                    cut_* fields say what it abandoned
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "core/sample_scan.h"

namespace decode {

enum class SpiCs : uint8_t { low, high, none };

struct SpiWord {
    uint32_t mosi = 0, miso = 0;
    uint64_t start = 0;  // the sampling edge of its first bit
    uint64_t last = 0;   // the sampling edge of its last bit
    uint64_t end = 0;    // its closing edge
};

class SpiFramer {
  public:
    static constexpr uint8_t SCK = 0x01, MOSI = 0x02, MISO = 0x04, CS = 0x08;

    void setup(uint8_t mode, bool lsb, uint8_t word_bits, SpiCs chip_select) {
        sample_rising_ = mode == 0 || mode == 3;
        lsb_first_ = lsb;
        bits_ = word_bits;
        cs_ = chip_select;
        selected_ = cs_ == SpiCs::none;
    }
    bool active(uint8_t sample) const {
        return cs_ == SpiCs::none || (((sample & CS) != 0) == (cs_ == SpiCs::high));
    }
    // The capture's first sample: a transfer under way from it.
    void first_sample(uint8_t sample) {
        selected_ = active(sample);
        sck_top_ = sample & SCK;
        cs_top_ = (sample & CS) >> 3;
    }

    bool selected() const { return selected_; }
    // The bits of the word begun, and the sampling edge of its first.
    unsigned bit_count() const { return count_; }
    uint64_t begun_at() const { return begun_at_; }
    uint32_t begun_mosi() const { return value(raw_mosi_, count_); }
    uint32_t begun_miso() const { return value(raw_miso_, count_); }
    // Sampling edges while CS was inactive.
    uint64_t idle_clocks() const { return idle_clocks_; }
    // After deselect: the bits of the word it cut (0: none), from cut_at.
    unsigned cut_bits() const { return cut_bits_; }
    uint64_t cut_at() const { return cut_at_; }
    uint32_t cut_mosi() const { return cut_mosi_; }
    uint32_t cut_miso() const { return cut_miso_; }

    // The `count` samples of a chunk, the first numbered `first_index`,
    // `previous` the masked sample before them.
    template <class Handler>
    void scan(const uint8_t* samples, size_t count, uint8_t previous, uint64_t first_index,
              Handler& h) {
        constexpr size_t BATCH = 64;  // blocks a call of changed_blocks
        uint32_t changed[BATCH];
        uint64_t planes[4 * BATCH];
        const uint8_t lines = cs_ == SpiCs::none ? SCK : SCK | CS;
        uint8_t before = previous;
        size_t at = 0;
        while (count - at >= core::CHANGE_BLOCK) {
            const size_t blocks = std::min((count - at) / core::CHANGE_BLOCK, BATCH);
            uint8_t differ = 0;
            const size_t n = core::changed_blocks(samples + at, before, blocks, lines, 0x0F,
                                                  changed, planes, differ);
            for (size_t j = 0; j < n; ++j)
                block(planes + 4 * j, ~uint64_t{0},
                      first_index + at + changed[j] * core::CHANGE_BLOCK, h);
            at += blocks * core::CHANGE_BLOCK;
            before = samples[at - 1];
        }
        if (at < count) {
            // The last part of a chunk: what lies past its samples is no edge.
            core::bit_planes_part(samples + at, count - at, 0x0F, planes);
            block(planes, (uint64_t{1} << (count - at)) - 1, first_index + at, h);
        }
    }

    // The samples have ended at `last`: a word waiting for its closing edge
    // ends there.
    template <class Handler>
    void finish(uint64_t last, Handler& h) {
        if (!pending_) return;
        pending_ = false;
        held_.end = last;
        h.word(held_);
    }

  private:
    // The word of `n` bits gathered first-taken in bit 0, in its order.
    uint32_t value(uint64_t raw, unsigned n) const {
        const uint32_t w = static_cast<uint32_t>(raw & ((uint64_t{1} << n) - 1));
        if (lsb_first_ || n == 0) return w;
        if (n == 8) return REVERSED[w];
        const uint32_t r = uint32_t{REVERSED[w & 0xFF]} << 24 |
                           uint32_t{REVERSED[(w >> 8) & 0xFF]} << 16 |
                           uint32_t{REVERSED[(w >> 16) & 0xFF]} << 8 | REVERSED[w >> 24];
        return r >> (32 - n);
    }

    static constexpr std::array<uint8_t, 256> REVERSED = [] {
        std::array<uint8_t, 256> t{};
        for (unsigned v = 0; v < 256; ++v) {
            unsigned r = 0;
            for (unsigned k = 0; k < 8; ++k) r |= ((v >> k) & 1) << (7 - k);
            t[v] = static_cast<uint8_t>(r);
        }
        return t;
    }();

    // One block's planes (SCK, MOSI, MISO, CS), `valid` its samples, the
    // sample of its bit 0.
    template <class Handler>
    [[gnu::always_inline]] inline void block(const uint64_t* planes, uint64_t valid, uint64_t base,
                                             Handler& h) {
        const uint64_t sck = planes[0], mosi = planes[1], miso = planes[2], cs = planes[3];
        const uint64_t sck_before = sck << 1 | sck_top_, cs_before = cs << 1 | cs_top_;
        const unsigned top = 63 - static_cast<unsigned>(std::countl_zero(valid));
        sck_top_ = (sck >> top) & 1;
        cs_top_ = (cs >> top) & 1;
        const uint64_t rises = sck & ~sck_before & valid, falls = ~sck & sck_before & valid;
        const uint64_t sampling = sample_rising_ ? rises : falls;
        const uint64_t closing = sample_rising_ ? falls : rises;
        uint64_t act = ~uint64_t{0}, act_before = ~uint64_t{0};
        if (cs_ == SpiCs::low) {
            act = ~cs;
            act_before = ~cs_before;
        } else if (cs_ == SpiCs::high) {
            act = cs;
            act_before = cs_before;
        }
        const uint64_t in_transfer = act | act_before;
        idle_clocks_ += core::count_bits(sampling & ~in_transfer);
        const uint64_t taken = sampling & in_transfer;
        uint64_t turns = (act ^ act_before) & valid;
        if (turns == 0) {
            if ((act & 1) != 0) edges(taken, closing, mosi, miso, base, h);
            return;
        }
        // Between the changes of CS, in order: a sampling edge in the sample
        // of a change belongs to the transfer it begins or ends.
        uint64_t from = ~uint64_t{0};
        for (; turns != 0; turns &= turns - 1) {
            const unsigned k = static_cast<unsigned>(std::countr_zero(turns));
            const uint64_t bit = uint64_t{1} << k;
            if ((act & bit) != 0) {
                const uint64_t part = from & (bit - 1);
                edges(taken & part, closing & part, mosi, miso, base, h);
                from &= ~(bit - 1);
                selected_ = true;
                count_ = 0;
                raw_mosi_ = raw_miso_ = 0;
                h.select(base + k, ((sck >> k) & 1) != 0);
            } else {
                const uint64_t part = from & (bit | (bit - 1));
                edges(taken & part, closing & part, mosi, miso, base, h);
                from &= ~(bit | (bit - 1));
                deselect(base + k, h);
            }
        }
        if ((act >> top) & 1) edges(taken & from, closing & from, mosi, miso, base, h);
    }

    // The sampling edges `taken` and the closing edges `closing` of a stretch
    // of a block in which CS does not change.
    template <class Handler>
    [[gnu::always_inline]] inline void edges(uint64_t taken, uint64_t closing, uint64_t mosi,
                                             uint64_t miso, uint64_t base, Handler& h) {
        if (pending_ && closing != 0) {
            // Edges alternate: the word's closing edge comes before the next bit.
            pending_ = false;
            held_.end = base + static_cast<unsigned>(std::countr_zero(closing));
            h.word(held_);
        }
        if (taken == 0) return;
        // At most 32 sampling edges a block: with fewer than 32 bits held they fit.
        const unsigned n = core::count_bits(taken);
        if (count_ == 0) begun_at_ = base + static_cast<unsigned>(std::countr_zero(taken));
        raw_mosi_ |= core::extract_bits(mosi, taken) << count_;
        raw_miso_ |= core::extract_bits(miso, taken) << count_;
        count_ += n;
        while (count_ >= bits_) {
            // The word's last bit: sampling edge n - (count_ - bits_) - 1 here.
            const unsigned left = count_ - bits_;
            const unsigned last = core::nth_bit(taken, n - left - 1);
            held_.mosi = value(raw_mosi_, bits_);
            held_.miso = value(raw_miso_, bits_);
            held_.start = begun_at_;
            held_.last = base + last;
            raw_mosi_ >>= bits_;
            raw_miso_ >>= bits_;
            count_ = left;
            if (left != 0) begun_at_ = base + core::nth_bit(taken, n - left);
            const uint64_t after = closing & ~((uint64_t{2} << last) - 1);
            if (after != 0) {
                held_.end = base + static_cast<unsigned>(std::countr_zero(after));
                h.word(held_);
            } else {
                pending_ = true;
            }
        }
    }

    template <class Handler>
    void deselect(uint64_t at, Handler& h) {
        if (pending_) {
            pending_ = false;
            held_.end = at;
            h.word(held_);
        }
        selected_ = false;
        cut_bits_ = count_;
        cut_at_ = begun_at_;
        cut_mosi_ = begun_mosi();
        cut_miso_ = begun_miso();
        count_ = 0;
        raw_mosi_ = raw_miso_ = 0;
        h.deselect(at);
    }

    bool sample_rising_ = true;
    bool lsb_first_ = false;
    uint8_t bits_ = 8;
    SpiCs cs_ = SpiCs::low;

    bool selected_ = false;
    uint64_t sck_top_ = 0, cs_top_ = 0;  // the levels of the last sample looked at
    unsigned count_ = 0;                 // bits of the word begun
    uint64_t raw_mosi_ = 0, raw_miso_ = 0;
    uint64_t begun_at_ = 0;
    bool pending_ = false;  // held_ waits for its closing edge
    SpiWord held_;
    unsigned cut_bits_ = 0;
    uint64_t cut_at_ = 0;
    uint32_t cut_mosi_ = 0, cut_miso_ = 0;
    uint64_t idle_clocks_ = 0;
};

}  // namespace decode
