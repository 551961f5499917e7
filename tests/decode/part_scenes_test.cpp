// The sim scenes of the larger parts, sim:24c256 and sim:93c66, read by our
// decoders with the matching part: the scene's writes and reads, the map cell
// for cell against what the scene wrote; beside sigrok-cli's eeprom24xx and
// eeprom93xx on the same samples; and kvtool's image of a recording of the
// 24C256 scene holding the written bytes at their addresses.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/settings.h"
#include "decode/decoder.h"
#include "decode/protocol_options.h"
#include "decode/protocol_table.h"
#include "sigrok_cli.h"
#include "tests/support/scene_samples.h"
#include "tests/support/temp_dir.h"

namespace decode_test {
namespace {

namespace fs = std::filesystem;

// One loop of each scene at one sample a microsecond: each repeats every 50 ms.
constexpr size_t LOOP_SAMPLES = 50000;

std::vector<uint8_t> scene_loop(const std::string& scene) {
    std::string error;
    std::vector<uint8_t> samples = test_support::scene_samples(scene, LOOP_SAMPLES, error);
    EXPECT_EQ(error, "");
    return samples;
}

// What the scene wrote, cell by cell.
const std::map<unsigned, unsigned> WRITTEN_24C256 = {
    {0x1FF8, 0x10}, {0x1FF9, 0x11}, {0x1FFA, 0x12}, {0x1FFB, 0x13}, {0x1FFC, 0x14}, {0x1FFD, 0x15},
    {0x1FFE, 0x16}, {0x1FFF, 0x17}, {0x1FC0, 0x18}, {0x1FC1, 0x19}, {0x1FC2, 0x1A}, {0x1FC3, 0x1B},
    {0x2000, 0x4B}, {0x2001, 0x56}, {0x2002, 0x52}, {0x2003, 0x5A}, {0x2004, 0xA5}};
// The 93C66's cells at the loop's end: 000 written, then erased.
const std::map<unsigned, unsigned> WRITTEN_93C66 = {
    {0x000, 0xFF}, {0x0FF, 0x5A}, {0x100, 0x3C}, {0x1FF, 0xA5}};

struct Decoded {
    std::string log;
    std::unique_ptr<decode::Decoder> decoder;
    decode::StringSink sink;
};

void decode_with(uint16_t protocol, const decode::ProtocolOptions& options,
                 const std::vector<uint8_t>& samples, Decoded& out) {
    out.decoder = decode::make_decoder(protocol, out.sink, options);
    ASSERT_NE(out.decoder, nullptr);
    out.decoder->feed(samples.data(), samples.size());
    out.decoder->finish();
    out.log = out.sink.text();
}

// Every cell of the map: seen with its value where `cells` names it, unseen elsewhere.
void expect_map(const decode::MemoryMap* map, unsigned size,
                const std::map<unsigned, unsigned>& cells) {
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->cells(), size);
    for (unsigned a = 0; a < size; ++a) {
        const auto it = cells.find(a);
        const int want = it == cells.end() ? -1 : static_cast<int>(it->second);
        const int got = map->seen(a) ? static_cast<int>(map->value(a)) : -1;
        ASSERT_EQ(got, want) << "cell " << a;
    }
}

std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// The scene's samples as a binary capture for sigrok-cli, in a folder of
// this test's own, removed when it ends.
class PartScenes : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(std::system("command -v sigrok-cli >/dev/null 2>&1"), 0)
            << "sigrok-cli is not installed: scripts/install-deps installs it";
    }
    std::string binary_input(const std::vector<uint8_t>& samples, const std::string& name) {
        const fs::path file = folder_ / (name + ".bin");
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(samples.data()),
                   static_cast<std::streamsize>(samples.size()));
        return "-I binary:numchannels=4:samplerate=1000000 -i " + file.string();
    }
    test_support::ScopedTempDir folder_{"kalvero-part-scenes"};
};

// ---- 24C256 ----

// Each transaction of the log with data in it: "write 1FF8: 10 11 ..." or
// "read 1FC2: 1A", the address its first byte's.
std::vector<std::string> operations_24(const std::string& log) {
    std::vector<std::string> ops;
    std::string current;
    std::istringstream in(log);
    static const std::regex data_line("^ ([WR]) ([0-9A-F]{4})=([0-9A-F]{2})");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, data_line)) {
            if (current.empty()) current = (m[1] == "W" ? "write " : "read ") + m[2].str() + ":";
            current += " " + m[3].str();
        } else if (line == "P" && !current.empty()) {
            ops.push_back(current);
            current.clear();
        }
    }
    if (!current.empty()) ops.push_back(current);
    return ops;
}

decode::ProtocolOptions part_24c256() {
    decode::ProtocolOptions options;
    options.eeprom24_part = decode::Eeprom24Part::c256;
    return options;
}

const std::vector<std::string> OPERATIONS_24C256 = {
    "write 1FF8: 10 11 12 13 14 15 16 17 18 19 1A 1B",
    "write 2000: 4B 56 52 5A A5",
    "read 1FC2: 1A",
    "read 1FFC: 14 15 16 17 4B 56 52 5A",
    "read 2004: A5",
};

TEST_F(PartScenes, The24c256SceneGivesItsWritesReadsAndMap) {
    Decoded d;
    decode_with(core::PROTOCOL_24C02, part_24c256(), scene_loop("24c256"), d);
    EXPECT_EQ(operations_24(d.log), OPERATIONS_24C256) << d.log;
    // The page write's last four bytes are in its page's first cells.
    EXPECT_NE(d.log.find(" W 1FC0=18"), std::string::npos) << d.log;
    expect_map(d.decoder->memory(0), 32768, WRITTEN_24C256);
}

TEST_F(PartScenes, The24c256SceneIsSigroksOperations) {
    const std::vector<uint8_t> samples = scene_loop("24c256");
    const std::string out =
        sigrok(binary_input(samples, "24c256") +
               " -P i2c:scl=0:sda=1,eeprom24xx:chip=onsemi_cat24c256 -A eeprom24xx");
    // Its summary of each operation, the address its first byte's; of a
    // current-address read the address of its data byte.
    std::vector<std::string> theirs;
    std::string first_data;
    static const std::regex summary("(write|read) \\(addr=([0-9A-F]{4}), [0-9]+ bytes?\\): (.*)");
    static const std::regex data_byte("^Data byte ([0-9A-F]{4}): ");
    for (const std::string& line : matches(out, "eeprom24xx-1: ([^\n]*)\n")) {
        std::smatch m;
        if (std::regex_search(line, m, data_byte) && first_data.empty()) first_data = m[1];
        if (std::regex_search(line, m, summary)) {
            theirs.push_back(m[1].str() + " " + m[2].str() + ": " + m[3].str());
            first_data.clear();
        } else if (line.rfind("Current address read: ", 0) == 0) {
            theirs.push_back("read " + first_data + ": " + line.substr(22));
            first_data.clear();
        }
    }
    Decoded d;
    decode_with(core::PROTOCOL_24C02, part_24c256(), samples, d);
    EXPECT_EQ(operations_24(d.log), theirs) << out;
    EXPECT_EQ(theirs, OPERATIONS_24C256);
}

// kvtool records the scene and images the whole part: each written byte at
// its address, every other cell the fill. Run without a shell.
TEST_F(PartScenes, KvtoolImagesARecordingOfThe24c256Scene) {
    const std::string kvtool = std::string(LA_BINARY_DIR) + "/tools/kvtool";
    const auto run = [&](const std::vector<std::string>& arguments) {
        const pid_t child = ::fork();
        if (child == 0) {
            if (::chdir(folder_.path().c_str()) != 0) ::_exit(127);
            ::setenv("LA_CLOCK", "virtual", 1);
            std::vector<char*> argv{const_cast<char*>(kvtool.c_str())};
            for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(kvtool.c_str(), argv.data());
            ::_exit(127);
        }
        int status = -1;
        if (child > 0) ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    ASSERT_EQ(run({"record", "--port", "sim:24c256", "--samples", std::to_string(LOOP_SAMPLES),
                   "scene.sr"}),
              0);
    ASSERT_EQ(run({"image", "-p", "24c02", "--part", "24c256", "scene.sr", "image.bin"}), 0);
    std::ifstream in(folder_ / "image.bin", std::ios::binary);
    const std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    ASSERT_EQ(image.size(), 32768u);
    for (unsigned a = 0; a < image.size(); ++a) {
        const auto it = WRITTEN_24C256.find(a);
        ASSERT_EQ(image[a], it == WRITTEN_24C256.end() ? 0xFF : it->second) << "cell " << a;
    }
}

// ---- 93C66, 8-bit organisation ----

struct Operation93 {
    std::string op;  // "WRITE", "READ", "ERASE", "EWEN", "EWDS"
    std::string address = {};
    std::vector<std::string> data = {};
    std::string text() const {
        std::string s = op;
        if (!address.empty()) s += " " + address;
        if (!data.empty()) s += ":";
        for (const std::string& d : data) s += " " + d;
        return s;
    }
};

// The log's commands; the READ lines of a continued read (each address one
// past the last) are one command.
std::vector<Operation93> operations_93(const std::string& log) {
    std::vector<Operation93> ops;
    std::istringstream in(log);
    static const std::regex command(
        "^(EWEN|EWDS|ERASE|WRITE|READ)(?: ([0-9A-F]{3}))?(?:=([0-9A-F]{2}))?$");
    unsigned next_read = 0;
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, command)) continue;
        const unsigned address = m[2].matched ? std::stoul(m[2].str(), nullptr, 16) : 0;
        if (m[1] == "READ" && !ops.empty() && ops.back().op == "READ" && address == next_read) {
            ops.back().data.push_back(m[3]);
        } else {
            ops.push_back({m[1], m[2], {}});
            if (m[3].matched) ops.back().data.push_back(m[3]);
        }
        next_read = (address + 1) % 512;
    }
    return ops;
}

std::vector<std::string> texts(const std::vector<Operation93>& ops) {
    std::vector<std::string> t;
    for (const Operation93& o : ops) t.push_back(o.text());
    return t;
}

decode::ProtocolOptions part_93c66_x8() {
    decode::ProtocolOptions options;
    options.microwire93_part = decode::Microwire93Part::c66;
    options.microwire93_org = 8;
    return options;
}

TEST_F(PartScenes, The93c66SceneGivesItsCommandsAndMap) {
    Decoded d;
    decode_with(core::PROTOCOL_93C46, part_93c66_x8(), scene_loop("93c66"), d);
    EXPECT_EQ(texts(operations_93(d.log)),
              (std::vector<std::string>{"EWEN", "WRITE 000: 12", "WRITE 0FF: 5A", "WRITE 100: 3C",
                                        "WRITE 1FF: A5", "READ 1FF: A5 12", "READ 0FF: 5A 3C",
                                        "ERASE 000", "READ 000: FF", "EWDS"}))
        << d.log;
    expect_map(d.decoder->memory(0), 512, WRITTEN_93C66);
}

TEST_F(PartScenes, The93c66SceneIsSigroksCommands) {
    const std::vector<uint8_t> samples = scene_loop("93c66");
    const std::string out =
        sigrok(binary_input(samples, "93c66") +
               " -P microwire:cs=0:sk=1:si=2:so=3,eeprom93xx:addresssize=9:wordsize=8"
               " -A eeprom93xx");
    std::vector<Operation93> theirs;
    static const std::map<std::string, std::string> names = {{"Write enable", "EWEN"},
                                                             {"Write disable", "EWDS"},
                                                             {"Erase word", "ERASE"},
                                                             {"Write word", "WRITE"},
                                                             {"Read word", "READ"}};
    for (const std::string& line : matches(out, "eeprom93xx-1: ([^\n]*)\n")) {
        if (const auto it = names.find(line); it != names.end()) theirs.push_back({it->second});
        if (theirs.empty()) continue;
        if (line.rfind("Address: 0x", 0) == 0)
            theirs.back().address = hex(std::stoul(line.substr(11), nullptr, 16), 3);
        if (line.rfind("Data: 0x", 0) == 0)
            theirs.back().data.push_back(hex(std::stoul(line.substr(8), nullptr, 16), 2));
    }
    Decoded d;
    decode_with(core::PROTOCOL_93C46, part_93c66_x8(), samples, d);
    std::vector<Operation93> ours = operations_93(d.log);
    // eeprom93xx stops at its binary output of an address above FF (a
    // Python error on the line), so of those commands it names the
    // operation and the address but no data: compared without it.
    ASSERT_EQ(theirs.size(), ours.size()) << out;
    size_t without_data = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        if (theirs[i].data.empty() && !ours[i].data.empty() && ours[i].address > "0FF") {
            ours[i].data.clear();
            ++without_data;
        }
    }
    EXPECT_EQ(texts(ours), texts(theirs)) << out;
    // Three of them: the writes of 100 and 1FF, the read of 1FF.
    EXPECT_EQ(without_data, 3u);
}

}  // namespace
}  // namespace decode_test
