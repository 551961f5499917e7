// The UART decoder's events: hand-made captures with the exact events each
// gives (kind, row, direction, first and last sample, value, cut, text), the
// order of the starts across both lines where the log keeps another, the
// same events for any chunking and on the auto baud path, and beside
// sigrok-cli's uart (--protocol-decoder-samplenum) on the recording and the
// sim scene: the same values in the same order, each frame's start and end
// within a bit of sigrok's data annotation.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/capture_formats.h"
#include "core/settings.h"
#include "decode/protocol_table.h"
#include "decode/uart.h"
#include "serial_bus_builders.h"
#include "sigrok_cli.h"
#include "tests/support/scene_samples.h"
#include "tests/support/temp_dir.h"

namespace decode_test {
namespace {

namespace fs = std::filesystem;
using decode::Event;
using decode::UartDecoder;
using decode::UartOptions;
using decode::UartParity;
using decode::UartStop;

constexpr uint64_t RATE = 100000;  // 10 samples a bit at 10000 baud

UartOptions at_10000(uint8_t bits = 8, UartParity parity = UartParity::none,
                     UartStop stop = UartStop::one) {
    UartOptions o;
    o.baud = 10000;
    o.data_bits = bits;
    o.parity = parity;
    o.stop = stop;
    o.sample_rate_hz = RATE;
    return o;
}

// The events of a decoder made with `options` over `samples`, fed in chunks
// of `chunk` (0: whole).
std::vector<decode::KeptEvent> events_of(const UartOptions& options, const Samples& samples,
                                         size_t chunk = 0) {
    decode::EventList list;
    UartDecoder decoder(list, options);
    if (chunk == 0) chunk = samples.size() + 1;
    for (size_t i = 0; i < samples.size(); i += chunk)
        decoder.feed(samples.data() + i, std::min(chunk, samples.size() - i));
    decoder.finish();
    return list.kept();
}

// "data frame rx 20-119 41/8", "warnings warning rx 67-68 'pulse 0.20 bit: baud?'".
std::string text_of(const decode::KeptEvent& k) {
    const Event& e = k.event;
    std::string s = std::string(decode::event_row_name(e.row)) + " " +
                    std::string(decode::event_kind_name(e.kind)) + " " +
                    std::string(decode::direction_name(e.direction)) + " " +
                    std::to_string(e.start) + "-" + std::to_string(e.end);
    if (e.has_value()) {
        char v[32];
        std::snprintf(v, sizeof v, " %llX/%u", static_cast<unsigned long long>(e.value),
                      e.value_bits);
        s += v;
    }
    if (e.cut) s += " cut";
    if (!k.text.empty()) s += " '" + k.text + "'";
    return s;
}

std::vector<std::string> texts(const std::vector<decode::KeptEvent>& events) {
    std::vector<std::string> t;
    for (const decode::KeptEvent& k : events) t.push_back(text_of(k));
    return t;
}

std::string log_of(const UartOptions& options, const Samples& samples) {
    return decoded_by<UartDecoder>(options, samples);
}

// RX and TX side by side, the shorter padded with idle.
Samples both(UartBus rx, UartBus tx) {
    const size_t n = std::max(rx.samples.size(), tx.samples.size());
    rx.level(true, static_cast<unsigned>(n - rx.samples.size()));
    tx.level(true, static_cast<unsigned>(n - tx.samples.size()));
    Samples s(n);
    for (size_t i = 0; i < n; ++i) s[i] = rx.samples[i] | tx.samples[i];
    return s;
}

struct Case {
    const char* name;
    UartOptions options;
    Samples samples;
    std::vector<std::string> events;
    std::string log;  // after the header's first line, ";UART decoder"
};

// A UartBus starts with two bits of idle: the first frame's start bit falls
// at sample 20, and an 8N1 frame at 10 samples a bit covers 100 samples.
std::vector<Case> cases() {
    const std::string head = "; 10000 baud 8N1\n";
    std::vector<Case> c;
    c.push_back({"frames_back_to_back",
                 at_10000(),
                 UartBus().bytes({0x41, 0x42}).idle(2).samples,
                 {"data frame rx 20-119 41/8", "data frame rx 120-219 42/8"},
                 head + "RX 41 42\n"});
    c.push_back({"framing_error",
                 at_10000(),
                 UartBus().frame(0x44, 8, -1, 1, false).idle(3).samples,
                 {"warnings framing_error rx 20-119 44/8"},
                 head + "RX 44 framing error\n"});
    c.push_back({"parity_error",
                 at_10000(8, UartParity::even),
                 UartBus().frame(0x01, 8, 0).idle(2).samples,
                 {"warnings parity_error rx 20-129 1/8"},
                 "; 10000 baud 8E1\nRX 01 parity error\n"});
    c.push_back({"parity_and_framing_error",
                 at_10000(8, UartParity::even),
                 UartBus().frame(0x01, 8, 0, 1, false).idle(3).samples,
                 {"warnings parity_error rx 20-129 1/8", "warnings framing_error rx 20-129 1/8"},
                 "; 10000 baud 8E1\nRX 01 parity+framing error\n"});
    // Once however long the line stays at space.
    c.push_back(
        {"break",
         at_10000(),
         UartBus().frame(0x55).level(false, 400).idle(3).frame(0x56).idle(2).samples,
         {"data frame rx 20-119 55/8", "warnings break rx 120-219", "data frame rx 550-649 56/8"},
         head + "RX 55\nRX break\nRX 56\n"});
    c.push_back({"nine_bits_two_stop_bits",
                 at_10000(9, UartParity::none, UartStop::two),
                 UartBus().frame(0x1A5, 9, -1, 2).idle(2).samples,
                 {"data frame rx 20-139 1A5/9"},
                 "; 10000 baud 9N2\nRX 1A5\n"});
    c.push_back({"one_and_a_half_stop_bits",
                 at_10000(5, UartParity::none, UartStop::one_and_half),
                 UartBus().frame(0x0A, 5, -1, 2).idle(2).samples,
                 {"data frame rx 20-94 A/5"},
                 "; 10000 baud 5N1.5\nRX 0A\n"});
    // A pulse shorter than half a bit from its first sample to its last; the
    // frame after it.
    c.push_back({"short_pulse",
                 at_10000(),
                 UartBus().level(false, 3).idle(3).frame(0x61).idle(2).samples,
                 {"warnings warning rx 20-22 'pulse 0.30 bit: baud?'", "data frame rx 53-152 61/8"},
                 head + "RX pulse 0.30 bit: baud?\nRX 61\n"});
    // A glitch inside a frame, between two sampling points: the frame starts
    // first, its value is known after the pulse, and the log has always
    // said the pulse first.
    c.push_back({"short_pulse_inside_a_frame",
                 at_10000(),
                 UartBus().level(false, 57).level(true, 2).level(false, 31).idle(2).samples,
                 {"data frame rx 20-119 0/8", "warnings warning rx 77-78 'pulse 0.20 bit: baud?'"},
                 head + "RX pulse 0.20 bit: baud?\nRX 00\n"});
    // Cut by the end: the data bits it had, the bits taken (its start bit
    // with them) in the text.
    c.push_back({"cut_by_the_end",
                 at_10000(),
                 UartBus().frame(0x41).level(false, 10).level(true, 30).samples,
                 {"data frame rx 20-119 41/8", "data frame rx 120-159 7/3 cut 'cut 4 bits'"},
                 head + "RX 41\nRX cut 4 bits\n"});
    // Every bit taken, the last stop bit's end past the capture: whole, and
    // cut there.
    {
        UartBus b;
        b.frame(0x41);
        b.samples.resize(116);
        c.push_back({"stop_bit_cut_by_the_end",
                     at_10000(),
                     b.samples,
                     {"data frame rx 20-115 41/8 cut"},
                     head + "RX 41\n"});
    }
    // Line B is TX; two frames that overlap come in the order of their
    // starts, whichever line has the first.
    {
        UartBus rx, tx(10, 0x02);
        rx.idle(1).bytes({0x11});
        tx.bytes({0x21});
        c.push_back({"overlapping_frames_in_the_order_of_their_starts",
                     at_10000(),
                     both(rx, tx),
                     {"data frame tx 20-119 21/8", "data frame rx 30-129 11/8"},
                     head + "TX 21\nRX 11\n"});
    }
    // Both cut by the end, B's first: the events by their starts, the log
    // line A's first, as it always had.
    {
        UartBus rx, tx(10, 0x02);
        rx.idle(1).level(false, 20);
        tx.level(false, 30);
        c.push_back({"both_lines_cut",
                     at_10000(),
                     both(rx, tx),
                     {"data frame tx 20-49 0/2 cut 'cut 3 bits'",
                      "data frame rx 30-49 0/1 cut 'cut 2 bits'"},
                     head + "RX cut 2 bits\nTX cut 3 bits\n"});
    }
    {
        UartOptions o = at_10000();
        o.invert = true;
        c.push_back({"inverted",
                     o,
                     UartBus(10, 0x01, true).bytes({0x12}).idle(2).samples,
                     {"data frame rx 20-119 12/8"},
                     head + "RX 12\n"});
    }
    // A bit time that is no whole number of samples: the end is the sample
    // before the next bit time would begin.
    {
        UartOptions o = at_10000();
        o.sample_rate_hz = 95000;  // 9.5 samples a bit
        Samples s(20, 1);
        for (unsigned b = 0; b < 10; ++b) {
            const bool level = b == 0 ? false : b == 9 ? true : ((0x0F >> (b - 1)) & 1) != 0;
            const size_t from = 20 + static_cast<size_t>(std::ceil(b * 9.5));
            const size_t to = 20 + static_cast<size_t>(std::ceil((b + 1) * 9.5));
            s.resize(to, 1);
            for (size_t i = from; i < to; ++i) s[i] = level ? 1 : 0;
        }
        s.resize(s.size() + 20, 1);
        c.push_back({"fractional_bit_time",
                     o,
                     s,
                     {"data frame rx 20-114 F/8"},
                     "; 10000 baud 8N1\nRX 0F\n"});
    }
    return c;
}

TEST(UartEvents, HandMadeCaptures) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(texts(events_of(c.options, c.samples)), c.events);
        EXPECT_EQ(log_of(c.options, c.samples), ";UART decoder\n" + c.log);
        // Chunks of one sample and of seven give the same.
        for (size_t chunk : {size_t{1}, size_t{7}})
            EXPECT_EQ(texts(events_of(c.options, c.samples, chunk)), c.events) << chunk;
    }
}

// The table's row: its decoder of events, and the log made of them.
TEST(UartEvents, TheProtocolRowMakesBoth) {
    const Case c = cases()[0];
    decode::ProtocolOptions options;
    options.uart = c.options;
    options.sample_rate_hz = RATE;
    decode::EventList list;
    auto decoder = decode::make_event_decoder(core::PROTOCOL_UART, list, options);
    ASSERT_NE(decoder, nullptr);
    decoder->feed(c.samples.data(), c.samples.size());
    decoder->finish();
    EXPECT_EQ(texts(list.kept()), c.events);
    decode::StringSink log;
    ASSERT_TRUE(decode::decode_samples(core::PROTOCOL_UART, c.samples.data(), c.samples.size(), log,
                                       options));
    EXPECT_EQ(log.text(), ";UART decoder\n" + c.log);
}

void expect_in_start_order(const std::vector<decode::KeptEvent>& events) {
    for (size_t i = 1; i < events.size(); ++i)
        ASSERT_LE(events[i - 1].event.start, events[i].event.start) << text_of(events[i]);
}

// The scene's traffic both ways, at 19200 baud and with the baud from the
// pulses (which holds its first edges back): any chunking gives the same.
TEST(UartEvents, AnyChunkingGivesTheSameEvents) {
    std::string error;
    const Samples s = test_support::scene_samples("uart", 120000, error);
    ASSERT_EQ(error, "");
    for (uint32_t baud : {19200u, 0u}) {
        UartOptions o;
        o.baud = baud;
        o.sample_rate_hz = 1000000;
        const std::vector<std::string> whole = texts(events_of(o, s));
        ASSERT_GT(whole.size(), 40u);
        expect_in_start_order(events_of(o, s));
        for (size_t chunk : {size_t{1}, size_t{7}, size_t{4096}})
            EXPECT_EQ(texts(events_of(o, s, chunk)), whole) << baud << ", chunks of " << chunk;
    }
}

// With the baud from the pulses the first 512 edges are held back and decoded
// once the bit time is known, the rest as they come: where the pulses give
// the bit time exactly, the events are those of the baud given.
TEST(UartEvents, TheAutoBaudPathGivesTheSameEvents) {
    UartBus rx, tx(10, 0x02);
    for (unsigned i = 0; i < 120; ++i) {
        rx.frame(0x55 ^ i).idle(i % 3);
        tx.idle(i % 2).frame(0xA0 + i);
    }
    const Samples s = both(rx, tx);
    UartOptions automatic = at_10000();
    automatic.baud = 0;
    const std::vector<decode::KeptEvent> fixed = events_of(at_10000(), s);
    ASSERT_EQ(fixed.size(), 240u);
    expect_in_start_order(fixed);
    EXPECT_EQ(texts(events_of(automatic, s)), texts(fixed));
    EXPECT_EQ(texts(events_of(automatic, s, 3)), texts(fixed));
    EXPECT_NE(log_of(automatic, s).find("; auto 10000 baud 8N1\n"), std::string::npos);
}

// --- Beside sigrok-cli ---------------------------------------------------------

// One frame as sigrok's uart annotates it: its start bit, its data (the
// rx-data or tx-data annotation) and its stop bit.
struct SigrokFrame {
    uint64_t start_bit = 0;  // the start bit's first sample
    uint64_t data_start = 0, data_end = 0;
    uint64_t stop_end = 0;  // the stop bit's last
    std::string value;
};

// sigrok's frames of one line, in its order (all its annotations: sigrok-cli
// 0.7 prints no stop bits with -A uart=rx-stop).
std::vector<SigrokFrame> sigrok_frames(const std::string& input, const std::string& channel,
                                       const std::string& role) {
    const std::string out = sigrok(input + " -P uart:" + role + "=" + channel +
                                   ":baudrate=19200 --protocol-decoder-samplenum");
    std::vector<SigrokFrame> found;
    for (const std::string& m : matches(out, "([0-9]+)-([0-9]+) uart-1: ([^\n]*)\n")) {
        const size_t a = m.find(':'), b = m.find(':', a + 1);
        const uint64_t first = std::stoull(m.substr(0, a));
        const uint64_t last = std::stoull(m.substr(a + 1, b - a - 1));
        const std::string text = m.substr(b + 1);
        if (text == "Start bit") {
            found.push_back({first, 0, 0, 0, ""});
        } else if (found.empty()) {
            continue;
        } else if (text == "Stop bit") {
            found.back().stop_end = last;
        } else if (text.size() == 2 && std::isxdigit(static_cast<unsigned char>(text[0])) &&
                   std::isxdigit(static_cast<unsigned char>(text[1]))) {
            found.back().data_start = first;
            found.back().data_end = last;
            found.back().value = text;
        }
    }
    EXPECT_FALSE(found.empty()) << out;
    return found;
}

uint64_t distance(uint64_t a, uint64_t b) {
    return a > b ? a - b : b - a;
}

class UartEventsBesideSigrok : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(std::system("command -v sigrok-cli >/dev/null 2>&1"), 0)
            << "sigrok-cli is not installed: scripts/install-deps installs it (Debian package "
               "sigrok-cli)";
    }

    // Each line's frames beside sigrok's: the same values in the same
    // order, both lines merged by their starts. Ours covers the frame from
    // the start bit's fall to the end of its stop bit, as sigrok's start bit
    // and stop bit annotations do (at the baud sigrok is given, to a sample
    // or two; with the baud from the pulses within a bit); sigrok's data
    // annotation, by design, only the data bits: a bit inside each end.
    void compare(const std::string& name, const std::string& input, const Samples& samples,
                 uint64_t rate, const std::vector<std::string>& channels) {
        SCOPED_TRACE(name);
        const double bit = static_cast<double>(rate) / 19200;
        std::vector<std::vector<SigrokFrame>> theirs;
        for (size_t line = 0; line < channels.size(); ++line)
            theirs.push_back(sigrok_frames(input, channels[line], line == 0 ? "rx" : "tx"));
        for (uint32_t baud : {19200u, 0u}) {
            SCOPED_TRACE(baud == 0 ? "auto baud" : "19200 baud");
            UartOptions o;
            o.baud = baud;
            o.sample_rate_hz = rate;
            const std::vector<decode::KeptEvent> ours = events_of(o, samples);
            expect_in_start_order(ours);
            for (const decode::KeptEvent& k : ours)
                EXPECT_EQ(k.event.kind, decode::EventKind::frame) << text_of(k);
            const double near = baud == 0 ? bit : 2;
            for (size_t line = 0; line < channels.size(); ++line) {
                std::vector<const Event*> frames;
                for (const decode::KeptEvent& k : ours)
                    if (k.event.direction ==
                        (line == 0 ? decode::Direction::rx : decode::Direction::tx))
                        frames.push_back(&k.event);
                ASSERT_EQ(frames.size(), theirs[line].size()) << "line " << line;
                for (size_t i = 0; i < frames.size(); ++i) {
                    const Event& e = *frames[i];
                    const SigrokFrame& t = theirs[line][i];
                    SCOPED_TRACE("line " + std::to_string(line) + " frame " + std::to_string(i) +
                                 ": ours " + std::to_string(e.start) + "-" + std::to_string(e.end) +
                                 ", sigrok's " + std::to_string(t.start_bit) + "-" +
                                 std::to_string(t.stop_end) + ", its data " +
                                 std::to_string(t.data_start) + "-" + std::to_string(t.data_end));
                    char value[4];
                    std::snprintf(value, sizeof value, "%02X", static_cast<unsigned>(e.value));
                    EXPECT_EQ(value, t.value);
                    EXPECT_LE(static_cast<double>(distance(e.start, t.start_bit)), near);
                    EXPECT_LE(static_cast<double>(distance(e.end, t.stop_end)), near);
                    EXPECT_LE(static_cast<double>(distance(e.start, t.data_start)), bit);
                    if (baud != 0) {
                        EXPECT_LE(static_cast<double>(distance(e.end, t.data_end)), bit);
                    }
                }
            }
        }
    }
};

TEST_F(UartEventsBesideSigrok, TheRecording) {
    const fs::path path =
        fs::path(LA_SOURCE_DIR) / "tests" / "captures" / "uart_counter_19200_8n1.sr";
    core::CaptureInfo info;
    Samples samples;
    std::string error;
    ASSERT_TRUE(core::read_capture_samples(path.string(), core::CaptureFormat::sr, {}, info,
                                           samples, error))
        << error;
    compare("uart_counter_19200_8n1.sr", "-i " + path.string(), samples, info.rate_hz, {"tx"});
}

TEST_F(UartEventsBesideSigrok, TheSimScene) {
    std::string error;
    const Samples samples = test_support::scene_samples("uart", 200000, error);
    ASSERT_EQ(error, "");
    const test_support::ScopedTempDir folder("kalvero-uart-events");
    const fs::path file = folder.path() / "uart.bin";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()),
               static_cast<std::streamsize>(samples.size()));
    compare("sim:uart", "-I binary:numchannels=4:samplerate=1000000 -i " + file.string(), samples,
            1000000, {"0", "1"});
}

}  // namespace
}  // namespace decode_test
