#pragma once
// Hand-made captures of the serial buses: UART frames, SPI transfers and
// 1-Wire slots drawn sample by sample, and the decoders of those buses run
// over them with their options.
#include <cstdint>
#include <string>
#include <vector>

#include "bus_builders.h"
#include "decode/decoder.h"

namespace decode_test {

// The log of decoder `D` built with `options` over `samples`, fed in chunks
// of `chunk` samples (0: whole).
template <class D, class Options>
std::string decoded_by(const Options& options, const Samples& samples, size_t chunk = 0) {
    decode::StringSink sink;
    D decoder(sink, options);
    if (chunk == 0) chunk = samples.size() + 1;
    for (size_t i = 0; i < samples.size(); i += chunk)
        decoder.feed(samples.data() + i, std::min(chunk, samples.size() - i));
    decoder.finish();
    return sink.text();
}

// UART on one channel: `bit_samples` samples a bit, idle at mark (high).
struct UartBus {
    Samples samples;
    unsigned bit_samples = 10;
    uint8_t channel = 0x01;  // A = RX
    bool invert = false;

    explicit UartBus(unsigned samples_per_bit = 10, uint8_t line = 0x01, bool inverted = false)
        : bit_samples(samples_per_bit), channel(line), invert(inverted) {
        idle(2);
    }
    UartBus& level(bool mark, unsigned count) {
        const bool high = mark != invert;
        for (unsigned i = 0; i < count; ++i) samples.push_back(high ? channel : 0);
        return *this;
    }
    UartBus& idle(unsigned bits) { return level(true, bits * bit_samples); }
    // A frame: start bit, `bits` data bits LSB first, `parity` (-1 none, else
    // the bit), and `stops` stop bits (`stop_level` false: a framing error).
    UartBus& frame(unsigned value, unsigned bits = 8, int parity = -1, unsigned stops = 1,
                   bool stop_level = true) {
        level(false, bit_samples);
        for (unsigned b = 0; b < bits; ++b) level((value >> b) & 1, bit_samples);
        if (parity >= 0) level(parity != 0, bit_samples);
        level(stop_level, stops * bit_samples);
        return *this;
    }
    UartBus& bytes(std::initializer_list<unsigned> values) {
        for (unsigned v : values) frame(v);
        return *this;
    }
};

// SPI: A = SCK, B = MOSI, C = MISO, D = CS; two samples a step.
struct SpiBus : Lines {
    static constexpr uint8_t SCK = 0x01, MOSI = 0x02, MISO = 0x04, CS = 0x08;
    unsigned mode = 0;
    bool cs_active_high = false;

    explicit SpiBus(unsigned spi_mode = 0, bool cs_high = false)
        : mode(spi_mode), cs_active_high(cs_high) {
        set(SCK, (mode & 2) != 0).set(CS, !cs_active_high).put(4);
    }
    SpiBus& select() {
        set(CS, cs_active_high).put(2);
        return *this;
    }
    SpiBus& hold(int steps) {
        put(steps);
        return *this;
    }
    SpiBus& deselect() {
        set(CS, !cs_active_high).put(4);
        return *this;
    }
    // One bit: data set up for the sampling edge (the first edge in modes 0
    // and 2, the second in 1 and 3), then both edges.
    SpiBus& bit(bool out, bool in) {
        const bool idle = (mode & 2) != 0;
        const bool second_edge_samples = (mode & 1) != 0;
        if (!second_edge_samples) {
            set(MOSI, out).set(MISO, in).put();
            set(SCK, !idle).put(2);
            set(SCK, idle).put();
        } else {
            set(SCK, !idle).put();
            set(MOSI, out).set(MISO, in).put();
            set(SCK, idle).put(2);
        }
        return *this;
    }
    SpiBus& word(uint32_t out, uint32_t in, unsigned bits = 8, bool lsb_first = false) {
        for (unsigned i = 0; i < bits; ++i) {
            const unsigned b = lsb_first ? i : bits - 1 - i;
            bit((out >> b) & 1, (in >> b) & 1);
        }
        return *this;
    }
    SpiBus& bytes(std::initializer_list<unsigned> out, std::initializer_list<unsigned> in) {
        auto i = in.begin();
        for (unsigned o : out) word(o, i != in.end() ? *i++ : 0xFF);
        return *this;
    }
};

// 1-Wire: A = DQ at one sample a microsecond (times scaled by `scale`).
struct OneWireBus {
    Samples samples;
    unsigned scale = 1;

    explicit OneWireBus(unsigned samples_per_us = 1) : scale(samples_per_us) { high(100); }
    OneWireBus& low(unsigned us) {
        samples.insert(samples.end(), us * scale, 0);
        return *this;
    }
    OneWireBus& high(unsigned us) {
        samples.insert(samples.end(), us * scale, 1);
        return *this;
    }
    OneWireBus& reset(bool presence = true) {
        low(500).high(30);
        if (presence) return low(120).high(350);
        return high(470);
    }
    OneWireBus& bit(bool b) { return b ? low(6).high(64) : low(60).high(10); }
    OneWireBus& byte(uint8_t v) {
        for (int i = 0; i < 8; ++i) bit((v >> i) & 1);
        return *this;
    }
    OneWireBus& bytes(std::initializer_list<uint8_t> values) {
        for (uint8_t v : values) byte(v);
        return *this;
    }
    // A ROM code as the datasheets print it, family code in the low byte.
    OneWireBus& rom(uint64_t code) {
        for (int i = 0; i < 8; ++i) byte(static_cast<uint8_t>(code >> (8 * i)));
        return *this;
    }
    // One search triplet: the device's bit, its complement, the master's choice.
    OneWireBus& triplet(bool id, bool complement, bool direction) {
        return bit(id).bit(complement).bit(direction);
    }
};

}  // namespace decode_test
