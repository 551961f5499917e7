// A decoder whose sink is its own protocol's log writer writes the writer's
// lines itself, without building the events (the I2C and 24C02 walks, the
// SPI and flash words): the log must be byte for byte what the writer makes
// of the events handed to it one at a time, through a sink of another type.
// For the I2C, 24C02, SPI and flash decoders, on dense and rough random
// traffic, the scenes and the recordings; into sinks that take each write,
// into buffers the decoder builds its lines in (one too small for a line,
// one with little room, a file's), numbered by sample or not, fed in chunks
// of 7 samples, 4096 and whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bus_builders.h"
#include "core/capture_formats.h"
#include "core/settings.h"
#include "decode/event.h"
#include "decode/protocol_table.h"
#include "serial_bus_builders.h"
#include "tests/support/scene_samples.h"

namespace decode_test {
namespace {

namespace fs = std::filesystem;

// A sink that is no log writer: the decoder hands its events through it,
// a call each, as to any other sink.
class Through final : public decode::EventSink {
  public:
    explicit Through(decode::EventSink& to) : to_(to) {}
    void begin() override { to_.begin(); }
    void event(const decode::Event& e) override { to_.event(e); }
    void info(std::string_view t) override { to_.info(t); }
    void memory_map(const decode::MemoryMap& m, unsigned n, std::string_view l) override {
        to_.memory_map(m, n, l);
    }
    void finish() override { to_.finish(); }

  private:
    decode::EventSink& to_;
};

struct Named {
    std::string name;
    Samples samples;
};

// Busy 24C02 traffic, a bit every 4 samples as the benches': reads at a
// word address and at the counter, page writes, NACKs, other devices, bytes
// a START or STOP cuts, sometimes no STOP.
Samples busy_eeprom(std::mt19937& gen, int transactions) {
    Samples s(8, 3);
    const auto hold = [&](uint8_t v, int n) { s.insert(s.end(), static_cast<size_t>(n), v); };
    const auto bit = [&](bool high) {
        const uint8_t sda = high ? 2 : 0;
        hold(s.back() & 2, 1);
        hold(sda, 1);
        hold(static_cast<uint8_t>(1 | sda), 2);
    };
    const auto byte = [&](unsigned v, bool ack, int bits = 8) {
        for (int b = 7; b > 7 - bits; --b) bit((v >> b) & 1);
        if (bits == 8) bit(!ack);
    };
    const auto start = [&] {
        bit(true);
        hold(1, 2);
    };
    const auto stop = [&] {
        hold(s.back() & 2, 1);
        hold(0, 1);
        hold(1, 2);
        hold(3, 4);
    };
    for (int t = 0; t < transactions; ++t) {
        const unsigned selects[] = {0xA0, 0xA1, 0xA2, 0xA3, 0x90, 0xAE};
        start();
        byte(selects[gen() % 6], gen() % 10 != 0);
        for (unsigned n = gen() % 8; n-- > 0;) byte(gen() & 0xFF, gen() % 5 != 0);
        if (gen() % 8 == 0) byte(gen(), true, 1 + static_cast<int>(gen() % 7));
        if (gen() % 3 == 0) {
            start();
            byte(gen() % 2 ? 0xA1 : 0xA3, gen() % 10 != 0);
            for (unsigned n = gen() % 12; n-- > 0;) byte(gen() & 0xFF, gen() % 4 != 0);
        }
        if (gen() % 10 != 0) stop();
    }
    return s;
}

// 25-series commands on a busy bus: reads, programs, erases, status polls
// (runs of one value), identification, unknown codes, bytes CS cuts.
Samples busy_flash(std::mt19937& gen, int transfers) {
    const unsigned codes[] = {0x03, 0x0B, 0x02, 0x20, 0xD8, 0xC7, 0x06, 0x04,
                              0x05, 0x9F, 0xAB, 0x90, 0x01, 0x3B, 0x7E, 0xB7};
    SpiBus b;
    for (int t = 0; t < transfers; ++t) {
        const unsigned code = codes[gen() % 16];
        b.select().word(code, 0xFF);
        for (unsigned n = gen() % 4 == 0 ? gen() % 300 : gen() % 12; n-- > 0;)
            b.word(gen() & 0xFF, code == 0x05 && gen() % 4 != 0 ? 0x03 : gen() & 0xFF);
        if (gen() % 8 == 0) b.word(gen(), gen(), 1 + gen() % 7);
        b.deselect();
    }
    return b.samples;
}

// SCK, the data lines and CS changing anywhere, every sample or every few.
Samples rough_spi(std::mt19937& gen, size_t count) {
    Samples s;
    uint8_t lines = SpiBus::CS;
    while (s.size() < count) {
        const unsigned r = gen() % 16;
        lines ^= r == 0 ? SpiBus::CS : r < 3 ? static_cast<uint8_t>((gen() % 8) << 1) : SpiBus::SCK;
        s.insert(s.end(), 1 + gen() % (gen() % 8 == 0 ? 100 : 3), lines);
    }
    return s;
}

// Random changes of the lower lines, the upper ones noise.
Samples random_lines(std::mt19937& gen, size_t count, unsigned per_mille) {
    Samples s(count);
    uint8_t v = 0x0F;
    for (uint8_t& x : s) {
        if (gen() % 1000 < per_mille) v ^= static_cast<uint8_t>(1 + gen() % 15);
        x = static_cast<uint8_t>((v & 0x0F) | (gen() & 0xF0));
    }
    return s;
}

std::vector<Named> captures() {
    std::vector<Named> out;
    std::mt19937 gen(32);
    out.push_back({"busy 24C02", busy_eeprom(gen, 400)});
    out.push_back({"busy flash", busy_flash(gen, 120)});
    out.push_back({"rough SPI", rough_spi(gen, 60000)});
    for (unsigned per_mille : {30u, 300u, 1000u})
        out.push_back(
            {"random lines " + std::to_string(per_mille), random_lines(gen, 30000, per_mille)});
    std::string error;
    for (const char* scene : {"i2c", "spi", "25flash", "uart"})
        out.push_back(
            {std::string("sim:") + scene, test_support::scene_samples(scene, 120000, error)});
    EXPECT_EQ(error, "");
    for (const char* file : {"24c02_fx2_powerup.sr", "flash_read_0x03_mx25l.sr",
                             "spi_mode0_byte35.sr", "uart_counter_19200_8n1.sr"}) {
        core::CaptureInfo info;
        Samples s;
        EXPECT_TRUE(core::read_capture_samples(
            (fs::path(LA_SOURCE_DIR) / "tests" / "captures" / file).string(),
            core::CaptureFormat::sr, {}, info, s, error))
            << file << ": " << error;
        out.push_back({file, s});
    }
    return out;
}

// The protocol's log as the writer makes it of the events handed through.
std::string through_writer(const decode::Protocol& p, const Samples& s, size_t chunk,
                           bool numbered) {
    decode::StringSink text;
    decode::NumberedSink numbers(text);
    decode::LogSink& log = numbered ? static_cast<decode::LogSink&>(numbers) : text;
    std::unique_ptr<decode::EventSink> writer = p.make_log(log, {});
    Through through(*writer);
    std::unique_ptr<decode::Decoder> d = p.make_events(through, {});
    for (size_t at = 0; at < s.size(); at += chunk)
        d->feed(s.data() + at, std::min(chunk, s.size() - at));
    d->finish();
    return text.text();
}

TEST(LogFastPaths, WriteWhatTheWriterMakesOfTheEvents) {
    const std::vector<Named> all = captures();
    for (const uint16_t number :
         {core::PROTOCOL_I2C, core::PROTOCOL_24C02, core::PROTOCOL_SPI, core::PROTOCOL_FLASH25}) {
        const decode::Protocol& p = *decode::protocol_by_number(number);
        for (const Named& c : all) {
            for (size_t chunk : {size_t{7}, size_t{4096}, c.samples.size()}) {
                SCOPED_TRACE(std::string(p.short_name) + " on " + c.name + ", chunks of " +
                             std::to_string(chunk));
                const std::string plain = through_writer(p, c.samples, chunk, false);
                const std::string numbered = through_writer(p, c.samples, chunk, true);
                decode::StringSink each, numbered_text, numbered_held_text;
                decode::NumberedSink numbers(numbered_text);
                HeldStringSink small(16), tight(200), file(32 << 10), numbered_held(32 << 10);
                decode::NumberedSink numbers_held(numbered_held);
                decode::LogSink* sinks[] = {&each, &small, &tight, &file, &numbers, &numbers_held};
                std::vector<std::unique_ptr<decode::Decoder>> decoders;
                for (decode::LogSink* sink : sinks)
                    decoders.push_back(decode::make_decoder(p.number, *sink));
                for (size_t at = 0; at < c.samples.size(); at += chunk)
                    for (auto& d : decoders)
                        d->feed(c.samples.data() + at, std::min(chunk, c.samples.size() - at));
                for (auto& d : decoders) d->finish();
                EXPECT_EQ(each.text(), plain);
                EXPECT_EQ(small.text(), plain);
                EXPECT_EQ(tight.text(), plain);
                EXPECT_EQ(file.text(), plain);
                EXPECT_EQ(numbered_text.text(), numbered);
                EXPECT_EQ(numbered_held.text(), numbered);
            }
        }
    }
}

}  // namespace
}  // namespace decode_test
