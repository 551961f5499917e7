// The IR remote decoder on hand-made captures of a receiver's output (NEC,
// extended NEC, repeat codes, RC-5 with its toggle and field bit, frames
// broken off, a rate too low, glitches, a carrier left in): the log line by
// line, the events' fields, the same events and log for any chunking; and
// beside sigrok's ir_nec and ir_rc5 on the simulated remote (sim:ir).
#include "decode/ir_remote.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "bus_builders.h"
#include "decode/event.h"
#include "decode/log_sink.h"
#include "platform/sim/bus_scenes.h"
#include "serial_bus_builders.h"
#include "sigrok_cli.h"
#include "tests/support/scene_samples.h"
#include "tests/support/temp_dir.h"

namespace decode_test {
namespace {

constexpr uint64_t RATE = 100000;  // 10 us a sample

// A receiver's output drawn in microseconds: high idle, low in a burst.
struct IrLine {
    Samples samples;
    double per_us;
    double at_us = 0;  // where the drawing is, to keep rounding from adding up

    explicit IrLine(uint64_t rate_hz = RATE, double idle_us = 5000)
        : per_us(static_cast<double>(rate_hz) / 1e6) {
        high(idle_us);
    }
    IrLine& level(bool high, double us) {
        at_us += us;
        const size_t to = static_cast<size_t>(std::llround(at_us * per_us));
        while (samples.size() < to) samples.push_back(high ? 0x01 : 0x00);
        return *this;
    }
    IrLine& low(double us) { return level(false, us); }
    IrLine& high(double us) { return level(true, us); }
    IrLine& burst(double us, double space_us) { return low(us).high(space_us); }
    // `bits` of an NEC frame (32 and the final burst: whole), then idle to
    // 108 ms from its start.
    IrLine& nec(uint8_t b0, uint8_t b1, uint8_t command, int check = -1, unsigned bits = 32) {
        const double from = at_us;
        const uint8_t b3 = check < 0 ? static_cast<uint8_t>(~command) : static_cast<uint8_t>(check);
        const uint32_t data = b0 | b1 << 8 | command << 16 | static_cast<uint32_t>(b3) << 24;
        burst(9000, 4500);
        for (unsigned i = 0; i < bits; ++i) burst(562, (data >> i) & 1 ? 1688 : 563);
        if (bits == 32) low(562);
        return high(from + 108000 - at_us);
    }
    IrLine& nec_repeat() {
        const double from = at_us;
        burst(9000, 2250).low(562);
        return high(from + 108000 - at_us);
    }
    // The first `halves` halves of an RC-5 frame (28: whole), then idle to
    // 114 ms from its start.
    IrLine& rc5(bool toggle, uint8_t address, uint8_t command, unsigned halves = 28) {
        const double from = at_us;
        const unsigned bits = 1u << 13 | (command & 0x40 ? 0 : 1u << 12) | (toggle ? 1u << 11 : 0) |
                              (address & 0x1Fu) << 6 | (command & 0x3Fu);
        for (unsigned h = 0; h < halves; ++h) {
            const bool one = (bits >> (13 - h / 2)) & 1;
            level((h % 2 == 0) == one, 889);
        }
        return high(from + 113778 - at_us);
    }
};

std::string log_of(const Samples& samples, uint64_t rate = RATE, size_t chunk = 0) {
    return decoded_by<decode::IrDecoder>(decode::IrOptions{rate}, samples, chunk);
}

decode::EventList& events_of(decode::EventList& list, const Samples& samples, uint64_t rate = RATE,
                             size_t chunk = 0) {
    decode::IrDecoder decoder(list, decode::IrOptions{rate});
    if (chunk == 0) chunk = samples.size() + 1;
    for (size_t i = 0; i < samples.size(); i += chunk)
        decoder.feed(samples.data() + i, std::min(chunk, samples.size() - i));
    decoder.finish();
    return list;
}

struct Case {
    const char* name;
    Samples samples;
    std::string log;  // after the header
    uint64_t rate = RATE;
};

std::vector<Case> cases() {
    std::vector<Case> c;
    c.push_back({"nec", IrLine().nec(0x04, 0xFB, 0x08).samples, "NEC 04 08\n"});
    c.push_back({"nec repeats",
                 IrLine().nec(0x04, 0xFB, 0x08).nec_repeat().nec_repeat().nec_repeat().samples,
                 "NEC 04 08 repeat 3\n"});
    c.push_back({"extended nec", IrLine().nec(0x2B, 0x1A, 0x0C).nec_repeat().samples,
                 "NEC 1A2B 0C repeat 1\n"});
    c.push_back({"repeats of no frame", IrLine().nec_repeat().nec_repeat().samples,
                 "NEC -- -- repeat 2\n"});
    c.push_back({"two presses", IrLine().nec(0, 0xFF, 0x45).nec(0, 0xFF, 0x45).samples,
                 "NEC 00 45\nNEC 00 45\n"});
    c.push_back({"a repeat long after its frame",
                 IrLine().nec(0x04, 0xFB, 0x08).high(300000).nec_repeat().samples,
                 "NEC 04 08\nNEC -- -- repeat 1\n"});
    c.push_back({"command check", IrLine().nec(0x04, 0xFB, 0x08, 0xF0).samples,
                 "NEC 04 08\n command check: 08 F0\n"});
    c.push_back({"rc5 held, pressed again",
                 IrLine().rc5(false, 5, 0x34).rc5(false, 5, 0x34).rc5(true, 5, 0x34).samples,
                 "RC-5 05 34 T0 repeat 1\nRC-5 05 34 T1\n"});
    c.push_back({"rc5 last bit 1", IrLine().rc5(true, 0x15, 0x2B).samples, "RC-5 15 2B T1\n"});
    c.push_back({"rc5 field bit", IrLine().rc5(false, 0x1F, 0x4A).rc5(false, 0, 0x7F).samples,
                 "RC-5 1F 4A T0\nRC-5 00 7F T0\n"});
    c.push_back({"rc5 and nec", IrLine().rc5(true, 3, 0x10).nec(0x04, 0xFB, 0x08).samples,
                 "RC-5 03 10 T1\nNEC 04 08\n"});
    // Broken off: a frame that stops, one a new leader interrupts, the end.
    c.push_back({"nec stops", IrLine().nec(0x04, 0xFB, 0x08, -1, 12).samples, "NEC cut 11 bits\n"});
    {
        IrLine l;
        l.burst(9000, 4500);
        for (int i = 0; i < 12; ++i) l.burst(562, 563);
        c.push_back({"nec a leader interrupts", l.nec(0x04, 0xFB, 0x08).samples,
                     "NEC cut 12 bits\nNEC 04 08\n"});
    }
    {
        IrLine l;
        l.burst(9000, 4500).burst(562, 563).burst(562, 1688).low(300);
        c.push_back({"nec at the end", l.samples, "NEC cut 2 bits\n"});
    }
    c.push_back({"rc5 stops", IrLine().rc5(false, 5, 0x34, 7).samples, "RC-5 cut 3 bits\n"});
    {
        IrLine l;
        l.low(889).high(889).low(3000).high(50000);
        c.push_back({"rc5 a long burst", l.samples, "RC-5 cut 1 bits\n"});
    }
    {
        IrLine l;
        l.low(889).high(889).low(889).high(400);
        c.push_back({"rc5 at the end", l.samples, "RC-5 cut 2 bits\n"});
    }
    {
        IrLine l;
        l.low(3200).high(5000).low(3200).high(20000);
        c.push_back({"a pulse of no frame", l.samples, " pulse 3.20 ms?\n"});
    }
    {
        IrLine l;
        l.low(12000000).high(5000);
        c.push_back({"the line held low", l.samples, " pulse 12 s?\n"});
    }
    {
        // Pulses and gaps of a sample at 24 MHz: named, within a log line.
        Samples s(200000, 0x01);
        for (size_t i = 1000; i < 2000; i += 2) s[i] = 0;
        c.push_back({"megahertz", s, " pulse 0.04 ms?\n carrier 12 MHz?\n", 24000000});
    }
    // Noise: a short pulse in a space, a short gap in a burst; once a frame.
    {
        IrLine l(1000000);
        l.burst(9000, 4500);
        for (int i = 0; i < 32; ++i) {
            const bool one = (0xF708FB04u >> i) & 1;
            if (i == 5)
                l.low(562).high(300).low(20).high((one ? 1688 : 563) - 320);
            else if (i == 9)
                l.low(200).high(30).low(332).high(one ? 1688 : 563);
            else
                l.burst(562, one ? 1688 : 563);
        }
        l.low(562).high(50000);
        c.push_back({"glitches", l.samples, "NEC 04 08\n glitch 20 us\n", 1000000});
    }
    // The carrier left in: 38 kHz, a third of each period on.
    {
        IrLine l(1000000);
        const auto carrier = [&l](double us, double space_us) {
            for (double t = 0; t + 26.3 <= us; t += 26.3) l.low(8.8).high(17.5);
            l.high(space_us);
        };
        carrier(9000, 4500);
        for (int i = 0; i < 32; ++i) carrier(562, (0xF708FB04u >> i) & 1 ? 1688 : 563);
        carrier(562, 50000);
        c.push_back({"carrier", l.samples, "NEC 04 08\n carrier 38 kHz: unfiltered?\n", 1000000});
    }
    {
        // RC-5's 36 kHz: each low half of 889 us as 32 periods.
        IrLine l(1000000);
        const unsigned bits = 1u << 13 | 1u << 12 | 5u << 6 | 0x34;
        for (unsigned h = 1; h < 28; ++h) {
            const bool one = (bits >> (13 - h / 2)) & 1;
            if ((h % 2 == 0) == one) {
                l.high(889);
                continue;
            }
            for (int p = 0; p < 32; ++p) l.low(9.3).high(18.5);
            l.high(889 - 32 * 27.8);
        }
        l.high(50000);
        c.push_back(
            {"carrier rc5", l.samples, "RC-5 05 34 T0\n carrier 36 kHz: unfiltered?\n", 1000000});
    }
    // Rates: too low for the bit times (named, and what can be read read),
    // none at all.
    c.push_back({"low rate", IrLine(5000).nec(0x04, 0xFB, 0x08).samples,
                 "; 5000 Hz: too slow for IR\n; IR needs 8 kHz or more\nNEC 04 08\n", 5000});
    c.push_back(
        {"far too low", IrLine(500).nec(0x04, 0xFB, 0x08).rc5(false, 5, 5).samples,
         "; 500 Hz: too slow for IR\n; IR needs 8 kHz or more\nNEC cut 0 bits\nRC-5 cut 1 bits\n"
         "NEC cut 0 bits\n",
         500});
    c.push_back(
        {"no rate", IrLine().nec(0x04, 0xFB, 0x08).samples, "; no sample rate: use --rate\n", 0});
    {
        IrLine l(RATE, 0);
        l.low(2000).high(20000);
        c.push_back({"begins low", l.nec(0x04, 0xFB, 0x08).samples, "NEC 04 08\n"});
    }
    return c;
}

TEST(IrRemote, HandMadeCapturesGiveTheirLogs) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(log_of(c.samples, c.rate), ";IR decoder\n" + c.log);
    }
}

// A file's sink holds the text in its buffer: the log reaches the file whole
// when the samples end.
TEST(IrRemote, TheLogReachesAFileWhole) {
    const Samples s = IrLine().nec(0x04, 0xFB, 0x08).nec_repeat().rc5(true, 5, 0x34).samples;
    const test_support::ScopedTempDir folder("kalvero-ir-file");
    const std::filesystem::path path = folder / "decode.log";
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    {
        decode::FileSink sink(file);
        decode::IrDecoder decoder(sink, decode::IrOptions{RATE});
        decoder.feed(s.data(), s.size());
        decoder.finish();
    }
    std::fclose(file);
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, ";IR decoder\nNEC 04 08 repeat 1\nRC-5 05 34 T1\n");
}

TEST(IrRemote, TheSameLogAndEventsForAnyChunking) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::string whole = log_of(c.samples, c.rate);
        decode::EventList all;
        events_of(all, c.samples, c.rate);
        for (size_t chunk : {size_t{1}, size_t{7}, size_t{4096}}) {
            EXPECT_EQ(log_of(c.samples, c.rate, chunk), whole) << "chunks of " << chunk;
            decode::EventList list;
            events_of(list, c.samples, c.rate, chunk);
            ASSERT_EQ(list.kept().size(), all.kept().size()) << "chunks of " << chunk;
            for (size_t i = 0; i < all.kept().size(); ++i) {
                const decode::Event &a = all.kept()[i].event, &b = list.kept()[i].event;
                EXPECT_TRUE(a.start == b.start && a.end == b.end && a.kind == b.kind &&
                            a.value == b.value && a.address == b.address && a.cut == b.cut &&
                            all.kept()[i].text == list.kept()[i].text)
                    << i;
            }
        }
        // In order of their starts, each within the capture.
        uint64_t last = 0;
        for (const decode::KeptEvent& k : all.kept()) {
            EXPECT_GE(k.event.start, last) << k.text;
            EXPECT_LE(k.event.start, k.event.end);
            EXPECT_LT(k.event.end, c.samples.size());
            last = k.event.start;
        }
    }
}

TEST(IrRemote, FramesAsEventsWithTheirBits) {
    const Samples s = IrLine()
                          .nec(0x2B, 0x1A, 0x0C)
                          .nec_repeat()
                          .rc5(true, 0x1F, 0x4A)
                          .rc5(true, 0x1F, 0x4A)
                          .samples;
    decode::EventList list;
    events_of(list, s);
    std::vector<std::string> got;
    unsigned bits = 0;
    for (const decode::KeptEvent& k : list.kept()) {
        const decode::Event& e = k.event;
        if (e.kind == decode::EventKind::bit) {
            EXPECT_EQ(e.row, decode::EventRow::bits);
            ++bits;
            continue;
        }
        char line[96];
        std::snprintf(line, sizeof line, "%s %s %X/%u %X/%u %s",
                      decode::event_kind_name(e.kind).data(), decode::event_row_name(e.row).data(),
                      e.address, e.address_bits, static_cast<unsigned>(e.value), e.value_bits,
                      k.text.c_str());
        got.push_back(line);
    }
    EXPECT_EQ(got, (std::vector<std::string>{
                       "frame data 1A2B/16 C/8 NEC ext", "start bits 0/0 0/0 leader",
                       "stop bits 0/0 0/0 stop", "command data 1A2B/16 C/8 repeat",
                       "frame data 1F/5 4A/7 RC-5 T1", "command data 1F/5 4A/7 repeat"}));
    EXPECT_EQ(bits, 32u + 14 + 14);
    // An NEC frame runs from its leader's fall to its final burst's end; a
    // bit from its burst to the next; RC-5's from its first half.
    const decode::Event& frame = list.kept()[0].event;
    EXPECT_EQ(frame.start, 500u);  // 5 ms of idle at 100 kHz
    // 5 ms, the leader, 17 zeros and 15 ones of 2B 1A 0C F3, the final burst.
    EXPECT_EQ(frame.end, (5000 + 13500 + 17 * 1125 + 15 * 2250 + 562) / 10);
}

// sim:ir, a loop of it, as a binary file of each part: sigrok's ir_rc5 reads
// NEC's bursts as Manchester halves, and then misses the next frame's start.
TEST(IrRemote, SimSceneAgreesWithSigrok) {
    std::string error;
    const size_t loop = platform::bus_scene("ir")->table.size();
    const Samples samples = test_support::scene_samples("ir", loop, error);
    ASSERT_EQ(error, "");
    const uint64_t split = platform::bus_scene_facts().ir_nec_from;
    const test_support::ScopedTempDir folder("kalvero-ir-cross");
    const auto file = [&](const char* name, size_t from, size_t to) {
        const std::filesystem::path path = folder / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(samples.data() + from),
                   static_cast<std::streamsize>(to - from));
        return "-I binary:numchannels=4:samplerate=1000000 -i " + path.string() +
               " --protocol-decoder-samplenum -P ";
    };
    const std::string rc5 = file("rc5.bin", 0, split), nec = file("nec.bin", split, samples.size());

    // Theirs: each RC-5 frame's toggle, address and command (protocol=extended
    // takes bit 6 from the field bit); each NEC frame's address and command,
    // or the 16 bits of an address whose second byte is no inverse (their
    // "Address# error", after which they read no command), and each repeat
    // code.
    std::vector<std::string> theirs;
    std::string toggle, address;
    for (const Annotation& a :
         annotations(sigrok(rc5 + "ir_rc5:ir=0:polarity=active-low:protocol=extended"))) {
        std::smatch m;
        if (std::regex_match(a.text, m, std::regex("Togglebit: ([01])"))) toggle = m[1];
        if (std::regex_search(a.text, m, std::regex("^Address: ([0-9]+) "))) address = m[1];
        if (std::regex_search(a.text, m, std::regex("^Command: ([0-9]+) ")))
            theirs.push_back("RC-5 " + address + " " + m[1].str() + " T" + toggle);
    }
    for (const Annotation& a : annotations(sigrok(nec + "ir_nec:ir=0:polarity=active-low"))) {
        std::smatch m;
        if (std::regex_match(a.text, m, std::regex("Address: 0x([0-9A-F]+)"))) address = m[1];
        if (std::regex_match(a.text, m, std::regex("Command: 0x([0-9A-F]+)")))
            theirs.push_back("NEC " + address + " " + m[1].str());
        if (std::regex_match(a.text, m, std::regex("Address# error: 0x([0-9A-F]+)")))
            theirs.push_back("NEC " + m[1].str());
        if (a.text == "Repeat code") theirs.push_back("repeat");
    }
    // Ours, from the events, in the same words.
    std::vector<std::string> ours;
    decode::EventList list;
    events_of(list, samples, 1000000);
    bool toggled = false;
    for (const decode::KeptEvent& k : list.kept()) {
        const decode::Event& e = k.event;
        char text[48];
        if (e.kind == decode::EventKind::frame && e.address_bits == 5)
            toggled = k.text == "RC-5 T1";
        if (e.address_bits == 5 &&
            (e.kind == decode::EventKind::frame || e.kind == decode::EventKind::command)) {
            std::snprintf(text, sizeof text, "RC-5 %u %u T%d", e.address,
                          static_cast<unsigned>(e.value), toggled ? 1 : 0);
            ours.push_back(text);
        } else if (e.kind == decode::EventKind::frame && e.address_bits == 8) {
            std::snprintf(text, sizeof text, "NEC %02X %02X", e.address,
                          static_cast<unsigned>(e.value));
            ours.push_back(text);
        } else if (e.kind == decode::EventKind::frame && e.address_bits == 16) {
            std::snprintf(text, sizeof text, "NEC %04X", e.address);
            ours.push_back(text);
        } else if (e.kind == decode::EventKind::command) {
            ours.push_back("repeat");
        }
        EXPECT_FALSE(e.cut) << k.text;
    }
    EXPECT_EQ(ours, (std::vector<std::string>{"RC-5 5 52 T0", "RC-5 5 52 T0", "RC-5 5 52 T1",
                                              "RC-5 31 74 T0", "NEC 04 08", "repeat", "repeat",
                                              "repeat", "NEC 1A2B", "repeat", "NEC 00 45"}));
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(log_of(samples, 1000000),
              ";IR decoder\nRC-5 05 34 T0 repeat 1\nRC-5 05 34 T1\nRC-5 1F 4A T0\n"
              "NEC 04 08 repeat 3\nNEC 1A2B 0C repeat 1\nNEC 00 45\n");
}

}  // namespace
}  // namespace decode_test
