#include "decode/i2c_decoder.h"

#include <array>
#include <bit>
#include <cstring>

#include "core/sample_scan.h"
#include "decode/i2c_framer.h"

namespace decode {

namespace {

static_assert(I2cFramer::SCL == 1 && I2cFramer::SDA == 2, "the planes are taken as channels A, B");

// A byte's line, "dddddddd a [HH]H\n", for the 9 bits of a byte gathered
// first-clocked in bit 0 (the acknowledge in bit 8): read from the table, not
// put together in the loop (a line built on the stack and copied at once
// waits for its stores).
constexpr size_t BYTE_LINE = 17;
constexpr auto BYTE_TEXT = [] {
    constexpr char HEX[] = "0123456789ABCDEF";
    std::array<std::array<char, 32>, 512> t{};
    for (unsigned v = 0; v < 512; ++v) {
        unsigned value = 0;
        for (unsigned k = 0; k < 8; ++k) {
            t[v][k] = static_cast<char>('0' + ((v >> k) & 1));
            value |= ((v >> k) & 1) << (7 - k);
        }
        const char tail[] = {' ',
                             static_cast<char>('0' + (v >> 8)),
                             ' ',
                             '[',
                             HEX[value >> 4],
                             HEX[value & 0xF],
                             'H',
                             ']',
                             '\n'};
        for (unsigned k = 0; k < sizeof tail; ++k) t[v][8 + k] = tail[k];
    }
    return t;
}();

constexpr size_t BATCH = 64;  // blocks a call of bit_planes

}  // namespace

void I2cDecoder::begin() {
    put(";I2C decoder\n");
}

void I2cDecoder::scan(const uint8_t* samples, size_t count, uint8_t previous,
                      uint64_t first_index) {
    uint64_t planes[2 * BATCH];
    uint64_t scl_top = previous & I2cFramer::SCL, sda_top = (previous & I2cFramer::SDA) >> 1;
    for (size_t at = 0; at < count;) {
        size_t blocks = (count - at) / core::CHANGE_BLOCK, taken = 0;
        if (blocks == 0) {
            taken = count - at;
            core::bit_planes_part(samples + at, taken, 0x03, planes);
            blocks = 1;
        } else {
            if (blocks > BATCH) blocks = BATCH;
            taken = blocks * core::CHANGE_BLOCK;
            core::bit_planes(samples + at, blocks, 0x03, planes);
        }
        for (size_t b = 0; b < blocks; ++b) {
            const uint64_t scl = planes[2 * b], sda = planes[2 * b + 1];
            const uint64_t scl_before = scl << 1 | scl_top, sda_before = sda << 1 | sda_top;
            // A quiet block (most of a slow bus's) is passed over at once.
            if (((scl ^ scl_before) | (sda ^ sda_before)) != 0)
                block(scl, sda, scl_before, sda_before, first_index + at + b * core::CHANGE_BLOCK);
            scl_top = scl >> 63;
            sda_top = sda >> 63;
        }
        at += taken;
    }
    write_pending();
}

void I2cDecoder::block(uint64_t scl, uint64_t sda, uint64_t scl_before, uint64_t sda_before,
                       uint64_t base) {
    uint64_t rises = scl & ~scl_before;
    // SDA changing while SCL is high before and after: tested before the
    // clock, and never in the sample of a rising edge.
    for (uint64_t edges = (sda ^ sda_before) & scl & scl_before; edges != 0; edges &= edges - 1) {
        const unsigned k = static_cast<unsigned>(std::countr_zero(edges));
        const uint64_t before = (uint64_t{1} << k) - 1;
        clock_in(rises & before, sda, base);
        rises &= ~before;
        start_or_stop(((sda >> k) & 1) != 0, base + k);
    }
    clock_in(rises, sda, base);
}

void I2cDecoder::clock_in(uint64_t rises, uint64_t sda, uint64_t base) {
    if (rises == 0) return;
    // A rising edge needs a low sample before it: at most 32 a block, so
    // 8 held and these fit.
    const unsigned n = static_cast<unsigned>(core::count_bits(rises));
    if (count_ == 0) line_start_ = base + static_cast<unsigned>(std::countr_zero(rises));
    bits_ |= core::extract_bits(sda, rises) << count_;
    count_ += n;
    while (count_ >= 9) {
        const char* line = BYTE_TEXT[bits_ & 0x1FF].data();
        if (written_ == 0) {
            // The byte's line whole, a copy of known length.
            starts_at(line_start_);
            put(std::string_view(line, BYTE_LINE));
        } else {
            put(std::string_view(line + written_, BYTE_LINE - written_));
        }
        bits_ >>= 9;
        count_ -= 9;
        written_ = 0;
        if (count_ != 0) {
            // The next byte's first clock: rising edge n - count_ of the block.
            line_start_ = base + core::nth_bit(rises, n - count_);
        }
    }
}

void I2cDecoder::start_or_stop(bool stop, uint64_t sample) {
    if (count_ == 0) starts_at(sample);
    write_pending();
    put(stop ? " STOP\n" : " START\n");
    bits_ = 0;
    count_ = 0;
    written_ = 0;
}

void I2cDecoder::write_pending() {
    if (count_ == written_) return;
    if (written_ == 0) starts_at(line_start_);
    put(std::string_view(BYTE_TEXT[bits_ & 0xFF].data() + written_, count_ - written_));
    written_ = count_;
}

}  // namespace decode
