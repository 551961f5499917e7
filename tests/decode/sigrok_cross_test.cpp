// Our decoders beside sigrok's on the same captures: the real recordings and
// the simulated scenes written as binary files. What is compared is what the
// traffic holds (bytes, addresses, operations), not the text. sigrok-cli is
// installed by scripts/install-deps; a machine without it fails these tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "bus_builders.h"
#include "core/settings.h"
#include "platform/sim/scene.h"
#include "sigrok_cli.h"
#include "tests/support/scene_samples.h"
#include "tests/support/temp_dir.h"

namespace decode_test {
namespace {

namespace fs = std::filesystem;

bool sigrok_found() {
    return std::system("command -v sigrok-cli >/dev/null 2>&1") == 0;
}

struct Capture {
    std::string name;
    fs::path file;
    unsigned rate;
};

fs::path captures_dir() {
    return fs::path(LA_SOURCE_DIR) / "tests" / "captures";
}

// A scene recorded at one sample a microsecond, written as a binary capture.
Capture scene_capture(const std::string& scene_text) {
    std::string error;
    const std::vector<uint8_t> samples = test_support::scene_samples(scene_text, 200000, error);
    EXPECT_EQ(error, "");
    // In a folder of this test process's own (ctest runs the tests side by
    // side), removed when it ends.
    static const test_support::ScopedTempDir folder("kalvero-cross");
    const fs::path file = folder / (scene_text + ".bin");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()),
               static_cast<std::streamsize>(samples.size()));
    return {"sim:" + scene_text, file, 1000000};
}

Samples read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Samples(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string binary_input(const Capture& c) {
    return "-I binary:numchannels=4:samplerate=" + std::to_string(c.rate) + " -i " +
           c.file.string();
}

class SigrokCrossCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(sigrok_found()) << "sigrok-cli is not installed: scripts/install-deps installs "
                                       "it (Debian package sigrok-cli)";
    }
};

TEST_F(SigrokCrossCheck, I2cFindsTheSameBytes) {
    for (const Capture& c : {Capture{"24LC02B", captures_dir() / "24c02_fx2_powerup.bin", 1000000},
                             scene_capture("i2c")}) {
        SCOPED_TRACE(c.name);
        const std::string theirs = sigrok(binary_input(c) +
                                          " -P i2c:scl=0:sda=1 -A i2c=address-read:address-write:"
                                          "data-read:data-write");
        std::vector<std::string> expected;
        for (const std::string& m :
             matches(theirs,
                     "i2c-1: (Address read|Address write|Data read|Data write): ([0-9A-F]{2})")) {
            const std::string kind = m.substr(0, m.find(':'));
            unsigned value = std::stoul(m.substr(m.find(':') + 1), nullptr, 16);
            if (kind == "Address read") value = value << 1 | 1;
            if (kind == "Address write") value = value << 1;
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", value);
            expected.push_back(hex);
        }
        const std::vector<std::string> ours =
            matches(decoded(core::PROTOCOL_I2C, read_file(c.file)), "\\[([0-9A-F]{2})H\\]");
        ASSERT_FALSE(expected.empty()) << theirs;
        EXPECT_EQ(ours, expected);
    }
}

TEST_F(SigrokCrossCheck, TwentyFourC02FindsTheSameCells) {
    for (const Capture& c : {Capture{"24LC02B", captures_dir() / "24c02_fx2_powerup.bin", 1000000},
                             scene_capture("i2c")}) {
        SCOPED_TRACE(c.name);
        const std::string theirs =
            sigrok(binary_input(c) + " -P i2c:scl=0:sda=1,eeprom24xx -A eeprom24xx");
        std::vector<std::string> expected =
            matches(theirs, "Data byte ([0-9A-F]{2}): ([0-9A-F]{2})");
        // sigrok's eeprom24xx reports a current-address read with address 00,
        // where the counter is not known yet: those lines stay out.
        std::vector<std::string> ours = matches(decoded(core::PROTOCOL_24C02, read_file(c.file)),
                                                "\n [RW] ([0-9A-F]{2})=([0-9A-F]{2})");
        if (c.name == "24LC02B") expected.erase(expected.begin());
        ASSERT_FALSE(expected.empty()) << theirs;
        EXPECT_EQ(ours, expected);
    }
}

TEST_F(SigrokCrossCheck, NinetyThreeC46FindsTheSameWords) {
    for (const Capture& c :
         {Capture{"93LC46B", captures_dir() / "93c46_ftdi_powerup_second_read.bin", 8000000},
          scene_capture("93c46")}) {
        SCOPED_TRACE(c.name);
        const std::string theirs =
            sigrok(binary_input(c) +
                   " -P microwire:cs=0:sk=1:si=2:so=3,eeprom93xx:addresssize=6:"
                   "wordsize=16 -A eeprom93xx");
        // Each "Read word" or "Write word" with its address and data words
        // (a continued read lists several).
        std::vector<std::string> expected;
        std::string op;
        unsigned address = 0;
        for (const std::string& line : matches(theirs, "eeprom93xx-1: ([^\n]*)")) {
            if (line == "Read word" || line == "Write word")
                op = line == "Read word" ? "READ" : "WRITE";
            if (line.rfind("Address: 0x", 0) == 0)
                address = std::stoul(line.substr(11), nullptr, 16);
            if (line.rfind("Data: 0x", 0) == 0) {
                char text[24];
                std::snprintf(text, sizeof text, "%s %02X=%s", op.c_str(), address & 63,
                              upper(line.substr(8)).c_str());
                expected.push_back(text);
                ++address;
            }
        }
        std::vector<std::string> ours = matches(decoded(core::PROTOCOL_93C46, read_file(c.file)),
                                                "((?:READ|WRITE) [0-9A-F]{2}=[0-9A-F]{4})");
        ASSERT_FALSE(expected.empty()) << theirs;
        EXPECT_EQ(ours, expected);
    }
}

TEST_F(SigrokCrossCheck, Sda2506FindsTheSameReadsAndWrites) {
    for (const Capture& c :
         {Capture{"SDA2506", captures_dir() / "sda2506_radio_start_locked.bin", 1000000},
          scene_capture("sda2506")}) {
        SCOPED_TRACE(c.name);
        const std::string theirs = sigrok(binary_input(c) + " -P sda2506:clk=0:d=1:ce=2");
        std::vector<std::string> expected;
        for (const std::string& m :
             matches(theirs,
                     "sda2506-1: (?:read: ([0-9A-F]{2})\nsda2506-1: read\n(?:sda2506-1: "
                     "[01]\n)*sda2506-1: ([0-9A-F]{2})\n|Write to ([0-9A-F]{2}): "
                     "([0-9A-F]{2})|Erase: ([0-9A-F]{2}))")) {
            // Groups: read address and value, write address and value, erase address.
            std::vector<std::string> g;
            size_t from = 0;
            for (size_t to; (to = m.find(':', from)) != std::string::npos; from = to + 1)
                g.push_back(m.substr(from, to - from));
            g.push_back(m.substr(from));
            if (!g[0].empty()) expected.push_back("READ " + g[0] + "=" + g[1]);
            if (!g[2].empty()) expected.push_back("WRITE " + g[2] + "=" + g[3]);
            if (!g[4].empty()) expected.push_back("ERASE " + g[4]);
        }
        const std::vector<std::string> all =
            matches(decoded(core::PROTOCOL_SDA2506, read_file(c.file)),
                    "((?:READ|WRITE) [0-9A-F]{2}=[0-9A-F]{2}|ERASE [0-9A-F]{2})");
        ASSERT_FALSE(expected.empty()) << theirs;
        // sigrok holds the last byte read back until a later clock edge that
        // may never come: it may have one read fewer at the end.
        ASSERT_GE(all.size(), expected.size());
        ASSERT_LE(all.size(), expected.size() + 1);
        EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + expected.size()), expected);
    }
}

}  // namespace
}  // namespace decode_test
