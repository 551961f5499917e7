// The decoders over real recordings of real memory chips (tests/captures,
// beside the source tree) and over the simulated scenes of each part: the
// operations, addresses and bytes the traffic holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bus_builders.h"
#include "core/settings.h"
#include "decode/eeprom_24c02.h"
#include "decode/microwire_93c46.h"
#include "decode/sda2506.h"
#include "platform/sim/scene.h"
#include "tests/support/scene_samples.h"

namespace decode_test {
namespace {

namespace fs = std::filesystem;

fs::path captures_dir() {
    return fs::path(LA_SOURCE_DIR) / "tests" / "captures";
}

Samples read_capture(const std::string& name) {
    const fs::path path = captures_dir() / name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "missing recording " << path;
    return Samples(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A scene sampled as a recording at time/div 0 takes it: one sample a microsecond.
Samples record_scene(const std::string& scene_text, size_t count) {
    std::string error;
    Samples s = test_support::scene_samples(scene_text, count, error);
    EXPECT_EQ(error, "");
    return s;
}

bool has_line(const std::string& log, const std::string& line) {
    return ("\n" + log).find("\n" + line + "\n") != std::string::npos;
}

TEST(RealRecordings, A24lc02bReadAtPowerUp) {
    const std::string log = decoded(core::PROTOCOL_24C02, read_capture("24c02_fx2_powerup.bin"));
    // The one-byte current-address read, NACKed; then a dummy write of
    // address 00 and a sequential read from it after a repeated START.
    EXPECT_NE(log.find("S  A1 read c0\n R --=00 end\nSr A0 write c0\n addr 00\nSr A1 read c0\n"
                       " R 00=C0\n R 01=B4\n R 02=04\n R 03=22\n R 04=60\n R 05=00\n R 06=00\n"
                       " R 07=00 end\nP\n"),
              std::string::npos)
        << log;
    EXPECT_TRUE(has_line(log, "00: C0 B4 04 22 60 00 00 00")) << log;
}

TEST(RealRecordings, A93lc46bReadAfterPowerUp) {
    const std::string log =
        decoded(core::PROTOCOL_93C46, read_capture("93c46_ftdi_powerup_second_read.bin"));
    // DO taken at SK falling: word 00 is 8888 (taken at the rise it would be 4444).
    EXPECT_TRUE(has_line(log, "READ 00=8888")) << log;
    EXPECT_TRUE(has_line(log, "READ 01=1234")) << log;
    // The lone one-bit packets after every READ, and nothing else in between.
    size_t reads = 0, lone = 0, start = 0;
    for (size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = log.substr(start, end - start);
        reads += line.rfind("READ ", 0) == 0;
        lone += line == "short 1 bit";
    }
    EXPECT_GT(reads, 10u);
    EXPECT_GE(lone + 1, reads);
    EXPECT_EQ(log.find("cut"), std::string::npos) << log;
}

TEST(RealRecordings, AnSda2506InACarRadio) {
    const std::string log =
        decoded(core::PROTOCOL_SDA2506, read_capture("sda2506_radio_start_locked.bin"));
    EXPECT_TRUE(has_line(log, "READ 65=37")) << log;  // 65h always holds 37h
    EXPECT_TRUE(has_line(log, "READ 66=56")) << log;
    // The code, in BCD.
    EXPECT_TRUE(has_line(log, "READ 67=13")) << log;
    EXPECT_TRUE(has_line(log, "READ 68=81")) << log;
    // The one-sample pulse the recording begins with upsets nothing.
    EXPECT_EQ(log.find("cut"), std::string::npos) << log;
}

struct SceneCase {
    const char* scene;
    uint16_t protocol;
    std::vector<std::string> lines;  // in this order
};

class SceneLogs : public ::testing::TestWithParam<SceneCase> {};

TEST_P(SceneLogs, ShowWhatTheControllerAndTheMemoryDid) {
    const SceneCase& c = GetParam();
    const std::string log = decoded(c.protocol, record_scene(c.scene, 60000));
    size_t at = 0;
    for (const std::string& line : c.lines) {
        const size_t found = ("\n" + log).find("\n" + line + "\n", at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << log;
        at = found + line.size();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, SceneLogs,
    ::testing::Values(
        SceneCase{"i2c",
                  core::PROTOCOL_24C02,
                  {"S  A0 write c0", " addr 10", " W 10=55", "P", "S  A0 write c0 NACK", " W 24=A5",
                   "Sr A1 read c0", " R 10=55 end", " R 24=A5 end", " R 1F=FF", " R 21=56 end"}},
        SceneCase{"93c46",
                  core::PROTOCOL_93C46,
                  {"EWEN", "WRITE 05=1234", " ready", "WRITE 06=ABCD", " ready", "EWDS",
                   "READ 05=1234", "READ 06=ABCD", "WRITE 07=5555 disabled!", "READ 07=FFFF"}},
        SceneCase{"sda2506",
                  core::PROTOCOL_SDA2506,
                  {"READ 65=37", "READ 66=00", "READ 67=12", "READ 68=34", "ERASE 66",
                   "WRITE 66=01", "READ 66=01", "ERASE 66", "WRITE 66=00"}},
        SceneCase{"cxk101x",
                  core::PROTOCOL_CXK101X,
                  {"EN 24 bits", " A5 3C 01", "EN 12 bits", " 5A", " rest 0111", "EN 24 bits",
                   " 12 34 56"}}),
    [](const ::testing::TestParamInfo<SceneCase>& info) { return std::string(info.param.scene); });

// A decoder fed in chunks of any length writes the same log as fed whole.
TEST(DecoderChunks, AnyChunkingGivesTheSameLog) {
    for (uint16_t protocol = 1; protocol <= decode::protocols().size(); ++protocol) {
        const char* scenes[] = {"i2c",  "i2c", "93c46", "sda2506", "cxk101x",
                                "uart", "spi", "1wire", "25flash", "ir"};
        ASSERT_LE(decode::protocols().size(), std::size(scenes));
        const Samples s = record_scene(scenes[protocol - 1], 120000);
        const std::string whole = decoded(protocol, s);
        for (size_t chunk : {size_t{1}, size_t{7}, size_t{4093}}) {
            decode::StringSink sink;
            auto decoder = decode::make_decoder(protocol, sink);
            for (size_t i = 0; i < s.size(); i += chunk)
                decoder->feed(s.data() + i, std::min(chunk, s.size() - i));
            decoder->finish();
            EXPECT_EQ(sink.text(), whole) << "protocol " << protocol << ", chunks of " << chunk;
        }
    }
}

TEST(DecoderChunks, AConstantTailAddsNothingAndNothingFedGivesTheHeader) {
    Samples s = record_scene("i2c", 60000);
    const std::string log = decoded(core::PROTOCOL_I2C, s);
    s.insert(s.end(), 100000, s.back());
    EXPECT_EQ(decoded(core::PROTOCOL_I2C, s), log);
    EXPECT_EQ(decoded(core::PROTOCOL_I2C, {}), ";I2C decoder\n");
    decode::StringSink nothing;
    EXPECT_FALSE(decode::decode_samples(0, s.data(), s.size(), nothing));
    EXPECT_EQ(nothing.text(), "");
}

}  // namespace
}  // namespace decode_test
