#pragma once
// The SPI bit framing the SPI decoders share: A = SCK, B = MOSI, C = MISO,
// D = CS. Both data lines are taken at the sampling edge of SCK (rising in
// modes 0 and 3, falling in modes 1 and 2), as they are in the sample of the
// edge, and gathered into words of `bits` bits, most or least significant
// first. With a chip select, words are framed from CS turning active; CS
// turning inactive ends the transfer and abandons a word begun. Without one
// the words run on from the first sample.
//
// A word starts where its first bit is taken: the sampling edge that took it
// (`word_at`, `cut_at`, `begun_at`), the sample number its lines carry.
#include <cstdint>

namespace decode {

enum class SpiCs : uint8_t { low, high, none };

struct SpiFramer {
    static constexpr uint8_t SCK = 0x01, MOSI = 0x02, MISO = 0x04, CS = 0x08;
    // What one change did, in this order when several.
    static constexpr uint8_t SELECT = 1, WORD = 2, DESELECT = 4;

    bool sample_rising = true;
    bool lsb_first = false;
    uint8_t bits = 8;
    SpiCs cs = SpiCs::low;

    bool selected = false;
    uint8_t bit_count = 0;  // bits of the word begun
    uint32_t mosi = 0, miso = 0;
    // After WORD: the word. After DESELECT: the bits of the word it cut.
    uint32_t word_mosi = 0, word_miso = 0;
    uint8_t cut_bits = 0;
    // The sampling edge of the first bit: of the word begun, of the word
    // after WORD, of the word cut after DESELECT (with cut_bits not 0).
    uint64_t begun_at = 0, word_at = 0, cut_at = 0;
    uint64_t idle_clocks = 0;  // sampling edges while CS was inactive

    void setup(uint8_t mode, bool lsb, uint8_t word_bits, SpiCs chip_select) {
        sample_rising = mode == 0 || mode == 3;
        lsb_first = lsb;
        bits = word_bits;
        cs = chip_select;
        selected = cs == SpiCs::none;
    }
    bool active(uint8_t sample) const {
        return cs == SpiCs::none || (((sample & CS) != 0) == (cs == SpiCs::high));
    }
    void first_sample(uint8_t sample) { selected = active(sample); }

    // The change to `current` at sample `index`.
    uint8_t step(uint8_t previous, uint8_t current, uint64_t index) {
        uint8_t events = 0;
        const bool now_active = active(current);
        if (now_active && !selected) {
            selected = true;
            bit_count = 0;
            mosi = miso = 0;
            events |= SELECT;
        }
        const bool sck_before = (previous & SCK) != 0, sck_now = (current & SCK) != 0;
        if (sck_before != sck_now && sck_now == sample_rising) {
            if (!selected) {
                ++idle_clocks;
            } else {
                const uint32_t o = (current & MOSI) ? 1 : 0, i = (current & MISO) ? 1 : 0;
                if (bit_count == 0) begun_at = index;
                if (lsb_first) {
                    mosi |= o << bit_count;
                    miso |= i << bit_count;
                } else {
                    mosi = mosi << 1 | o;
                    miso = miso << 1 | i;
                }
                if (++bit_count == bits) {
                    word_mosi = mosi;
                    word_miso = miso;
                    word_at = begun_at;
                    bit_count = 0;
                    mosi = miso = 0;
                    events |= WORD;
                }
            }
        }
        if (!now_active && selected) {
            selected = false;
            cut_bits = bit_count;
            cut_at = begun_at;
            bit_count = 0;
            mosi = miso = 0;
            events |= DESELECT;
        }
        return events;
    }
};

}  // namespace decode
