// The CXK101X decoder's events: each enable period, its bytes and the bits
// left over, with their first and last sample, on hand-made captures and on
// the scene, in any chunking. sigrok has no decoder of this part: the scene's
// events are checked against the lines drawn (its enable periods and clock
// rises found in the samples) and the values the scene sends.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/settings.h"
#include "memory_events.h"

namespace decode_test {
namespace {

constexpr uint16_t CXK = core::PROTOCOL_CXK101X;
constexpr uint8_t CLK = 0x01, DATA = 0x02, EN = 0x04;

// A capture of enable periods, MSB first, with where each CLK rise is.
struct CxkBus : Lines {
    std::vector<uint64_t> rises;
    CxkBus() { put(2); }
    CxkBus& enable() {
        set(EN, true).put();
        return *this;
    }
    CxkBus& bits(uint64_t value, int count) {
        for (int b = count - 1; b >= 0; --b) {
            set(CLK, false).set(DATA, (value >> b) & 1).put();
            rises.push_back(samples.size());
            set(CLK, true).put(2).set(CLK, false).put();
        }
        return *this;
    }
    // The last sample enable is high, and enable low.
    uint64_t disable() {
        const uint64_t end = samples.size() - 1;
        set(EN, false).put(2);
        return end;
    }
};

std::string count(unsigned bits) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X/32", bits);
    return text;
}

struct EventCase {
    const char* name;
    std::function<void(Samples&, std::vector<std::string>&)> make;
};

class Cxk101xEventTable : public ::testing::TestWithParam<EventCase> {};

TEST_P(Cxk101xEventTable, AreWhatTheBusDid) {
    Samples s;
    std::vector<std::string> want;
    GetParam().make(s, want);
    EXPECT_EQ(event_lines(CXK, s), want);
    expect_chunking_invariant(CXK, s);
}

INSTANTIATE_TEST_SUITE_P(
    Cxk101x, Cxk101xEventTable,
    ::testing::Values(
        // The period, then its bytes from the first bit's CLK rise to the
        // last's, then the bits left over, cut by the enable's fall.
        EventCase{"bytes_and_rest",
                  [](Samples& s, std::vector<std::string>& want) {
                      CxkBus b;
                      const uint64_t first = b.samples.size();
                      b.enable().bits(0x5A7, 12);
                      const uint64_t first_end = b.disable();
                      const uint64_t second = b.samples.size();
                      b.enable().bits(0xA53C, 16);
                      const uint64_t second_end = b.disable();
                      const std::vector<uint64_t>& r = b.rises;
                      s = b.samples;
                      want = {"command EN " + count(12) + " address - " + span(first, first_end),
                              "data 5A/8 data - " + span(r[0], r[7]),
                              "data 7/4 data - " + span(r[8], r[11]) + " cut",
                              "command EN " + count(16) + " address - " + span(second, second_end),
                              "data A5/8 data - " + span(r[12], r[19]),
                              "data 3C/8 data - " + span(r[20], r[27])};
                  }},
        EventCase{"no_bits",
                  [](Samples& s, std::vector<std::string>& want) {
                      CxkBus b;
                      const uint64_t start = b.samples.size();
                      b.enable().put(2);
                      const uint64_t end = b.disable();
                      s = b.samples;
                      want = {"command EN " + count(0) + " address - " + span(start, end)};
                  }}),
    [](const ::testing::TestParamInfo<EventCase>& info) { return std::string(info.param.name); });

// A period of more than 4096 bytes is given in parts as it comes: "EN so
// far" to the last bit of its 4096th byte, its bytes, then the rest of the
// period from the sample after; the log as it was.
TEST(Cxk101xEvents, ALongPeriodComesInParts) {
    CxkBus b;
    const uint64_t start = b.samples.size();
    b.enable();
    for (int i = 0; i < 4100; ++i) b.bits(static_cast<uint8_t>(i), 8);
    const uint64_t end = b.disable();
    const std::vector<uint64_t>& r = b.rises;
    const std::vector<std::string> got = event_lines(CXK, b.samples);
    ASSERT_EQ(got.size(), 1 + 4096 + 1 + 4u);
    EXPECT_EQ(got[0],
              "command 'EN so far' " + count(32768) + " address - " + span(start, r[32767]));
    EXPECT_EQ(got[1], "data 00/8 data - " + span(r[0], r[7]));
    EXPECT_EQ(got[4096], "data FF/8 data - " + span(r[32760], r[32767]));
    EXPECT_EQ(got[4097], "command EN " + count(32800) + " address - " + span(r[32767] + 1, end));
    EXPECT_EQ(got[4098], "data 00/8 data - " + span(r[32768], r[32775]));
    expect_chunking_invariant(CXK, b.samples);
    const std::string log = decoded(CXK, b.samples);
    EXPECT_EQ(log.rfind(";CXK101X decoder\nEN 32768 bits so far\n 00 01 02 03 04 05 06 07\n", 0),
              0u);
    EXPECT_NE(log.find("\n F8 F9 FA FB FC FD FE FF\nEN 32800 bits\n 00 01 02 03\n"),
              std::string::npos);
}

// A period the capture's end cuts: marked cut and ending at the last sample,
// the bits it had left over too; the log as it was.
TEST(Cxk101xEvents, ThePeriodTheCaptureEndCuts) {
    CxkBus b;
    const uint64_t start = b.samples.size();
    b.enable().bits(0x1F3, 10).put(1);
    const std::vector<uint64_t>& r = b.rises;
    EXPECT_EQ(event_lines(CXK, b.samples),
              (std::vector<std::string>{"command EN " + count(10) + " address - " +
                                            span(start, b.samples.size() - 1) + " cut",
                                        "data 7C/8 data - " + span(r[0], r[7]),
                                        "data 3/2 data - " + span(r[8], r[9]) + " cut"}));
    EXPECT_EQ(decoded(CXK, b.samples), ";CXK101X decoder\nEN 10 bits\n 7C\n rest 11\n");
}

// On the scene: every enable period and every byte as the lines show them
// (found here from the samples: enable high to low, DATA at each CLK rise),
// with the values the scene sends.
TEST(Cxk101xEvents, AreTheScenesPeriodsAndBytes) {
    std::string error;
    const Samples s = test_support::scene_samples("cxk101x", 200000, error);
    ASSERT_EQ(error, "");
    expect_chunking_invariant(CXK, s);
    std::vector<std::string> want;
    bool enabled = false;
    uint64_t period = 0;
    std::vector<std::pair<uint64_t, bool>> bits;  // each rise and its DATA
    const auto period_ends = [&](uint64_t end, bool cut) {
        want.push_back("command EN " + count(static_cast<unsigned>(bits.size())) + " address - " +
                       span(period, end) + (cut ? " cut" : ""));
        for (size_t i = 0; i < bits.size(); i += 8) {
            const size_t n = std::min<size_t>(8, bits.size() - i);
            unsigned value = 0;
            for (size_t j = i; j < i + n; ++j) value = value << 1 | bits[j].second;
            char text[16];
            std::snprintf(text, sizeof text, n == 8 ? "%02X/8" : "%X/%zu", value, n);
            want.push_back("data " + std::string(text) + " data - " +
                           span(bits[i].first, bits[i + n - 1].first) + (n < 8 ? " cut" : ""));
        }
    };
    for (size_t i = 1; i < s.size(); ++i) {
        if (!(s[i - 1] & EN) && (s[i] & EN)) {
            enabled = true;
            period = i;
            bits.clear();
        }
        if ((s[i - 1] & EN) && !(s[i] & EN) && enabled) {
            period_ends(i - 1, false);
            enabled = false;
        }
        if (enabled && (s[i] & EN) && !(s[i - 1] & CLK) && (s[i] & CLK))
            bits.push_back({i, (s[i] & DATA) != 0});
    }
    if (enabled) period_ends(s.size() - 1, true);
    ASSERT_GE(want.size(), 9u);
    EXPECT_EQ(event_lines(CXK, s), want);
    // The scene's three transfers: 24 bits, 12, 24.
    const std::vector<std::string> values = {"A5", "3C", "01", "5A", "7/4", "12", "34", "56"};
    std::vector<std::string> got;
    for (const std::string& line : event_lines(CXK, s))
        if (line.rfind("data ", 0) == 0 && got.size() < values.size())
            got.push_back(line.substr(5, line.find(' ', 5) - 5));
    for (std::string& v : got)
        if (v.size() == 4 && v.substr(2) == "/8") v = v.substr(0, 2);
    EXPECT_EQ(got, values);
}

}  // namespace
}  // namespace decode_test
