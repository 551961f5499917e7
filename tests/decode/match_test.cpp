// The match expression: a table of expressions against hand-made captures of
// each protocol, with the samples of every match found (each kind, address
// ranges, sequences across frames and across the chunks the samples come
// in, ","), the same matches for every chunking, the search from a place in
// kept events, and the errors of bad expressions, one line naming the word.
#include "decode/match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "decode/protocol_table.h"
#include "serial_bus_builders.h"
#include "tests/support/scene_samples.h"

namespace decode_test {
namespace {

using decode::Event;
using decode::KeptEvent;

const decode::Protocol& protocol(const char* name) {
    const decode::Protocol* p = decode::protocol_by_short_name(name);
    EXPECT_NE(p, nullptr) << name;
    return *p;
}

// "120-299 data data data": a match's samples and its events' kinds.
std::string text_of(const decode::Match& m) {
    std::string s = std::to_string(m.start) + "-" + std::to_string(m.end);
    for (const Event& e : m.events) s += " " + std::string(decode::event_kind_name(e.kind));
    return s;
}

// The matches of `expression` over `samples` decoded by `name` with
// `options`, the samples fed in chunks of `chunk` (0: whole).
std::vector<std::string> matches_of(const char* name, const std::string& expression,
                                    const Samples& samples,
                                    const decode::ProtocolOptions& options = {}, size_t chunk = 0) {
    decode::MatchExpression parsed;
    std::string error;
    EXPECT_TRUE(decode::parse_match(expression, protocol(name), parsed, error)) << error;
    std::vector<std::string> found;
    decode::MatchCallback to_text([&](const decode::Match& m) { found.push_back(text_of(m)); });
    decode::Matcher matcher(parsed, to_text);
    auto decoder = decode::make_event_decoder(protocol(name).number, matcher, options);
    if (chunk == 0) chunk = samples.size() + 1;
    for (size_t i = 0; i < samples.size(); i += chunk)
        decoder->feed(samples.data() + i, std::min(chunk, samples.size() - i));
    decoder->finish();
    EXPECT_EQ(matcher.matches(), found.size());
    return found;
}

std::vector<KeptEvent> events_of(const char* name, const Samples& samples,
                                 const decode::ProtocolOptions& options = {}) {
    decode::EventList list;
    auto decoder = decode::make_event_decoder(protocol(name).number, list, options);
    decoder->feed(samples.data(), samples.size());
    decoder->finish();
    return list.kept();
}

struct Case {
    const char* expression;
    std::vector<std::string> found;
};

void check(const char* name, const Samples& samples, const std::vector<Case>& cases,
           const decode::ProtocolOptions& options = {}) {
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(name) + ": " + c.expression);
        EXPECT_EQ(matches_of(name, c.expression, samples, options), c.found);
        // Any chunking gives the same: a sequence's bytes in chunks of their own.
        for (size_t chunk : {1, 7, 64, 1000})
            EXPECT_EQ(matches_of(name, c.expression, samples, options, chunk), c.found) << chunk;
    }
}

// I2C: "ERR" written to 50; "ER" and "R" written to 50 with a STOP
// between; "OK" read from 51, the master's NAK after it; a select of 57 that
// nothing acknowledges.
Samples i2c_capture() {
    I2cBus bus;
    bus.start().byte(0xA0, true).byte('E', true).byte('R', true).byte('R', true).stop();
    bus.start().byte(0xA0, true).byte('E', true).byte('R', true).stop();
    bus.start().byte(0xA0, true).byte('R', true).stop();
    bus.start().byte(0xA3, true).byte('O', true).byte('K', false).stop();
    bus.start().byte(0xAE, false).stop();
    return bus.samples;
}

// Two UART lines drawn apart, one sample of both lines a sample of each.
Samples both_lines(const UartBus& rx, const UartBus& tx) {
    Samples s(std::max(rx.samples.size(), tx.samples.size()), 0x03);
    for (size_t i = 0; i < rx.samples.size(); ++i)
        s[i] = static_cast<uint8_t>((s[i] & ~1) | rx.samples[i]);
    for (size_t i = 0; i < tx.samples.size(); ++i)
        s[i] = static_cast<uint8_t>((s[i] & ~2) | tx.samples[i]);
    return s;
}

decode::ProtocolOptions uart_options() {
    decode::ProtocolOptions o;
    o.uart.baud = 10000;
    o.sample_rate_hz = 100000;  // 10 samples a bit
    return o;
}

// RX: "ER", a long gap, "R", a frame 44 with a framing error, "R", a break,
// "RR"; TX: "OK\r".
Samples uart_capture() {
    UartBus rx(10, 0x01), tx(10, 0x02);
    rx.bytes({'E', 'R'}).idle(40).frame('R').idle(2).frame(0x44, 8, -1, 1, false).idle(2);
    rx.frame('R').idle(2).level(false, 200).idle(3).bytes({'R', 'R'}).idle(4);
    tx.idle(30).bytes({'O', 'K', '\r'}).idle(4);
    return both_lines(rx, tx);
}

// SPI mode 0: MOSI 9F DE, MISO FF DE then the next transfer MOSI AD, MISO AD.
Samples spi_capture() {
    SpiBus b;
    b.select().bytes({0x9F, 0xDE}, {0xFF, 0xDE}).deselect();
    b.select().bytes({0xAD}, {0xAD}).deselect();
    return b.samples;
}

constexpr uint64_t ROM = 0x3F000000C8CF9B28ull;

// 1-Wire: reset, Match ROM of ROM, Read Scratchpad (BE) and two bytes; a
// reset nothing answers.
Samples onewire_capture() {
    OneWireBus b;
    b.reset().byte(0x55).rom(ROM).byte(0xBE).bytes({0x50, 0x05}).high(100);
    b.reset(false).high(100);
    return b.samples;
}

// 93C46: EWEN, WRITE 05=1234 and its ready, READ 06=5678.
Samples microwire_capture() {
    MicrowireBus b;
    b.select().command(0, 0x30).deselect();
    b.select().command(1, 0x05).data_in(0x1234).deselect().busy_then_ready();
    b.select().command(2, 0x06, 0);
    b.data_out(0x5678).deselect();
    return b.samples;
}

// A 25-series flash: READ 001000 giving "OK", then RDSR 00.
Samples flash_capture() {
    SpiBus b;
    b.select().bytes({0x03, 0x00, 0x10, 0x00, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF, 'O', 'K'}).deselect();
    b.select().bytes({0x05, 0}, {0xFF, 0x00}).deselect();
    return b.samples;
}

TEST(Match, I2c) {
    check("i2c", i2c_capture(),
          {
              {"nak", {"918-921 nak", "1006-1009 nak"}},
              {"addr=57 nak", {"1006-1009 nak"}},
              {"addr=50-57 nak", {"918-921 nak", "1006-1009 nak"}},
              {"addr=50 nak", {}},
              {"read", {"710-773 address_read"}},
              {"write addr=50",
               {"14-77 address_write", "318-381 address_write", "550-613 address_write"}},
              {"start",
               {"8-8 start", "312-312 start", "544-544 start", "704-704 start", "936-936 start"}},
              {"stop master addr=51", {"928-928 stop"}},
              {"data=4B", {"854-917 data"}},
              {"slave data=4B", {"854-917 data"}},
              {"master data=4B", {}},
              // The acknowledges between the bytes keep the run; the STOP
              // between "ER" and "R" ends it.
              {"\"ERR\"", {"86-293 data data data"}},
              {"hex:45 52", {"86-221 data data", "390-525 data data"}},
              {"hex:4552", {"86-221 data data", "390-525 data data"}},
              {"\"R\"", {"158-221 data", "230-293 data", "462-525 data", "622-685 data"}},
              {"\"RR\"", {"158-293 data data"}},
              {"\"OK\"", {"782-917 data data"}},
              {"slave \"OK\"", {"782-917 data data"}},
              {"master \"OK\"", {}},
              {"addr=51 \"OK\"", {"782-917 data data"}},
              {"addr=50 \"OK\"", {}},
              {"\"OK\", nak", {"782-917 data data", "918-921 nak", "1006-1009 nak"}},
              {"read, addr=57 nak", {"710-773 address_read", "1006-1009 nak"}},
              {"nak, addr=57 nak", {"918-921 nak", "1006-1009 nak"}},
              {"cut", {}},
          });
}

// A sink that has a use only for some kinds is handed only those by the I2C
// decoder, the same events as among all of them.
TEST(Match, TheI2cDecoderHandsOnTheKindsWanted) {
    class Wanting final : public decode::EventSink {
      public:
        void event(const Event& e) override { kinds.push_back(text(e)); }
        uint64_t wanted_kinds() const override {
            return uint64_t{1} << static_cast<unsigned>(decode::EventKind::nak) |
                   uint64_t{1} << static_cast<unsigned>(decode::EventKind::stop);
        }
        static std::string text(const Event& e) {
            return std::string(decode::event_kind_name(e.kind)) + " " + std::to_string(e.start);
        }
        std::vector<std::string> kinds;
    } wanting;
    const Samples s = i2c_capture();
    auto decoder = decode::make_event_decoder(protocol("i2c").number, wanting, {});
    for (size_t i = 0; i < s.size(); i += 5)
        decoder->feed(s.data() + i, std::min<size_t>(5, s.size() - i));
    decoder->finish();
    std::vector<std::string> expected;
    for (const KeptEvent& k : events_of("i2c", s))
        if (k.event.kind == decode::EventKind::nak || k.event.kind == decode::EventKind::stop)
            expected.push_back(Wanting::text(k.event));
    EXPECT_EQ(expected.size(), 7u);
    EXPECT_EQ(wanting.kinds, expected);
}

TEST(Match, Uart) {
    check("uart", uart_capture(),
          {
              // However long the line idles between two frames.
              {"\"ERR\"", {"20-719 frame frame frame"}},
              // A framing error and a break end a run: the R between them is alone.
              {"\"RR\"", {"120-719 frame frame", "1210-1409 frame frame"}},
              {"rx \"R\"",
               {"120-219 frame", "620-719 frame", "860-959 frame", "1210-1309 frame",
                "1310-1409 frame"}},
              {"\"OK\\r\"", {"320-619 frame frame frame"}},
              {"tx hex:4F 4B 0D", {"320-619 frame frame frame"}},
              {"rx \"OK\\r\"", {}},
              {"\"\\x4FK\"", {"320-519 frame frame"}},
              {"break", {"980-1079 break"}},
              {"error", {"740-839 framing_error"}},
              {"framing_error, break", {"740-839 framing_error", "980-1079 break"}},
              {"data=44", {"740-839 framing_error"}},
              {"tx data=D", {"520-619 frame"}},
              {"cut", {}},
          },
          uart_options());
}

// A run that stops matching falls back to the longest part of the sequence
// it still ends with; matches do not overlap.
TEST(Match, SequenceFallsBack) {
    UartBus rx;
    for (char c : std::string("AAABABABAC")) rx.frame(static_cast<unsigned>(c));
    rx.idle(2);
    // Frame i runs from 20 + 100 i to 119 + 100 i.
    check("uart", rx.samples,
          {
              {"\"AAB\"", {"120-419 frame frame frame"}},
              {"\"ABAB\"", {"220-619 frame frame frame frame"}},
              {"\"ABAC\"", {"620-1019 frame frame frame frame"}},
              {"\"AB\"", {"220-419 frame frame", "420-619 frame frame", "620-819 frame frame"}},
              {"\"AAAA\"", {}},
          },
          uart_options());
}

TEST(Match, Spi) {
    check("spi", spi_capture(),
          {
              {"select", {"8-8 select", "148-148 select"}},
              {"transfer", {"8-140 transfer", "148-216 transfer"}},
              {"mosi data=9F", {"14-74 word"}},
              {"data=DE", {"78-138 word", "78-138 word"}},
              // MOSI's DE AD has the end of a transfer between.
              {"hex:DE AD", {}},
              {"hex:DE", {"78-138 word", "78-138 word"}},
              {"miso hex:FF DE", {"14-138 word word"}},
              {"mosi hex:FF DE", {}},
              {"word miso, transfer",
               {"14-74 word", "78-138 word", "8-140 transfer", "154-214 word", "148-216 transfer"}},
          });
}

TEST(Match, OneWire) {
    check(
        "1wire", onewire_capture(),
        {
            {"reset", {"100-599 reset", "7920-8419 reset"}},
            {"presence data=0, presence data=1", {}},
            {"rom_command", {"1100-1652 rom_command"}},
            // The ROM code's own, and the bytes of the device it selected.
            {"addr=3F000000C8CF9B28 byte", {"6140-6692 byte", "6700-7252 byte", "7260-7812 byte"}},
            {"addr=3F000000C8CF9B28 rom_code", {"1660-6132 rom_code"}},
            {"addr=3F000000C8CF9B00-3F000000C8CF9BFF crc", {"1660-6132 crc"}},
            {"addr=28 byte", {}},
            {"slave hex:50 05", {"6700-7812 byte byte"}},
            // The function command is the master's, the answer the device's.
            {"hex:BE 50", {}},
            {"error", {}},
        });
}

TEST(Match, Microwire93c46) {
    check("93c46", microwire_capture(),
          {
              {"write addr=5 data=1234", {"92-295 write"}},
              {"write addr=6", {}},
              {"read", {"406-526 read"}},
              {"addr=6", {"326-398 command", "406-526 read"}},
              {"data=5678", {"406-526 read"}},
              {"status", {"312-312 status"}},
              {"command, erase", {"8-83 command", "326-398 command"}},
          });
}

TEST(Match, Flash25) {
    check("25flash", flash_capture(),
          {
              {"read addr=1000", {"14-396 read"}},
              {"command", {"14-74 command", "410-470 command"}},
              // The data bytes of the command that named 001000.
              {"addr=1000 miso \"OK\"", {"270-394 data data"}},
              {"addr=1001-FFFFFF \"OK\"", {}},
              {"miso data=0", {"474-534 data"}},
          });
}

// What the viewer's search finds from a place: the first match that starts
// there or later, of the events that start there or later, the address
// byte before it still naming the transaction.
TEST(Match, FindFromAPlace) {
    const std::vector<KeptEvent> kept = events_of("i2c", i2c_capture());
    decode::MatchExpression e;
    std::string error;
    ASSERT_TRUE(decode::parse_match("\"ER\", addr=51 nak", protocol("i2c"), e, error)) << error;
    struct Find {
        uint64_t from;
        uint64_t start, end;  // 0, 0: none
    };
    for (const Find& f : std::vector<Find>{{0, 86, 221},
                                           {86, 86, 221},
                                           {87, 390, 525},
                                           {391, 918, 921},
                                           {918, 918, 921},
                                           {919, 0, 0}}) {
        SCOPED_TRACE(f.from);
        const auto found = decode::find_match(kept, e, f.from);
        if (f.start == 0) {
            EXPECT_FALSE(found);
            continue;
        }
        ASSERT_TRUE(found);
        EXPECT_EQ(found->start, f.start);
        EXPECT_EQ(found->end, f.end);
        EXPECT_EQ(kept[found->first].event.start, f.start);
        EXPECT_EQ(kept[found->last].event.end, f.end);
    }
}

// What the tables say their events are (kind, direction, address and value
// widths) holds for every event the protocols' scenes give, so that no
// expression for what a decoder reports is refused.
TEST(Match, TheLimitsHoldForEveryEventOfTheScenes) {
    decode::use_protocols();
    for (const decode::Protocol& p : decode::protocols()) {
        SCOPED_TRACE(p.short_name);
        const std::string scene = p.short_name == std::string("24c02") ? "i2c" : p.short_name;
        std::string error;
        const Samples samples = test_support::scene_samples(scene, 200000, error);
        ASSERT_EQ(error, "");
        for (const KeptEvent& k : events_of(p.short_name, samples)) {
            const Event& e = k.event;
            SCOPED_TRACE(std::string(decode::event_kind_name(e.kind)));
            const auto& m = p.match;
            EXPECT_NE(std::find(m.kinds.begin(), m.kinds.end(), e.kind), m.kinds.end());
            const bool direction_told = e.direction == decode::Direction::none ||
                                        std::find(m.directions.begin(), m.directions.end(),
                                                  e.direction) != m.directions.end();
            EXPECT_TRUE(direction_told) << decode::direction_name(e.direction);
            EXPECT_LE(e.address_bits, m.address_bits);
            if (e.kind == decode::EventKind::rom_code) {
                EXPECT_LE(e.value_bits, m.address_bits);
            }
            // The values data= finds: not a command's code, an erase's size,
            // an address byte or a bit.
            const bool data_value =
                e.has_value() && !e.cut && e.kind != decode::EventKind::command &&
                e.kind != decode::EventKind::erase && e.row != decode::EventRow::address &&
                e.row != decode::EventRow::bits;
            if (data_value) {
                EXPECT_LE(e.value_bits, m.value_bits);
            }
        }
    }
}

// A quoted text is one word whatever it holds; "," and spaces outside split.
TEST(Match, TheWordsOfAnExpression) {
    decode::MatchExpression e;
    std::string error;
    ASSERT_TRUE(decode::parse_match("mosi \"a, \\\"b\\\"\\x41\",miso addr=50-57  ,hex:DE AD\tBEEF",
                                    protocol("25flash"), e, error))
        << error;
    ASSERT_EQ(e.alternatives.size(), 3u);
    EXPECT_EQ(e.alternatives[0].bytes, (std::vector<uint8_t>{'a', ',', ' ', '"', 'b', '"', 'A'}));
    EXPECT_EQ(e.alternatives[1].bytes, std::vector<uint8_t>{});
    EXPECT_TRUE(e.alternatives[1].has_address);
    EXPECT_EQ(e.alternatives[1].address_low, 0x50u);
    EXPECT_EQ(e.alternatives[1].address_high, 0x57u);
    EXPECT_EQ(e.alternatives[2].bytes, (std::vector<uint8_t>{0xDE, 0xAD, 0xBE, 0xEF}));
}

struct Bad {
    const char* protocol;
    const char* expression;
    const char* error;
};

TEST(Match, BadExpressions) {
    const std::vector<Bad> cases = {
        {"i2c", "",
         "empty expression: expected a kind (nak, error, break, start, stop, read, write, erase, "
         "...), addr=HEX, data=HEX, a direction (master or slave), \"TEXT\" or hex:BYTES"},
        {"i2c", "   ", nullptr},
        {"i2c", "nack",
         "\"nack\" is no term: expected a kind (nak, error, break, start, stop, read, write, "
         "erase, ...), addr=HEX, data=HEX, a direction (master or slave), \"TEXT\" or hex:BYTES"},
        {"i2c", "addr=400", "\"addr=400\": i2c's addresses are 7 bits (0-7F)"},
        {"i2c", "addr=50-80", "\"addr=50-80\": i2c's addresses are 7 bits (0-7F)"},
        {"24c02", "addr=100", "\"addr=100\": 24c02's addresses are 8 bits (0-FF)"},
        {"i2c", "addr=",
         "\"addr=\": expected a hex address or range after addr= (addr=50, "
         "addr=50-57)"},
        {"i2c", "addr=5G", nullptr},
        {"i2c", "addr=57-50", "\"addr=57-50\": the range's first address is above its last"},
        {"i2c", "addr=50 addr=51",
         "\"addr=51\": no address is in this and the addr= before it too (\",\" between them "
         "finds either)"},
        {"uart", "addr=50", "\"addr=50\": uart's events carry no address"},
        {"i2c", "data=1FF", "\"data=1FF\": i2c's values are 8 bits (0-FF)"},
        {"i2c", "data=", "\"data=\": expected a hex value after data= (data=A5)"},
        {"i2c", "data=41 data=42",
         "\"data=42\": an event has one value, and the data= before it is another (\",\" between "
         "them finds either)"},
        {"i2c", "rx", "\"rx\": i2c's events tell master or slave"},
        {"uart", "nak",
         "\"nak\": uart's events are never this kind (they are frame, parity_error, "
         "framing_error, break, warning)"},
        {"i2c", "error",
         "\"error\": i2c's events are never this kind (they are start, repeated_start, stop, "
         "address_read, address_write, data, ack, nak, bit)"},
        {"spi", "ack, start", nullptr},
        {"sda2506", "status", nullptr},
        {"cxk101x", "master", "\"master\": cxk101x's events tell no direction"},
        {"uart", "rx tx",
         "\"tx\": no event is both this and \"rx\" (\",\" between them finds either)"},
        {"i2c", "start stop",
         "\"stop\": no event is both this and \"start\" (\",\" between them finds either)"},
        {"i2c", "nak ,",
         "\",\" with nothing after it: expected a kind (nak, error, break, start, "
         "stop, read, write, erase, ...), addr=HEX, data=HEX, a direction "
         "(master or slave), \"TEXT\" or hex:BYTES"},
        {"i2c", ", nak", nullptr},
        {"i2c", "nak,,ack", nullptr},
        {"uart", "\"ERR", "\"ERR: the text has no closing quote"},
        {"uart", "\"ERR\"x", "\"\"ERR\"x\": expected a space or \",\" after the closing quote"},
        {"uart", "\"\"", "\"\"\"\": an empty text matches nothing (\"ERR\")"},
        {"uart", "\"a\\q\"", "\"\"a\\q\"\": \\q is no escape (\\r \\n \\t \\0 \\xHH \\\\ \\\")"},
        {"uart", "\"\\xZ\"", "\"\"\\xZ\"\": \\x takes one or two hex digits (\\x0D)"},
        {"uart", "hex:", "\"hex:\": expected hex bytes after hex: (hex:DE AD)"},
        {"uart", "hex:ABC", "\"hex:ABC\": expected hex digits in pairs after hex: (hex:DE AD)"},
        {"uart", "\"A\" \"B\"",
         "\"\"B\"\": one sequence an alternative (\",\" between two finds either)"},
        {"uart", "break \"ERR\"",
         "\"\"ERR\"\": beside a sequence only a direction and addr= may stand (its events are "
         "bytes; \",\" between them finds either)"},
        {"93c46", "\"A\"",
         "\"\"A\"\": 93c46's events carry no bus bytes for a sequence (data= finds a read's or "
         "write's value)"},
        {"sda2506", "hex:41", nullptr},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(std::string(c.protocol) + ": " + c.expression);
        decode::MatchExpression e;
        e.text = "kept";
        std::string error;
        EXPECT_FALSE(decode::parse_match(c.expression, protocol(c.protocol), e, error));
        if (c.error != nullptr) {
            EXPECT_EQ(error, c.error);
        }
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find('\n'), std::string::npos);
        // A bad expression leaves the one held as it was.
        EXPECT_EQ(e.text, "kept");
        EXPECT_TRUE(e.alternatives.empty());
    }
}

}  // namespace
}  // namespace decode_test
