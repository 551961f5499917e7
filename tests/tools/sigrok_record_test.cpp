// kvtool record from a logic analyser that libsigrok drives, on its demo
// device (a real device of the library, on every machine): the patterns it
// generates, checked sample by sample against their rule at several rates;
// the rate the files carry, as sigrok-cli reads it; the trigger modes on a
// pattern whose edges are known; and each way such a device can fail, one
// line naming the device, with what came before kept.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/demo_patterns.h"
#include "tool_dir.h"

namespace tools_test {
namespace {

using test_support::demo_lines;
using test_support::demo_pattern_name;
using Pattern = test_support::DemoPattern;

std::string pattern_name(Pattern pattern) {
    return std::string(demo_pattern_name(pattern));
}

::testing::AssertionResult is_pattern(const Bytes& samples, Pattern pattern, uint64_t from = 0) {
    for (size_t i = 0; i < samples.size(); ++i) {
        const uint8_t want = demo_lines(pattern, from + i);
        if (samples[i] != want)
            return ::testing::AssertionFailure() << "sample " << i << " is " << int(samples[i])
                                                 << ", the pattern has " << int(want);
    }
    return ::testing::AssertionSuccess();
}

class SigrokRecord : public ToolDir {
  protected:
    Ran record(const std::string& arguments) const {
        return sh("env -u XDG_CONFIG_HOME HOME=" + path("home").string() + " " + KVTOOL_PROGRAM +
                  " record " + arguments);
    }
};

TEST_F(SigrokRecord, EachPatternAtSeveralRatesIsTheRuleSampleBySample) {
    for (const Pattern pattern : {Pattern::incremental, Pattern::walking_one, Pattern::graycode}) {
        for (const char* rate : {"20k", "1M", "25000000"}) {
            SCOPED_TRACE(std::string(pattern_name(pattern)) + " at " + rate);
            const Ran r =
                record("--port sigrok:demo:pattern=" + std::string(pattern_name(pattern)) +
                       " --rate " + rate + " out.bin");
            ASSERT_EQ(r.status, 0) << r.err;
            const Bytes samples = read_bytes("out.bin");
            ASSERT_EQ(samples.size(), 60000u);
            EXPECT_TRUE(is_pattern(samples, pattern));
        }
    }
}

TEST_F(SigrokRecord, TenMillionSamplesAreThePattern) {
    const Ran r =
        record("--port sigrok:demo:pattern=incremental --rate 100M --samples 10000000 out.bin");
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes samples = read_bytes("out.bin");
    ASSERT_EQ(samples.size(), 10000000u);
    EXPECT_TRUE(is_pattern(samples, Pattern::incremental));
}

// The peak of a program's memory, from time(1), in kB.
long peak_kb(const Ran& r) {
    const size_t at = r.err.find("peak ");
    return at == std::string::npos ? -1L : std::stol(r.err.substr(at + 5));
}

// Beyond the analyser's buffer each format is written whole, in constant
// memory, at the device's rate (2 MHz: not the 1 MHz a writer falls back
// on): read back, every sample is the pattern, and sigrok-cli reads the
// session the same.
TEST_F(SigrokRecord, AMillionSamplesInEachFormatAreThePatternAtTheDevicesRate) {
    for (const char* name : {"out.vcd", "out.sr", "out.csv"}) {
        SCOPED_TRACE(name);
        Ran r = record("--port sigrok:demo:pattern=graycode --rate 2M --samples 1000000 " +
                       std::string(name));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        r = kvtool("convert " + std::string(name) + " back.bin");
        ASSERT_EQ(r.status, 0) << r.err;
        const Bytes samples = read_bytes("back.bin");
        ASSERT_EQ(samples.size(), 1000000u);
        EXPECT_TRUE(is_pattern(samples, Pattern::graycode));
        if (std::string(name) != "out.csv") {
            EXPECT_NE(kvtool("info " + std::string(name)).out.find("rate: 2 MHz"),
                      std::string::npos);
        }
    }
    const Ran peer = sh("sigrok-cli -i " + path("out.sr").string() + " -O binary -o " +
                        path("peer.bin").string());
    ASSERT_EQ(peer.status, 0) << peer.err;
    EXPECT_EQ(read_bytes("peer.bin"), read_bytes("back.bin"));
    EXPECT_NE(
        sh("sigrok-cli -i " + path("out.sr").string() + " --show").out.find("Samplerate: 2000000"),
        std::string::npos);
    // Three times the samples in about the same memory. Both fill the
    // device's ring (16 Mi samples, touched as it fills) more than once.
    const std::string timed = "/usr/bin/time -f 'peak %M kB' ";
    const Ran small = sh(timed + "env HOME=" + path("home").string() + " " + KVTOOL_PROGRAM +
                         " record --port sigrok:demo --rate 100M --samples 20000000 small.sr");
    const Ran large = sh(timed + "env HOME=" + path("home").string() + " " + KVTOOL_PROGRAM +
                         " record --port sigrok:demo --rate 100M --samples 60000000 large.sr");
    ASSERT_EQ(large.status, 0) << large.err;
    ASSERT_GT(peak_kb(small), 0) << small.err;
    EXPECT_LT(peak_kb(large) - peak_kb(small), 2 * 1024) << small.err << large.err;
    EXPECT_NE(kvtool("info large.sr").out.find("samples: 60000000"), std::string::npos);
}

// A writer that falls behind does not stop a recording from a device with a
// clock of its own: its samples wait in the device's ring meanwhile, so the
// sampling waits too (a port's recording stops there, record_test.cpp).
TEST_F(SigrokRecord, ADiskBehindOnlyDelaysTheRecording) {
    const Ran r =
        sh("{ env -u XDG_CONFIG_HOME HOME=" + path("home").string() + " " + KVTOOL_PROGRAM +
           " record --port sigrok:demo:pattern=incremental --rate 100M --samples 3000000 "
           "-; echo $? > status; } | { sleep 1; cat > out.bin; }");
    EXPECT_EQ(read_text(path("status")), "0\n") << r.err;
    EXPECT_EQ(r.err, "");
    const Bytes samples = read_bytes("out.bin");
    EXPECT_EQ(samples.size(), 3000000u);
    EXPECT_TRUE(is_pattern(samples, Pattern::incremental));
}

// channels= picks the device's channels for A-D, in that order.
TEST_F(SigrokRecord, PickedChannelsBecomeAToD) {
    const Ran r = record("--port sigrok:demo:pattern=incremental:channels=D2,D3,D0,D1 out.bin");
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes samples = read_bytes("out.bin");
    ASSERT_EQ(samples.size(), 60000u);
    for (size_t i = 0; i < samples.size(); ++i) {
        const unsigned d = i & 0x0F;
        const unsigned want = (d >> 2 & 1) | (d >> 3 & 1) << 1 | (d & 1) << 2 | (d >> 1 & 1) << 3;
        ASSERT_EQ(samples[i], want) << "sample " << i;
    }
}

// The .sr carries the rate asked for, as the peer reads it; the VCD in its header.
TEST_F(SigrokRecord, TheFilesCarryTheDevicesRate) {
    for (const char* rate : {"3000000", "125000"}) {
        SCOPED_TRACE(rate);
        Ran r = record("--port sigrok:demo:pattern=incremental --rate " + std::string(rate) +
                       " out.sr");
        ASSERT_EQ(r.status, 0) << r.err;
        r = sh("sigrok-cli -i " + path("out.sr").string() + " --show");
        EXPECT_NE(r.out.find("Samplerate: " + std::string(rate)), std::string::npos) << r.out;
        r = record("--port sigrok:demo:pattern=incremental --rate " + std::string(rate) +
                   " --samples 32 out.vcd");
        ASSERT_EQ(r.status, 0) << r.err;
        // The VCD says its rate.
        const std::string vcd = read_text(path("out.vcd"));
        EXPECT_NE(vcd.find("samplerate " + std::string(rate)), std::string::npos) << vcd;
    }
}

// The trigger rule over a stream of samples, one read each: a pass reads s0
// and the reference, then reads until the trigger bits differ; sample 0 is
// the last pass's s0, sample 1 the read after the change. With an edge, one
// pass more when the skip-th change from the first read's level goes the
// other way.
std::vector<uint8_t> expected_trigger(Pattern pattern, unsigned skip, uint8_t mask,
                                      int edge /* 0 either, 1 rising, -1 falling */,
                                      size_t samples) {
    uint64_t n = 0;
    uint8_t s0 = demo_lines(pattern, n++);
    if (edge != 0 && skip != 0) {
        const bool high = (s0 & mask) != 0, odd = (skip & 1) != 0;
        if ((high != odd) != (edge > 0)) ++skip;
    }
    for (unsigned pass = 0; pass < skip; ++pass) {
        s0 = demo_lines(pattern, n++);
        const uint8_t reference = demo_lines(pattern, n++) & mask;
        while ((demo_lines(pattern, n++) & mask) == reference) {
        }
    }
    std::vector<uint8_t> out{s0};
    while (out.size() < samples) out.push_back(demo_lines(pattern, n++));
    return out;
}

TEST_F(SigrokRecord, EachTriggerModeStartsWhereTheRuleSays) {
    struct Case {
        const char* options;
        Pattern pattern;
        unsigned skip;
        uint8_t mask;
        int edge;
    };
    const Case cases[] = {
        {"--trigger auto", Pattern::incremental, 0, 0x0F, 0},
        {"--trigger all --skip 3", Pattern::walking_one, 3, 0x0F, 0},
        {"--trigger sync --sync C --skip 1", Pattern::incremental, 1, 0x04, 0},
        {"--trigger sync --sync D --skip 2", Pattern::graycode, 2, 0x08, 0},
        {"--trigger sync --sync D --skip 1 --edge rising", Pattern::incremental, 1, 0x08, 1},
        {"--trigger sync --sync D --skip 1 --edge falling", Pattern::incremental, 1, 0x08, -1},
        {"--trigger sync --sync B --skip 0", Pattern::walking_one, 0, 0x02, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const Ran r = record("--port sigrok:demo:pattern=" + std::string(pattern_name(c.pattern)) +
                             " --rate 1M --samples 1000 " + c.options + " out.bin");
        ASSERT_EQ(r.status, 0) << r.err;
        const Bytes samples = read_bytes("out.bin");
        const std::vector<uint8_t> want = expected_trigger(c.pattern, c.skip, c.mask, c.edge, 1000);
        ASSERT_EQ(samples.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i)
            ASSERT_EQ(int(samples[i]), int(want[i])) << "sample " << i;
    }
}

// Delta recording keeps each state the stream changes to: walking-one's
// four silent steps (D4-D7 and none) are one state. Its first read is the
// one before the loop, as on a port: sample 0 is the stream's second.
TEST_F(SigrokRecord, DeltaRecordingKeepsTheChanges) {
    const Ran r =
        record("--port sigrok:demo:pattern=walking-one --rate 1M --samples 50 --delta out.bin");
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes samples = read_bytes("out.bin");
    ASSERT_EQ(samples.size(), 50u);
    for (size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ(samples[i], (i % 5 == 4) ? 0 : 1u << (i % 5)) << "sample " << i;
}

TEST_F(SigrokRecord, EachFaultIsOneLineNamingTheDevice) {
    struct Case {
        const char* options;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"--port sigrok:nosuchdriver", 1,
         "kvtool: sigrok:nosuchdriver: libsigrok has no driver nosuchdriver"},
        {"--port sigrok:fx2lafw", 1, "kvtool: sigrok:fx2lafw: no such device is plugged in"},
        {"--port sigrok:demo:frobnicate=3", 1,
         "kvtool: sigrok:demo:frobnicate=3: frobnicate: libsigrok knows no such setting"},
        {"--port sigrok:demo:conn=1.2", 1, ""},
        {"--port sigrok:demo:pattern=nosuch", 1,
         "kvtool: sigrok:demo:pattern=nosuch: pattern=nosuch"},
        {"--port sigrok:demo:channels=D9", 1, "channels=: the device has no logic channel D9"},
        {"--port sigrok:demo --rate 2G", 1,
         "kvtool: sigrok:demo: the device cannot sample at 2 GHz (nearest: 1 GHz)"},
        {"--port sim:const:5 --rate 1M", 2, "--rate is for a sigrok: device"},
        {"--port sigrok:demo --rate fast", 2, "--rate needs a rate in hertz"},
        {"--port sigrok:demo:samplerate=1m", 1, "samplerate: the rate follows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const Ran r = record(std::string(c.options) + " out.bin");
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        if (c.status == 1) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
        EXPECT_FALSE(fs::exists(path("out.bin")));
    }
}

// A device that stops sending before the recording is whole: the samples it
// sent are kept, all of them, and the line says how many.
TEST_F(SigrokRecord, ADeviceThatStopsStreamingKeepsWhatItSent) {
    for (const char* out : {"out.bin", "out.sr"}) {
        SCOPED_TRACE(out);
        const Ran r = record(
            "--port sigrok:demo:pattern=incremental:limit_samples=1234 --rate 1M --samples 5000 " +
            std::string(out));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("kvtool: sigrok:demo:pattern=incremental:limit_samples=1234: the "
                             "device stopped sending after 1234 samples; the 1234 samples before "
                             "it are in"),
                  std::string::npos)
            << r.err;
    }
    const Bytes samples = read_bytes("out.bin");
    ASSERT_EQ(samples.size(), 1234u);
    EXPECT_TRUE(is_pattern(samples, Pattern::incremental));
}

// Ctrl+C, or what a session's end or kill(1) sends, on a slow device: what
// came is kept in a whole file of its format, at the device's rate, every
// sample of it the pattern.
TEST_F(SigrokRecord, CtrlCKeepsWhatCame) {
    struct Case {
        const char* signal;
        const char* out;
    };
    const Case cases[] = {
        {"INT", "out.bin"}, {"INT", "out.vcd"}, {"TERM", "out.sr"}, {"HUP", "out.csv"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.signal) + " " + c.out);
        Ran r = sh(std::string(KVTOOL_PROGRAM) +
                   " record --port sigrok:demo:pattern=graycode --rate 100k --samples 100000000 " +
                   c.out + " & pid=$!; sleep 1; kill -" + c.signal + " $pid; wait $pid");
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string said = "kvtool: stopped after ";
        ASSERT_EQ(r.err.rfind(said, 0), 0u) << r.err;
        const unsigned long stopped = std::stoul(r.err.substr(said.size()));
        r = kvtool("convert " + std::string(c.out) + " back.bin");
        ASSERT_EQ(r.status, 0) << r.err;
        const Bytes samples = read_bytes(std::string(c.out) == "out.bin" ? "out.bin" : "back.bin");
        EXPECT_EQ(samples.size(), stopped);
        EXPECT_GT(samples.size(), 10000u);
        EXPECT_LT(samples.size(), 1000000u);
        EXPECT_TRUE(is_pattern(samples, Pattern::graycode));
        if (std::string(c.out) == "out.vcd" || std::string(c.out) == "out.sr") {
            EXPECT_NE(kvtool(std::string("info ") + c.out).out.find("rate: 100 kHz"),
                      std::string::npos);
        }
        // No hidden file is left in the folder: neither OUT's new one nor the
        // samples that waited for it.
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const std::string file = entry.path().filename().string();
            EXPECT_TRUE(file[0] != '.' || file == ".out" || file == ".err") << file;
        }
    }
}

// No file holds more than 2^63 - 1 bytes, a byte a sample: a larger count is
// refused in one line naming the limit, before any device is opened, where
// 2^64 - 1 once wrapped the device's length to 4095 samples and the
// recording ended there as a device that stopped sending. The largest count
// is taken, and runs until Ctrl+C.
TEST_F(SigrokRecord, ACountNoFileCanHoldIsRefusedInOneLine) {
    for (const char* count : {"9223372036854775808", "18446744073709551615"}) {
        SCOPED_TRACE(count);
        // Slow and limited in time: a count taken would run for ever.
        const Ran r = sh("timeout 20 " + std::string(KVTOOL_PROGRAM) +
                         " record --port sigrok:demo --rate 1k --samples " + count + " out.bin");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err,
                  "kvtool: --samples: at most 9223372036854775807, the most bytes a file can hold "
                  "(a byte a sample)\n");
        EXPECT_FALSE(fs::exists(path("out.bin")));
    }
    const Ran r = sh(std::string(KVTOOL_PROGRAM) +
                     " record --port sigrok:demo:pattern=graycode --rate 100k --samples "
                     "9223372036854775807 out.bin & pid=$!; sleep 1; kill -INT $pid; wait $pid");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string said = "kvtool: stopped after ";
    ASSERT_EQ(r.err.rfind(said, 0), 0u) << r.err;
    const Bytes samples = read_bytes("out.bin");
    EXPECT_EQ(samples.size(), std::stoul(r.err.substr(said.size())));
    EXPECT_GT(samples.size(), 10000u);
    EXPECT_TRUE(is_pattern(samples, Pattern::graycode));
}

}  // namespace
}  // namespace tools_test
