#pragma once
// Hand-made captures for the decoder tests: the bus lines drawn sample by
// sample, each line change in a sample of its own unless a test asks for two
// at once.
#include <cstdint>
#include <string>
#include <vector>

#include "decode/log_sink.h"
#include "decode/protocol_table.h"

namespace decode_test {

using Samples = std::vector<uint8_t>;

// A capture as the lines go, two samples for every step.
struct Lines {
    Samples samples;
    uint8_t bits = 0;

    Lines& set(uint8_t bit, bool level) {
        bits = static_cast<uint8_t>(level ? bits | bit : bits & ~bit);
        return *this;
    }
    Lines& put(int steps = 1) {
        for (int i = 0; i < 2 * steps; ++i) samples.push_back(bits);
        return *this;
    }
};

// I2C: A = SCL, B = SDA; both idle high.
struct I2cBus : Lines {
    static constexpr uint8_t SCL = 0x01, SDA = 0x02;
    I2cBus() { set(SCL, true).set(SDA, true).put(4); }
    I2cBus& start() {  // from idle, or a repeated START after a byte
        if (!(bits & SCL) || !(bits & SDA)) {
            set(SCL, false).put().set(SDA, true).put().set(SCL, true).put();
        }
        set(SDA, false).put();
        return *this;
    }
    I2cBus& bit(bool level) {
        set(SCL, false).put().set(SDA, level).put().set(SCL, true).put(2);
        return *this;
    }
    I2cBus& bits_of(unsigned value, int count) {
        for (int i = count - 1; i >= 0; --i) bit((value >> i) & 1);
        return *this;
    }
    I2cBus& byte(uint8_t value, bool ack) {
        bits_of(value, 8);
        return bit(!ack);
    }
    I2cBus& stop() {
        set(SCL, false).put().set(SDA, false).put().set(SCL, true).put().set(SDA, true).put(4);
        return *this;
    }
};

// Microwire: A = CS, B = SK, C = DI, D = DO (idle high).
struct MicrowireBus : Lines {
    static constexpr uint8_t CS = 0x01, SK = 0x02, DI = 0x04, DO = 0x08;
    MicrowireBus() { set(DO, true).put(4); }
    MicrowireBus& select() {
        set(CS, true).put();
        return *this;
    }
    MicrowireBus& deselect(int gap = 4) {
        set(SK, false).set(DI, false).put().set(CS, false).set(DO, true).put(gap);
        return *this;
    }
    // A clock; `drive` >= 0: what the memory drives on DO just after the rise.
    MicrowireBus& clock(bool di, int drive = -1) {
        set(SK, false).set(DI, di).put().set(SK, true).put();
        if (drive >= 0) set(DO, drive != 0);
        set(SK, true).put().set(SK, false).put();
        return *this;
    }
    MicrowireBus& command(unsigned opcode, unsigned address, int last_drive = -1) {
        clock(true).clock(opcode & 2).clock(opcode & 1);
        for (int b = 5; b >= 0; --b) clock((address >> b) & 1, b == 0 ? last_drive : -1);
        return *this;
    }
    MicrowireBus& data_in(uint16_t word, int bits = 16) {
        for (int b = 15; b > 15 - bits; --b) clock((word >> b) & 1);
        return *this;
    }
    MicrowireBus& data_out(uint16_t word, int bits = 16) {
        for (int b = 15; b > 15 - bits; --b) clock(false, (word >> b) & 1);
        return *this;
    }
    MicrowireBus& busy_then_ready() {
        set(CS, true).set(DO, false).put(4).set(DO, true).put(2);
        return deselect();
    }
};

// SDA2506: A = CLK, B = DATA, C = CE.
struct Sda2506Bus : Lines {
    static constexpr uint8_t CLK = 0x01, DATA = 0x02, CE = 0x04;
    Sda2506Bus() { put(4); }
    Sda2506Bus& bits_lsb_first(unsigned value, int count) {
        set(CE, true).put();
        for (int b = 0; b < count; ++b)
            set(CLK, false)
                .set(DATA, (value >> b) & 1)
                .put()
                .set(CLK, true)
                .put(2)
                .set(CLK, false)
                .put();
        return *this;
    }
    Sda2506Bus& ce_fall(bool data) {
        set(DATA, data).put().set(CE, false).put(2);
        return *this;
    }
    Sda2506Bus& ce_rise() {
        set(CE, true).put(2);
        return *this;
    }
    // The memory's answer to a read: each bit driven after a CLK fall.
    Sda2506Bus& byte_out(uint8_t value, int bits = 8) {
        for (int b = 0; b < bits; ++b) {
            set(CLK, true).put(2).set(CLK, false).put().set(DATA, (value >> b) & 1).put();
        }
        set(DATA, false).put(4);
        return *this;
    }
};

// A string held a buffer of `size` bytes at a time, as a file's sink holds
// it: a decoder (or a numbering sink in front) copies straight into the
// buffer where what it writes fits, and the buffer is handed on whenever the
// room left is short; else a write at a time.
class HeldStringSink final : public decode::LogSink {
  public:
    explicit HeldStringSink(size_t size) : buffer_(size) { hold_in(buffer_.data(), size); }
    const std::string& text() {
        flush();
        return text_;
    }

  protected:
    void take(std::string_view text) override { text_.append(text); }

  private:
    std::vector<char> buffer_;
    std::string text_;
};

// The log of `protocol` over `samples`.
inline std::string decoded(uint16_t protocol, const Samples& samples) {
    decode::StringSink sink;
    decode::decode_samples(protocol, samples.data(), samples.size(), sink);
    return sink.text();
}

// The log without its memory map (from "; memory map" on).
inline std::string without_map(const std::string& log) {
    const size_t at = log.find("; memory map");
    return at == std::string::npos ? log : log.substr(0, at);
}

// The log without its memory map, the flash part's ("; map, ...") too.
inline std::string without_maps(const std::string& log) {
    std::string out = without_map(log);
    const size_t at = out.find("; map, ");
    return at == std::string::npos ? out : out.substr(0, at);
}

}  // namespace decode_test
