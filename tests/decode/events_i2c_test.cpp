// The events of the I2C and 24C02 decoders (decode/event.h): each item of
// traffic with its first and last sample by the rule of i2c_decoder.h, on
// hand-made captures; the same events for any chunking; the 24C02's bus
// events the I2C decoder's, its memory events between a byte and its
// acknowledge; the logs one writer of those events (the writer fed through a
// sink of another type writes what the decoder's own fast path writes); and
// beside sigrok-cli's i2c and eeprom24xx with --protocol-decoder-samplenum on
// the 24LC02B recording and the sim scenes: every address and data byte with
// sigrok's value, in sigrok's order, its start and end within one SCL period.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bus_builders.h"
#include "core/capture_formats.h"
#include "core/settings.h"
#include "decode/eeprom_24c02.h"
#include "decode/event.h"
#include "decode/i2c_decoder.h"
#include "decode/protocol_table.h"
#include "sigrok_cli.h"
#include "tests/support/scene_samples.h"

namespace decode_test {
namespace {

namespace fs = std::filesystem;
using decode::Direction;
using decode::Event;
using decode::EventKind;
using decode::EventRow;

// An event as one line, every field a test looks at: "data 86-149 master 55/8".
std::string show(const Event& e) {
    std::string s = std::string(decode::event_kind_name(e.kind)) + " " + std::to_string(e.start) +
                    "-" + std::to_string(e.end) + " " + std::string(decode::event_row_name(e.row));
    if (e.direction != Direction::none) s += " " + std::string(decode::direction_name(e.direction));
    if (e.has_address()) {
        char a[16];
        std::snprintf(a, sizeof a, " @%X", e.address);
        s += a + std::string("/") + std::to_string(e.address_bits);
    }
    if (e.has_value()) {
        char v[24];
        std::snprintf(v, sizeof v, " %llX/%u", static_cast<unsigned long long>(e.value),
                      e.value_bits);
        s += v;
    }
    for (uint8_t b : e.bytes) {
        char v[8];
        std::snprintf(v, sizeof v, " [%02X]", b);
        s += v;
    }
    if (!e.text.empty()) s += " \"" + std::string(e.text) + "\"";
    if (e.cut) s += " cut";
    return s;
}

std::vector<std::string> shown(const std::vector<Event>& events) {
    std::vector<std::string> out;
    for (const Event& e : events) out.push_back(show(e));
    return out;
}

// The events of `protocol` for `samples` fed `chunk` at a time (0: whole),
// with the list that holds their bytes and texts.
struct Decoded {
    std::unique_ptr<decode::EventList> list = std::make_unique<decode::EventList>();
    std::vector<Event> events;
};

Decoded events_of(uint16_t protocol, const Samples& samples, size_t chunk = 0) {
    Decoded out;
    std::unique_ptr<decode::Decoder> d = decode::make_event_decoder(protocol, *out.list);
    EXPECT_NE(d, nullptr);
    if (d == nullptr) return out;
    const size_t step = chunk == 0 ? std::max<size_t>(samples.size(), 1) : chunk;
    for (size_t at = 0; at < samples.size(); at += step)
        d->feed(samples.data() + at, std::min(step, samples.size() - at));
    d->finish();
    out.events = out.list->events();
    return out;
}

// What every event list must be: in time order of starts, each ending
// where it begins or later, none past the capture, only what the end cut
// ending at its last sample marked cut.
void expect_well_formed(const std::vector<Event>& events, size_t samples) {
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(show(events[i]));
        EXPECT_LE(events[i].start, events[i].end);
        EXPECT_LT(events[i].end, samples);
        if (i > 0) {
            EXPECT_LE(events[i - 1].start, events[i].start) << show(events[i - 1]);
        }
    }
}

std::vector<Event> without_row(const std::vector<Event>& events, EventRow row) {
    std::vector<Event> out;
    for (const Event& e : events)
        if (e.row != row) out.push_back(e);
    return out;
}

std::vector<std::string> i2c_of(const I2cBus& b) {
    const Decoded d = events_of(core::PROTOCOL_I2C, b.samples);
    expect_well_formed(d.events, b.samples.size());
    return shown(d.events);
}

TEST(I2cEvents, EachItemOfTrafficWithItsSpanDirectionAndValue) {
    // Each bit of I2cBus is 8 samples, SCL rising at its fifth and high to
    // its end: a byte from sample 10 on has its first rise at 14, its ninth
    // (the acknowledge's) at 78, and SCL falls at 82.
    struct Case {
        const char* name;
        I2cBus bus;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"a write, acknowledged, then a byte not; the STOP's setup rise is a 0 bit",
         I2cBus().start().byte(0xA0, true).byte(0x55, false).stop(),
         {"start 8-8 bits master", "address_write 14-77 address master @50/7 A0/8",
          "ack 78-81 bits slave", "data 86-149 data master 55/8", "nak 150-153 bits slave",
          "bit 158-159 bits master 0/1", "stop 160-160 bits master"}},
        {"a read: the slave's bytes, the master's acknowledges",
         I2cBus().start().byte(0xA1, true).byte(0x33, true).byte(0x44, false).stop(),
         {"start 8-8 bits master", "address_read 14-77 address master @50/7 A1/8",
          "ack 78-81 bits slave", "data 86-149 data slave 33/8", "ack 150-153 bits master",
          "data 158-221 data slave 44/8", "nak 222-225 bits master", "bit 230-231 bits master 0/1",
          "stop 232-232 bits master"}},
        {"a repeated START, its setup rise a 1 bit",
         I2cBus()
             .start()
             .byte(0xA0, true)
             .byte(0x10, true)
             .start()
             .byte(0xA1, true)
             .byte(0x33, false),
         {"start 8-8 bits master", "address_write 14-77 address master @50/7 A0/8",
          "ack 78-81 bits slave", "data 86-149 data master 10/8", "ack 150-153 bits slave",
          "bit 158-159 bits master 1/1", "repeated_start 160-160 bits master",
          "address_read 166-229 address master @50/7 A1/8", "ack 230-233 bits slave",
          "data 238-301 data slave 33/8", "nak 302-305 bits master cut"}},
        {"a STOP after 5 bits and its setup rise: a byte cut, its 6 bits",
         I2cBus().start().byte(0xA0, true).bits_of(0x16, 5).stop(),
         {"start 8-8 bits master", "address_write 14-77 address master @50/7 A0/8",
          "ack 78-81 bits slave", "data 86-127 data master 2C/6 cut", "stop 128-128 bits master"}},
        {"the capture ends inside a byte",
         I2cBus().start().byte(0xA0, true).bits_of(0x5, 3),
         {"start 8-8 bits master", "address_write 14-77 address master @50/7 A0/8",
          "ack 78-81 bits slave", "data 86-105 data master 5/3 cut"}},
        {"bytes before any START have no direction",
         I2cBus().byte(0x12, true).stop(),
         {"data 12-75 data 12/8", "ack 76-79 bits", "bit 84-85 bits master 0/1",
          "stop 86-86 bits master"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(i2c_of(c.bus), c.events);
    }
    // SCL still high after the acknowledge when the capture ends: cut there.
    I2cBus b;
    b.start().byte(0xA0, false);
    b.samples.resize(b.samples.size() - 1);
    EXPECT_EQ(i2c_of(b), (std::vector<std::string>{"start 8-8 bits master",
                                                   "address_write 14-77 address master @50/7 A0/8",
                                                   "nak 78-80 bits slave cut"}));
}

// The bus of sigrok's and our tests: random changes of SCL, SDA or both, the
// upper channels noise.
Samples random_bus(std::mt19937& gen, size_t size, unsigned per_mille) {
    Samples s(size);
    uint8_t v = 3;
    for (size_t i = 0; i < size; ++i) {
        if (gen() % 1000 < per_mille) v ^= static_cast<uint8_t>(1 + gen() % 3);
        s[i] = static_cast<uint8_t>((v & 3) | (gen() & 0xF0));
    }
    return s;
}

// A busy 24C02: random writes and reads, NACKs, cut bytes, other devices.
Samples random_eeprom_traffic(std::mt19937& gen, int transactions) {
    I2cBus b;
    for (int t = 0; t < transactions; ++t) {
        const uint8_t selects[] = {0xA0, 0xA1, 0xA2, 0xA3, 0x90, 0x91};
        b.start().byte(selects[gen() % 6], gen() % 10 != 0);
        for (unsigned n = gen() % 6; n-- > 0;) b.byte(static_cast<uint8_t>(gen()), gen() % 6 != 0);
        if (gen() % 8 == 0) b.bits_of(gen(), 2 + gen() % 6);
        if (gen() % 3 == 0) {
            b.start().byte(gen() % 2 ? 0xA1 : 0xA3, gen() % 10 != 0);
            for (unsigned n = gen() % 6; n-- > 0;)
                b.byte(static_cast<uint8_t>(gen()), gen() % 4 != 0);
        }
        b.stop();
    }
    return b.samples;
}

TEST(TwentyFourC02Events, TheBusEventsOfTheI2cDecoderAndAMemoryEventForEachByte) {
    I2cBus b;
    b.start().byte(0xA0, true).byte(0x10, true).byte(0x55, true);
    b.start().byte(0xA1, true).byte(0x33, true).byte(0x44, false).stop();
    b.start().byte(0x90, true).byte(0x77, true).stop();
    const Decoded decoded = events_of(core::PROTOCOL_24C02, b.samples);
    const std::vector<Event>& all = decoded.events;
    expect_well_formed(all, b.samples.size());
    std::vector<Event> memory;
    for (const Event& e : all)
        if (e.row == EventRow::memory) memory.push_back(e);
    EXPECT_EQ(shown(memory),
              (std::vector<std::string>{"command 86-149 memory master @10/8 10/8 \"word address\"",
                                        "write 158-221 memory master @10/8 55/8 [55]",
                                        "read 310-373 memory slave @11/8 33/8 [33]",
                                        "read 382-445 memory slave @12/8 44/8 [44]"}));
    // Each between its byte and the acknowledge.
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].row != EventRow::memory) continue;
        ASSERT_TRUE(i > 0 && i + 1 < all.size());
        EXPECT_EQ(all[i - 1].start, all[i].start);
        EXPECT_EQ(all[i - 1].kind, EventKind::data);
        EXPECT_TRUE(all[i + 1].kind == EventKind::ack || all[i + 1].kind == EventKind::nak);
    }
    std::mt19937 gen(3);
    const Samples busy = random_eeprom_traffic(gen, 300);
    for (const Samples* s : {static_cast<const Samples*>(&b.samples), &busy}) {
        EXPECT_EQ(shown(without_row(events_of(core::PROTOCOL_24C02, *s).events, EventRow::memory)),
                  shown(events_of(core::PROTOCOL_I2C, *s).events));
    }
}

// The captures of the tests below: hand-made, random, the recording and
// the scenes.
struct Named {
    std::string name;
    Samples samples;
};

std::vector<Named> many_captures() {
    std::vector<Named> out;
    std::mt19937 gen(11);
    for (unsigned per_mille : {30u, 300u, 1000u})
        out.push_back(
            {"random bus " + std::to_string(per_mille), random_bus(gen, 30000, per_mille)});
    out.push_back({"random 24C02 traffic", random_eeprom_traffic(gen, 200)});
    std::string error;
    for (const char* scene : {"i2c", "demo"})
        out.push_back(
            {std::string("sim:") + scene, test_support::scene_samples(scene, 60000, error)});
    core::CaptureInfo info;
    Samples rec;
    EXPECT_TRUE(core::read_capture_samples(
        (fs::path(LA_SOURCE_DIR) / "tests" / "captures" / "24c02_fx2_powerup.sr").string(),
        core::CaptureFormat::sr, {}, info, rec, error))
        << error;
    out.push_back({"24LC02B recording", rec});
    return out;
}

TEST(I2cEvents, TheSameEventsForAnyChunking) {
    for (const Named& c : many_captures()) {
        SCOPED_TRACE(c.name);
        for (uint16_t protocol : {core::PROTOCOL_I2C, core::PROTOCOL_24C02}) {
            const Decoded decoded = events_of(protocol, c.samples);
            const std::vector<std::string> whole = shown(decoded.events);
            expect_well_formed(decoded.events, c.samples.size());
            ASSERT_FALSE(whole.empty());
            for (size_t chunk : {size_t{1}, size_t{7}, size_t{4096}})
                EXPECT_EQ(shown(events_of(protocol, c.samples, chunk).events), whole)
                    << "protocol " << protocol << ", chunks of " << chunk;
        }
    }
}

// A sink that is no log writer, so the decoders hand their events to the
// writer through it, a call each, as to any other sink.
class Through final : public decode::EventSink {
  public:
    explicit Through(decode::EventSink& to) : to_(to) {}
    void begin() override { to_.begin(); }
    void event(const Event& e) override { to_.event(e); }
    void info(std::string_view t) override { to_.info(t); }
    void memory_map(const decode::MemoryMap& m, unsigned n, std::string_view l) override {
        to_.memory_map(m, n, l);
    }
    void finish() override { to_.finish(); }

  private:
    decode::EventSink& to_;
};

// The log through the protocol table (the decoder writes its writer's
// lines itself) and through the writer fed the events, plain and numbered.
template <class Writer>
void expect_one_writer(uint16_t protocol, const Samples& s, size_t chunk) {
    for (bool numbered : {false, true}) {
        SCOPED_TRACE(numbered ? "numbered" : "plain");
        decode::StringSink fast_text, events_text;
        decode::NumberedSink fast_numbered(fast_text), events_numbered(events_text);
        decode::LogSink& fast = numbered ? static_cast<decode::LogSink&>(fast_numbered) : fast_text;
        decode::LogSink& slow =
            numbered ? static_cast<decode::LogSink&>(events_numbered) : events_text;
        std::unique_ptr<decode::Decoder> a = decode::make_decoder(protocol, fast);
        Writer writer(slow);
        Through through(writer);
        std::unique_ptr<decode::Decoder> b = decode::make_event_decoder(protocol, through);
        for (size_t at = 0; at < s.size(); at += chunk) {
            a->feed(s.data() + at, std::min(chunk, s.size() - at));
            b->feed(s.data() + at, std::min(chunk, s.size() - at));
        }
        a->finish();
        b->finish();
        EXPECT_EQ(events_text.text(), fast_text.text());
        EXPECT_GT(fast_text.text().size(), 100u);
    }
}

TEST(I2cEvents, TheLogsAreOneWriterOfTheEvents) {
    for (const Named& c : many_captures()) {
        SCOPED_TRACE(c.name);
        for (size_t chunk : {size_t{7}, size_t{1} << 20}) {
            expect_one_writer<decode::I2cLogWriter>(core::PROTOCOL_I2C, c.samples, chunk);
            expect_one_writer<decode::Eeprom24c02LogWriter>(core::PROTOCOL_24C02, c.samples, chunk);
        }
    }
}

// ---- beside sigrok-cli ----

// "629707-629707 i2c-1: Start" lines.
uint64_t distance(uint64_t a, uint64_t b) {
    return a > b ? a - b : b - a;
}

struct SigrokCapture {
    std::string name, input;
    Samples samples;
    fs::path made;
    ~SigrokCapture() {
        std::error_code ignored;
        if (!made.empty()) fs::remove(made, ignored);
    }
};

// The recording as it is (its channels SCL and SDA), a scene written as a
// binary file at one sample a microsecond (channels 0 and 1).
void load(SigrokCapture& c, const std::string& what, std::string& channels) {
    std::string error;
    if (what == "24c02_fx2_powerup.sr") {
        const fs::path path = fs::path(LA_SOURCE_DIR) / "tests" / "captures" / what;
        core::CaptureInfo info;
        ASSERT_TRUE(core::read_capture_samples(path.string(), core::CaptureFormat::sr, {}, info,
                                               c.samples, error))
            << error;
        c.input = "-i " + path.string();
        channels = "scl=SCL:sda=SDA";
    } else {
        c.samples = test_support::scene_samples(what, 200000, error);
        ASSERT_EQ(error, "");
        c.made = fs::temp_directory_path() /
                 ("kalvero-events-i2c-" + std::to_string(::getpid()) + "-" + what + ".bin");
        std::ofstream(c.made, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.samples.data()),
                   static_cast<std::streamsize>(c.samples.size()));
        c.input = "-I binary:numchannels=4:samplerate=1000000 -i " + c.made.string();
        channels = "scl=0:sda=1";
    }
    c.name = what;
}

std::string hex2(unsigned v) {
    char h[4];
    std::snprintf(h, sizeof h, "%02X", v);
    return h;
}

// sigrok's text for one of our events, "" for none of its annotations:
// a START or STOP, an address (7 bits), a byte, an acknowledge.
std::string sigrok_text(const Event& e) {
    const std::string v = hex2(static_cast<unsigned>(e.value));
    switch (e.kind) {
        case EventKind::start:
            return "Start";
        case EventKind::repeated_start:
            return "Start repeat";
        case EventKind::stop:
            return "Stop";
        case EventKind::ack:
            return "ACK";
        case EventKind::nak:
            return "NACK";
        case EventKind::address_read:
            return "Address read: " + hex2(e.address);
        case EventKind::address_write:
            return "Address write: " + hex2(e.address);
        case EventKind::data:
            if (e.cut) return "";
            return (e.direction == Direction::slave ? "Data read: " : "Data write: ") + v;
        default:
            return "";  // the SCL rise that sets up a START or STOP: no annotation of sigrok's
    }
}

class I2cEventsBesideSigrok : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(std::system("command -v sigrok-cli >/dev/null 2>&1"), 0)
            << "sigrok-cli is not installed: scripts/install-deps installs it (Debian package "
               "sigrok-cli)";
    }
};

TEST_F(I2cEventsBesideSigrok, EveryByteWithSigroksValueInItsOrderWithinAnSclPeriod) {
    for (const char* what : {"24c02_fx2_powerup.sr", "i2c", "demo"}) {
        SigrokCapture c;
        std::string channels;
        load(c, what, channels);
        SCOPED_TRACE(c.name);
        // The R/W bit's annotation ("Read", "Write") is of the address's class.
        std::vector<Annotation> theirs;
        for (const Annotation& a :
             annotations(sigrok(c.input + " -P i2c:" + channels +
                                " -A i2c=start:repeat-start:stop:ack:nack:address-read:"
                                "address-write:data-read:data-write "
                                "--protocol-decoder-samplenum")))
            if (a.text != "Read" && a.text != "Write") theirs.push_back(a);
        const Decoded decoded = events_of(core::PROTOCOL_I2C, c.samples);
        const std::vector<Event>& ours = decoded.events;
        ASSERT_GT(theirs.size(), 20u);
        size_t k = 0, bytes = 0;
        uint64_t period = 0;  // the last byte's bit time
        for (const Event& e : ours) {
            const std::string text = sigrok_text(e);
            if (text.empty()) continue;
            SCOPED_TRACE(show(e));
            ASSERT_LT(k, theirs.size()) << "sigrok has no more annotations";
            const Annotation& a = theirs[k++];
            ASSERT_EQ(a.text, text) << "sigrok's at " << a.start;
            if (e.kind == EventKind::data || e.kind == EventKind::address_read ||
                e.kind == EventKind::address_write) {
                period = (e.end + 1 - e.start) / 8;
                ++bytes;
            }
            // sigrok's end is the sample where the next item begins; ours the
            // last the event covers.
            EXPECT_LE(distance(e.start, a.start), period) << "sigrok's " << a.start << "-" << a.end;
            EXPECT_LE(distance(e.end, a.end), period) << "sigrok's " << a.start << "-" << a.end;
        }
        EXPECT_EQ(k, theirs.size());
        EXPECT_GT(bytes, 10u);
    }
}

// eeprom24xx's "Data byte AA: VV" and "Word address byte: AA" beside our
// memory events. By design: where no address is known yet (the recording's
// power-up read) we give the read no address; eeprom24xx says 00.
TEST_F(I2cEventsBesideSigrok, TwentyFourC02MemoryEventsAreEeprom24xxsCells) {
    for (const char* what : {"24c02_fx2_powerup.sr", "i2c", "demo"}) {
        SigrokCapture c;
        std::string channels;
        load(c, what, channels);
        SCOPED_TRACE(c.name);
        const std::vector<Annotation> theirs =
            annotations(sigrok(c.input + " -P i2c:" + channels +
                               ",eeprom24xx -A eeprom24xx=word-addr-byte:data-byte "
                               "--protocol-decoder-samplenum"));
        const Decoded decoded = events_of(core::PROTOCOL_24C02, c.samples);
        std::vector<Event> ours;
        for (const Event& e : decoded.events)
            if (e.row == EventRow::memory) ours.push_back(e);
        ASSERT_EQ(ours.size(), theirs.size());
        ASSERT_GT(ours.size(), 5u);
        size_t unknown = 0;
        for (size_t i = 0; i < ours.size(); ++i) {
            const Event& e = ours[i];
            const Annotation& a = theirs[i];
            SCOPED_TRACE(show(e) + " beside " + a.text);
            const std::string v = hex2(static_cast<unsigned>(e.value));
            if (e.kind == EventKind::command) {
                EXPECT_EQ(a.text, "Word address byte: " + v);
            } else if (!e.has_address()) {
                EXPECT_EQ(a.text, "Data byte 00: " + v);
                ++unknown;
            } else {
                EXPECT_EQ(a.text, "Data byte " + hex2(e.address) + ": " + v);
            }
            const uint64_t period = (e.end + 1 - e.start) / 8;
            EXPECT_LE(distance(e.start, a.start), period);
            EXPECT_LE(distance(e.end, a.end), period);
        }
        EXPECT_EQ(unknown, c.name == "24c02_fx2_powerup.sr" ? 1u : 0u);
    }
}

}  // namespace
}  // namespace decode_test
