// The UART log by each of its paths gives the same text: the decoder's own
// log writing into a sink with a buffer (straight into its room) or into one
// that takes each write (StringSink, NumberedSink for --samples), and the
// log written from the decoder's events through another sink (an EventTee),
// for any chunking, on traffic with errors, breaks, short pulses, glitches,
// both lines, a frame cut at the end, line names of several lengths and the
// auto baud.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "decode/event.h"
#include "decode/log_sink.h"
#include "decode/uart.h"

namespace decode_test {
namespace {

using decode::UartOptions;
using decode::UartParity;
using decode::UartStop;
using Samples = std::vector<uint8_t>;

// Busy, untidy traffic on both lines at about `bit` samples a bit, 8N1 and
// for the options asked alike: random values, some frames with a stop bit at
// space, long spaces (breaks), one-sample glitches, idle gaps, and the end
// inside a frame.
Samples busy_lines(double bit, size_t count, uint32_t seed) {
    Samples s(count, 0);
    uint32_t random = seed;
    const auto next = [&random] {
        random = random * 1103515245u + 12345u;
        return random >> 8;
    };
    for (unsigned line = 0; line < 2; ++line) {
        std::vector<uint8_t> level(count, 1);
        double t = 2 * bit + line * 0.37 * bit;
        size_t at = 0;
        const auto put = [&](bool mark, double bits) {
            t += bits * bit;
            const size_t to = std::min(count, static_cast<size_t>(t));
            for (; at < to; ++at) level[at] = mark ? 1 : 0;
        };
        while (at < count) {
            const uint32_t r = next();
            if (r % 40 == 0) {  // a break
                put(false, 14);
                put(true, 2);
                continue;
            }
            put(false, 1);
            for (unsigned b = 0; b < 9; ++b) put(((r >> b) & 1) != 0, 1);
            put(r % 17 != 0, 1);                      // now and then a stop bit at space
            put(true, (r >> 12) % 4 == 0 ? 3.5 : 0);  // an idle gap
        }
        for (unsigned g = 0; g < 6; ++g) level[next() % count] ^= 1;  // glitches
        for (size_t i = 0; i < count; ++i) s[i] |= static_cast<uint8_t>(level[i] << line);
    }
    return s;
}

struct Case {
    const char* name;
    double bit;
    uint32_t baud;  // 0: auto
    uint8_t bits;
    UartParity parity;
    UartStop stop;
    const char* line_a;
    const char* line_b;
};

constexpr uint64_t RATE = 1000000;

std::string log_by(const Case& c, const Samples& s, size_t chunk, int path) {
    UartOptions o;
    o.baud = c.baud;
    o.data_bits = c.bits;
    o.parity = c.parity;
    o.stop = c.stop;
    o.sample_rate_hz = RATE;
    o.line_names[0] = c.line_a;
    o.line_names[1] = c.line_b;
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    std::string text;
    {
        decode::FileSink buffered(file);
        decode::StringSink plain;
        decode::NumberedSink numbered(buffered);
        decode::LogSink& sink = path == 0   ? static_cast<decode::LogSink&>(buffered)
                                : path == 3 ? static_cast<decode::LogSink&>(numbered)
                                            : plain;
        decode::UartLog log(sink, o);
        decode::EventList list;
        decode::EventTee tee(log, list);
        decode::EventSink& out = path == 2 ? static_cast<decode::EventSink&>(tee) : log;
        decode::UartDecoder decoder(out, o);
        if (chunk == 0) chunk = s.size();
        for (size_t i = 0; i < s.size(); i += chunk)
            decoder.feed(s.data() + i, std::min(chunk, s.size() - i));
        decoder.finish();
        if (path == 1 || path == 2) text = plain.text();
    }
    if (path == 0 || path == 3) {
        std::rewind(file);
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) != 0) text.append(buffer, n);
    }
    std::fclose(file);
    return text;
}

class UartLogPaths : public ::testing::TestWithParam<Case> {};

TEST_P(UartLogPaths, GiveTheSameText) {
    const Case& c = GetParam();
    const Samples s = busy_lines(c.bit, 60000, 7);
    const std::string whole = log_by(c, s, 0, 1);
    ASSERT_GT(whole.size(), 2000u) << whole;
    const std::string numbered = log_by(c, s, 0, 3);
    for (const size_t chunk : {size_t{0}, size_t{1}, size_t{7}, size_t{64}, size_t{4096}}) {
        EXPECT_EQ(log_by(c, s, chunk, 0), whole) << "buffered, chunk " << chunk;
        EXPECT_EQ(log_by(c, s, chunk, 1), whole) << "plain, chunk " << chunk;
        // Behind another sink too, where the log learns the bit time the
        // auto baud finds through the tee.
        EXPECT_EQ(log_by(c, s, chunk, 2), whole) << "from the events, chunk " << chunk;
        EXPECT_EQ(log_by(c, s, chunk, 3), numbered) << "numbered, chunk " << chunk;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Traffic, UartLogPaths,
    ::testing::Values(
        Case{"FourSamplesABit", 4, 250000, 8, UartParity::none, UartStop::one, "", ""},
        Case{"TenSamplesABitNames", 10, 100000, 8, UartParity::none, UartStop::one, "tx",
             "a very long name of the line"},
        Case{"NineBitsEvenParity", 10, 100000, 9, UartParity::even, UartStop::one, "rx data", ""},
        Case{"SevenOddTwoStops", 52.08, 19200, 7, UartParity::odd, UartStop::two, "", "B"},
        Case{"OneAndAHalfStops", 6.5, 153846, 8, UartParity::mark, UartStop::one_and_half, "", ""},
        Case{"AutoBaud", 10, 0, 8, UartParity::none, UartStop::one, "", ""}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace decode_test
