// Dense 24C02 traffic where the test knows every data byte: our log beside
// the bytes the bus carried, and sigrok's eeprom24xx beside both.
//
// A data byte is one the memory array gave or took: a byte read after the
// chip acknowledged a read select (whether the master then acknowledged it
// or not), or a byte written after the word address that the chip
// acknowledged. Selects, word addresses and another device's bytes are none.
//
// On such traffic sigrok's eeprom24xx shows fewer bytes than the bus
// carried, by the way its state machine reads a transaction rather than by
// its framing (its i2c layer sees every byte): after the first byte of a
// current-address read (no word address before it in the transaction) that
// the master acknowledged, it waits for a repeated START, under a name its
// i2c decoder never gives one, and the second byte resets it; the whole
// sequential read goes unshown, and its counter stays where it was. A read
// whose address a write of its own set (STOP, then START) is one of those.
// It also takes any device's traffic for an EEPROM's: after a write select
// of 90h the first byte is its "word address", the rest "data". The tests
// name both differences and check that they are all there is.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bus_builders.h"
#include "core/settings.h"
#include "sigrok_cli.h"
#include "tests/support/temp_dir.h"

namespace decode_test {
namespace {

namespace fs = std::filesystem;

// I2C as dense as a decoder can follow, as bench/'s busy captures are: a bit
// is SCL low for 2 samples (SDA changes in the second) and high for 2.
struct DenseI2c {
    static constexpr uint8_t SCL = 0x01, SDA = 0x02;
    Samples samples = Samples(8, SCL | SDA);
    bool in_transfer = false;  // a START not yet followed by a STOP

    void hold(uint8_t level, size_t count) { samples.insert(samples.end(), count, level); }
    uint8_t sda() const { return samples.back() & SDA; }
    void bit(bool high) {
        const uint8_t level = high ? SDA : 0;
        hold(sda(), 1);
        hold(level, 1);
        hold(SCL | level, 2);
    }
    // `ack`: the ninth bit low.
    void byte(uint8_t value, bool ack) {
        for (int b = 7; b >= 0; --b) bit((value >> b) & 1);
        bit(!ack);
    }
    void start() {  // from idle, or a repeated START after a byte
        if (in_transfer) {
            hold(sda(), 1);
            hold(SDA, 1);
            hold(SCL | SDA, 2);
        }
        hold(SCL, 2);
        in_transfer = true;
    }
    void stop() {
        hold(sda(), 1);
        hold(0, 1);
        hold(SCL, 2);
        hold(SCL | SDA, 4);
        in_transfer = false;
    }
};

// What the bus carried: every data byte in order as our log writes it
// ("R 12=44", "W 10=55"), and the values sigrok's eeprom24xx shows.
struct Traffic {
    DenseI2c bus;
    std::vector<std::string> cells;
    std::vector<unsigned> sigrok_values;
};

std::string cell(char op, unsigned address, unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%c %02X=%02X", op, address & 0xFF, value & 0xFF);
    return text;
}

// The kinds of transaction a master sends a 24C02 at A0h.
enum class Kind {
    random_read,   // S A0 addr Sr A1 data... P
    current_read,  // S A1 data... P
    split_read,    // S A0 addr P S A1 data... P
    polled_read,   // S A0 NACK (busy) Sr A0 addr Sr A1 data... P
    page_write,    // S A0 addr data... P
    busy_poll,     // S A0 NACK P
    other_device,  // S 90 data... P
    absent_chip,   // S A6 NACK P: no chip at A2..A0 = 3
};

// The 24C02 on the bus and the master's traffic to it.
class Chip {
  public:
    explicit Chip(Traffic& t) : t_(t) {
        for (unsigned i = 0; i < 256; ++i) cells_[i] = static_cast<uint8_t>(i * 7 + 3);
    }

    // `bytes`: the data bytes (reads or writes; for another device all its bytes).
    void transaction(Kind kind, unsigned address, const std::vector<uint8_t>& bytes) {
        DenseI2c& bus = t_.bus;
        bus.start();
        switch (kind) {
            case Kind::random_read:
            case Kind::polled_read:
                if (kind == Kind::polled_read) {
                    bus.byte(0xA0, false);
                    bus.start();
                }
                bus.byte(0xA0, true);
                bus.byte(static_cast<uint8_t>(address), true);
                counter_ = address;
                bus.start();
                read(bytes.size(), false);
                break;
            case Kind::current_read:
                read(bytes.size(), true);
                break;
            case Kind::split_read:
                bus.byte(0xA0, true);
                bus.byte(static_cast<uint8_t>(address), true);
                counter_ = address;
                bus.stop();
                bus.start();
                read(bytes.size(), true);
                break;
            case Kind::page_write:
                bus.byte(0xA0, true);
                bus.byte(static_cast<uint8_t>(address), true);
                counter_ = address;
                for (uint8_t v : bytes) {
                    bus.byte(v, true);
                    t_.cells.push_back(cell('W', counter_, v));
                    t_.sigrok_values.push_back(v);
                    cells_[counter_] = v;
                    counter_ = (counter_ & ~7u) | ((counter_ + 1) & 7u);  // the 8-byte page
                }
                break;
            case Kind::busy_poll:
                bus.byte(0xA0, false);
                break;
            case Kind::other_device:
                bus.byte(0x90, true);
                for (size_t i = 0; i < bytes.size(); ++i) {
                    bus.byte(bytes[i], true);
                    // sigrok: the first is the "word address", the rest "data".
                    if (i > 0) t_.sigrok_values.push_back(bytes[i]);
                }
                break;
            case Kind::absent_chip:
                bus.byte(0xA6, false);
                break;
        }
        bus.stop();
    }

  private:
    // A read select and `count` bytes from the counter, the last not
    // acknowledged; `current`: no word address in this transaction, so
    // sigrok shows it only when it is one byte long.
    void read(size_t count, bool current) {
        t_.bus.byte(0xA1, true);
        for (size_t i = 0; i < count; ++i) {
            const uint8_t v = cells_[counter_];
            t_.bus.byte(v, i + 1 < count);
            t_.cells.push_back(cell('R', counter_, v));
            if (!current || count == 1) t_.sigrok_values.push_back(v);
            counter_ = (counter_ + 1) & 0xFF;
        }
    }

    Traffic& t_;
    uint8_t cells_[256];
    unsigned counter_ = 0;
};

// Every transaction kind that shows the difference, and those that do not.
Traffic each_kind() {
    Traffic t;
    Chip chip(t);
    chip.transaction(Kind::page_write, 0x10, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
    chip.transaction(Kind::busy_poll, 0, {});
    chip.transaction(Kind::polled_read, 0x12, {0, 0});      // R 12=33 R 13=44
    chip.transaction(Kind::current_read, 0, {0, 0});        // R 14=55 R 15=66: sigrok none
    chip.transaction(Kind::split_read, 0x11, {0, 0});       // R 11=22 R 12=33: sigrok none
    chip.transaction(Kind::current_read, 0, {0});           // R 13=44: one byte, sigrok's too
    chip.transaction(Kind::other_device, 0, {0x01, 0x02});  // sigrok: "Data byte 01: 02"
    chip.transaction(Kind::absent_chip, 0, {});
    chip.transaction(Kind::random_read, 0x10, {0});  // R 10=11
    return t;
}

// Busy random traffic of every kind, lengths and addresses from a fixed seed.
Traffic random_traffic(unsigned transactions) {
    Traffic t;
    Chip chip(t);
    std::mt19937 random(24);  // its sequence is the same on every library
    for (unsigned i = 0; i < transactions; ++i) {
        const Kind kind = static_cast<Kind>(random() % 8);
        const unsigned address = random() % 256;
        std::vector<uint8_t> bytes(1 + random() % 8);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
        chip.transaction(kind, address, bytes);
    }
    return t;
}

std::vector<std::string> our_cells(const Samples& samples) {
    return matches(decoded(core::PROTOCOL_24C02, samples), "\n [RW] ([0-9A-F]{2}=[0-9A-F]{2})");
}

std::vector<std::string> without_op(const std::vector<std::string>& cells) {
    std::vector<std::string> out;
    for (const std::string& c : cells) out.push_back(c.substr(2));
    return out;
}

TEST(Eeprom24c02Dense, LogsEveryDataByteTheBusCarried) {
    const Traffic kinds = each_kind();
    const std::vector<std::string> expected = {
        "W 10=11", "W 11=22", "W 12=33", "W 13=44", "W 14=55", "W 15=66", "R 12=33",
        "R 13=44", "R 14=55", "R 15=66", "R 11=22", "R 12=33", "R 13=44", "R 10=11"};
    ASSERT_EQ(kinds.cells, expected);
    EXPECT_EQ(our_cells(kinds.bus.samples), without_op(expected));
    const std::string log = decoded(core::PROTOCOL_24C02, kinds.bus.samples);
    EXPECT_NE(log.find("S  A1 read c0\n R 14=55\n R 15=66 end\nP\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" addr 11\nP\nS  A1 read c0\n R 11=22\n R 12=33 end\nP\n"),
              std::string::npos)
        << log;

    const Traffic busy = random_traffic(600);
    ASSERT_GT(busy.cells.size(), 1000u);
    EXPECT_EQ(our_cells(busy.bus.samples), without_op(busy.cells));
}

class SigrokEeprom24xx : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(std::system("command -v sigrok-cli >/dev/null 2>&1"), 0)
            << "sigrok-cli is not installed: scripts/install-deps installs it";
    }

    // The values of sigrok's "Data byte" annotations over `samples`.
    std::vector<unsigned> sigrok_values(const Samples& samples) {
        const fs::path file = folder_.path() / "traffic.bin";
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(samples.data()),
                   static_cast<std::streamsize>(samples.size()));
        const std::string out =
            sigrok("-I binary:numchannels=4:samplerate=1000000 -i " + file.string() +
                   " -P i2c:scl=0:sda=1,eeprom24xx -A eeprom24xx=data-byte");
        std::vector<unsigned> values;
        // Its counter does not wrap at 256: "Data byte 100: 5A".
        for (const std::string& v : matches(out, "Data byte [0-9A-F]+: ([0-9A-F]{2})"))
            values.push_back(std::stoul(v, nullptr, 16));
        EXPECT_FALSE(values.empty()) << out;
        return values;
    }

    test_support::ScopedTempDir folder_{"kalvero-24c02-dense"};
};

// The bytes sigrok shows are exactly the bus's less the sequential
// current-address reads, plus the other device's: no other difference.
TEST_F(SigrokEeprom24xx, LeavesOutSequentialCurrentAddressReads) {
    const Traffic kinds = each_kind();
    EXPECT_EQ(kinds.cells.size(), 14u);
    EXPECT_EQ(
        sigrok_values(kinds.bus.samples),
        (std::vector<unsigned>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x33, 0x44, 0x44, 0x02, 0x11}));

    const Traffic busy = random_traffic(600);
    EXPECT_LT(busy.sigrok_values.size(), busy.cells.size());
    EXPECT_EQ(sigrok_values(busy.bus.samples), busy.sigrok_values);
}

}  // namespace
}  // namespace decode_test
