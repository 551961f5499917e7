// kvtool record --until from libsigrok's demo device in real time, at a rate
// near its top: the decoder runs beside the recording and no sample is lost
// (the pattern whole in a recording kept with --keep), and the first match's
// window is the pattern's samples around the match the decoder finds in the
// same pattern written here.
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/demo_patterns.h"
#include "tool_dir.h"

namespace tools_test {
namespace {

using test_support::demo_lines;
using Pattern = test_support::DemoPattern;

class SigrokUntil : public ToolDir {
  protected:
    Ran record(const std::string& arguments) const {
        return sh("env -u XDG_CONFIG_HOME HOME=" + path("home").string() + " " + KVTOOL_PROGRAM +
                  " record --port sigrok:demo:pattern=incremental --rate 100M " + arguments);
    }
    static Bytes pattern(uint64_t from, uint64_t count) {
        Bytes samples(count);
        for (uint64_t i = 0; i < count; ++i)
            samples[i] = demo_lines(Pattern::incremental, from + i);
        return samples;
    }
};

TEST_F(SigrokUntil, NoSampleIsLostWhileTheDecoderRuns) {
    // I2C on the pattern has no START: nothing matches, and all is kept.
    const Ran r = record("--samples 20M --until start --keep out.bin");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "kvtool: no match of start in the 20000000 samples recorded; they are in out.bin\n");
    const Bytes samples = read_bytes("out.bin");
    ASSERT_EQ(samples.size(), 20000000u);
    EXPECT_TRUE(samples == pattern(0, samples.size()));
}

// --duration at the device's rate: the samples of that time, no match in them.
TEST_F(SigrokUntil, ADurationEndsItAtTheDevicesRate) {
    const Ran r = sh("env -u XDG_CONFIG_HOME HOME=" + path("home").string() + " " + KVTOOL_PROGRAM +
                     " record --port sigrok:demo:pattern=incremental --rate 1M --duration 1 "
                     "--until start --keep out.bin");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "kvtool: no match of start in the 1000000 samples recorded; they are in out.bin\n");
    const Bytes samples = read_bytes("out.bin");
    EXPECT_TRUE(samples == pattern(0, 1000000));
}

TEST_F(SigrokUntil, TheFirstMatchsWindowIsThePatternAroundIt) {
    constexpr uint64_t PRE = 1000, POST = 2000;
    write_bytes("pattern.bin", pattern(0, 100000));
    const Ran csv = kvtool("decode --to csv pattern.bin");
    ASSERT_EQ(csv.status, 0) << csv.err;
    std::istringstream lines(csv.out);
    std::string line;
    uint64_t first = 0, last = 0;
    bool found = false;
    while (!found && std::getline(lines, line)) {
        if (line.find(",nak,") == std::string::npos) continue;
        first = std::stoull(line);
        last = std::stoull(line.substr(line.find(',') + 1));
        found = true;
    }
    ASSERT_TRUE(found);
    const Ran r = record("--samples 10M --until nak --pre " + std::to_string(PRE) + " --post " +
                         std::to_string(POST) + " out.sr");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(kvtool("convert out.sr back.bin").status, 0);
    const uint64_t start = first > PRE ? first - PRE : 0;
    EXPECT_TRUE(read_bytes("back.bin") == pattern(start, last + POST + 1 - start));
    EXPECT_NE(kvtool("info out.sr").out.find("rate: 100 MHz"), std::string::npos);
}

}  // namespace
}  // namespace tools_test
