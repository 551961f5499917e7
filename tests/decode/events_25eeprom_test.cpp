// The 25-series SPI EEPROM decoder (25eeprom): each size's address bytes and
// the 25x040's ninth bit, the page a write wraps in at each page size, the
// write enable latch, the map, a part the traffic contradicts, any chunking
// giving the same events, and beside sigrok-cli's spiflash the same
// operations, addresses and bytes on the scenes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "decode/event.h"
#include "decode/spi_eeprom_25.h"
#include "serial_bus_builders.h"
#include "sigrok_cli.h"
#include "tests/support/scene_samples.h"
#include "tests/support/temp_dir.h"

namespace decode_test {
namespace {

namespace fs = std::filesystem;
using decode::Eeprom25Part;
using decode::EventKind;
using decode::KeptEvent;
using decode::SpiEeprom25Decoder;
using decode::SpiEeprom25Options;
using Bytes = std::vector<uint8_t>;

SpiEeprom25Options part(Eeprom25Part p, unsigned page = 0) {
    return SpiEeprom25Options{p, page};
}

// One CS-low period: `out` on MOSI, `in` on MISO (FF where it runs out).
void transfer(SpiBus& b, const Bytes& out, const Bytes& in = {}) {
    b.select();
    for (size_t i = 0; i < out.size(); ++i) b.word(out[i], i < in.size() ? in[i] : 0xFF);
    b.deselect().hold(6);
}

std::vector<KeptEvent> events_of(const SpiEeprom25Options& options, const Samples& samples,
                                 size_t chunk = 0) {
    decode::EventList list;
    SpiEeprom25Decoder decoder(static_cast<decode::EventSink&>(list), options);
    if (chunk == 0) chunk = samples.size() + 1;
    for (size_t i = 0; i < samples.size(); i += chunk)
        decoder.feed(samples.data() + i, std::min(chunk, samples.size() - i));
    decoder.finish();
    return list.kept();
}

const KeptEvent* first_of(const std::vector<KeptEvent>& events, EventKind kind) {
    for (const KeptEvent& k : events)
        if (k.event.kind == kind) return &k;
    return nullptr;
}

std::string log_of(const SpiEeprom25Options& options, const Samples& samples) {
    return decoded_by<SpiEeprom25Decoder>(options, samples);
}

// --- addressing -------------------------------------------------------------

struct AddressCase {
    const char* name;
    Eeprom25Part part;
    Bytes command;     // the code and the address bytes
    const char* line;  // the command's line
    uint32_t cell;     // the first cell read
    unsigned address_bits;
};

class Eeprom25Addressing : public ::testing::TestWithParam<AddressCase> {};

// A READ of three bytes: the command names the cell its address bytes make
// within the part, the read event has it and the bytes, the log the same.
TEST_P(Eeprom25Addressing, TheAddressBytesMakeTheCell) {
    const AddressCase& c = GetParam();
    SpiBus b;
    Bytes out = c.command, in(c.command.size(), 0xFF);
    for (uint8_t v : {0x11, 0x22, 0x33}) {
        out.push_back(0x00);
        in.push_back(v);
    }
    transfer(b, out, in);
    const std::vector<KeptEvent> events = events_of(part(c.part), b.samples);
    const KeptEvent* command = first_of(events, EventKind::command);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->text, c.line);
    EXPECT_EQ(command->event.address, c.cell);
    EXPECT_EQ(command->event.address_bits, c.address_bits);
    const KeptEvent* read = first_of(events, EventKind::read);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->event.address, c.cell);
    EXPECT_EQ(read->event.address_bits, c.address_bits);
    EXPECT_EQ(read->bytes, (Bytes{0x11, 0x22, 0x33}));
    EXPECT_EQ(first_of(events, EventKind::warning), nullptr);
    const std::string log = log_of(part(c.part), b.samples);
    EXPECT_NE(log.find("\n" + std::string(c.line) + "\n 11 22 33\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("; fits "), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, Eeprom25Addressing,
    ::testing::Values(
        // One byte: the 25x010 takes seven bits of it, the 25x020 eight.
        AddressCase{"x010", Eeprom25Part::x010, {0x03, 0x85}, "READ 05", 0x05, 8},
        AddressCase{"x020", Eeprom25Part::x020, {0x03, 0xF0}, "READ F0", 0xF0, 8},
        // The 25x040: A8 in bit 3 of the code.
        AddressCase{"x040_low", Eeprom25Part::x040, {0x03, 0x10}, "READ 010", 0x010, 9},
        AddressCase{"x040_high", Eeprom25Part::x040, {0x0B, 0x10}, "READ 110", 0x110, 9},
        // Two bytes, the bits past the part's size ignored.
        AddressCase{"x080", Eeprom25Part::x080, {0x03, 0x07, 0xF0}, "READ 3F0", 0x3F0, 16},
        AddressCase{"x640", Eeprom25Part::x640, {0x03, 0x1F, 0xF0}, "READ 1FF0", 0x1FF0, 16},
        AddressCase{"x512", Eeprom25Part::x512, {0x03, 0xAB, 0xCD}, "READ ABCD", 0xABCD, 16},
        // Three bytes.
        AddressCase{
            "x1024", Eeprom25Part::x1024, {0x03, 0x01, 0x23, 0x45}, "READ 12345", 0x12345, 24}),
    [](const ::testing::TestParamInfo<AddressCase>& info) { return info.param.name; });

// The 25x040's upper-half codes to a part of two address bytes: unknown
// there, and named as the 25x040's where they come.
TEST(Eeprom25Addressing, TheNinthBitsCodesToAnotherPartAreNamed) {
    SpiBus b;
    transfer(b, {0x0B, 0x10, 0x00, 0x00}, {0xFF, 0xFF, 0x55, 0x66});
    transfer(b, {0x0A, 0x20, 0x77});
    EXPECT_EQ(log_of(part(Eeprom25Part::x640), b.samples),
              ";25xx EEPROM decoder\n; 25x640 8K, page 32\nCMD 0B unknown\n part 25x040?\n"
              " 3 more bytes\nCMD 0A unknown\n part 25x040?\n 2 more bytes\n"
              "; 0B/0A: part 25x040?\n; map, 0 of 8 KiB seen\n");
    EXPECT_EQ(log_of(part(Eeprom25Part::x040), b.samples),
              ";25xx EEPROM decoder\n; 25x040 512 bytes, page 16\nREAD 110\n 55 66\n"
              "WRITE 120\n 77\n; map, 3 of 512 seen\n110: 55 66 -- -- -- -- -- --\n"
              "120: 77 -- -- -- -- -- -- --\n");
}

// --- pages ------------------------------------------------------------------

struct PageCase {
    const char* name;
    SpiEeprom25Options options;
    unsigned page;
    uint32_t base;  // of the page written
};

class Eeprom25Pages : public ::testing::TestWithParam<PageCase> {};

// Four bytes from two before a page's end: the last two wrap to the page's
// start, nothing reaches the next page; the write event has them in the
// order sent from the first cell.
TEST_P(Eeprom25Pages, AWriteWrapsInItsPage) {
    const PageCase& c = GetParam();
    const decode::Eeprom25PartInfo& info = decode::eeprom25_part(c.options.part);
    const uint32_t first = c.base + c.page - 2;
    Bytes address;
    for (unsigned i = info.address_bytes; i-- > 0;)
        address.push_back(static_cast<uint8_t>(first >> (8 * i)));
    SpiBus b;
    transfer(b, {0x06});
    // The 25x040 has its ninth bit in the code.
    Bytes write = {static_cast<uint8_t>(info.a8_in_code && first >= 0x100 ? 0x0A : 0x02)};
    write.insert(write.end(), address.begin(), address.end());
    write.insert(write.end(), {0xAA, 0xBB, 0xCC, 0xDD});
    transfer(b, write);
    decode::EventList list;
    SpiEeprom25Decoder decoder(static_cast<decode::EventSink&>(list), c.options);
    decoder.feed(b.samples.data(), b.samples.size());
    decoder.finish();
    EXPECT_EQ(decoder.page_bytes(), c.page);
    const decode::MemoryMap& map = *decoder.memory();
    EXPECT_EQ(map.value(first), 0xAA);
    EXPECT_EQ(map.value(first + 1), 0xBB);
    EXPECT_EQ(map.value(c.base), 0xCC);
    EXPECT_EQ(map.value(c.base + 1), 0xDD);
    EXPECT_FALSE(map.seen(c.base + c.page));
    EXPECT_EQ(map.seen_count(), 4u);
    const KeptEvent* w = first_of(list.kept(), EventKind::write);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->event.address, first);
    EXPECT_EQ(w->bytes, (Bytes{0xAA, 0xBB, 0xCC, 0xDD}));
    const KeptEvent* wrap = first_of(list.kept(), EventKind::warning);
    ASSERT_NE(wrap, nullptr);
    int digits = 1;
    for (uint32_t last = info.size_bytes - 1; last >= 16; last >>= 4) ++digits;
    char text[48];
    std::snprintf(text, sizeof text, "wraps to page start %0*X", std::max(digits, 2), c.base);
    EXPECT_EQ(wrap->text, text);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, Eeprom25Pages,
    ::testing::Values(PageCase{"x010_16", part(Eeprom25Part::x010), 16, 0x40},
                      PageCase{"x040_16", part(Eeprom25Part::x040), 16, 0x1F0},
                      PageCase{"x160_16", part(Eeprom25Part::x160), 16, 0x7E0},
                      PageCase{"x640_32", part(Eeprom25Part::x640), 32, 0x0100},
                      PageCase{"x256_64", part(Eeprom25Part::x256), 64, 0x7FC0},
                      PageCase{"x512_128", part(Eeprom25Part::x512), 128, 0x8000},
                      PageCase{"x1024_256", part(Eeprom25Part::x1024), 256, 0x1FF00},
                      // --page: an AT25's 8-byte pages, a 25LC080B's 32.
                      PageCase{"x010_page_8", part(Eeprom25Part::x010, 8), 8, 0x18},
                      PageCase{"x080_page_32", part(Eeprom25Part::x080, 32), 32, 0x3E0}),
    [](const ::testing::TestParamInfo<PageCase>& info) { return info.param.name; });

// More than a page in one write: the part keeps the last page's worth.
TEST(Eeprom25Pages, PastAPagesWorthTheLastPageIsKept) {
    SpiBus b;
    transfer(b, {0x06});
    Bytes write = {0x02, 0x01, 0x00};
    for (unsigned i = 0; i < 34; ++i) write.push_back(static_cast<uint8_t>(i));
    transfer(b, write);
    decode::EventList list;
    SpiEeprom25Decoder decoder(static_cast<decode::EventSink&>(list), part(Eeprom25Part::x640));
    decoder.feed(b.samples.data(), b.samples.size());
    decoder.finish();
    const KeptEvent* w = first_of(list.kept(), EventKind::write);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->event.address, 0x0102u);
    ASSERT_EQ(w->bytes.size(), 32u);
    EXPECT_EQ(w->bytes.front(), 2);
    EXPECT_EQ(w->bytes.back(), 33);
    EXPECT_EQ(decoder.memory()->value(0x0100), 32);
    EXPECT_EQ(decoder.memory()->value(0x0101), 33);
    EXPECT_EQ(decoder.memory()->value(0x011F), 31);
}

// --- the latch, status, cuts ----------------------------------------------------

TEST(Eeprom25Latch, AWriteWithTheLatchOffIsNamedAndLeavesThePart) {
    SpiBus b;
    transfer(b, {0x06});                                              // WREN
    transfer(b, {0x02, 0x00, 0x10, 0x5A});                            // taken: the latch clears
    transfer(b, {0x02, 0x00, 0x11, 0x5B});                            // no WREN: ignored
    transfer(b, {0x05, 0x00, 0x00, 0x00}, {0xFF, 0x03, 0x03, 0x00});  // RDSR
    transfer(b, {0x06});
    transfer(b, {0x04});        // WRDI
    transfer(b, {0x01, 0x8C});  // WRSR refused
    transfer(b, {0x06});
    transfer(b, {0x01, 0x00});  // WRSR taken
    b.select().word(0x02, 0xFF).word(0x00, 0xFF).word(0x12, 0xFF).word(0x77, 0xFF);
    b.bit(true, true).bit(false, true).deselect().hold(4);  // CS inside a byte
    transfer(b, {0x03, 0x00, 0x10, 0, 0}, {0xFF, 0xFF, 0xFF, 0x5A, 0xFF});
    const std::string log = log_of(part(Eeprom25Part::x640), b.samples);
    EXPECT_EQ(log,
              ";25xx EEPROM decoder\n; 25x640 8K, page 32\n"
              "WREN\nWRITE 0010\n 5A\nWRITE 0011 no WREN!\n 5B\nRDSR 03*2 00\nWREN\nWRDI\n"
              "WRSR no WREN! 8C\nWREN\nWRSR 00\nWRITE 0012 no WREN!\n 77\n"
              " cut 2 bits, ignored\nREAD 0010\n 5A FF\n"
              "; map, 2 of 8 KiB seen\n0010: 5A FF -- --\n")
        << log;
    decode::EventList list;
    SpiEeprom25Decoder decoder(static_cast<decode::EventSink&>(list), part(Eeprom25Part::x640));
    decoder.feed(b.samples.data(), b.samples.size());
    decoder.finish();
    std::vector<std::string> status;
    for (const KeptEvent& k : list.kept())
        if (k.event.kind == EventKind::status) status.push_back(std::to_string(k.event.value));
    EXPECT_EQ(status, (std::vector<std::string>{"3", "3", "0"}));
    std::vector<std::string> issues;
    for (const decode::MemoryIssue& i : decoder.memory()->issues()) issues.push_back(i.text);
    EXPECT_EQ(issues, (std::vector<std::string>{"WRITE with the write enable latch off",
                                                "WRSR with the write enable latch off",
                                                "WRITE ignored: CS rose inside a byte"}));
}

// A read runs on through the part and wraps at its end; a command cut before
// its address is whole says so; a read back other than written is named.
TEST(Eeprom25Reads, AReadWrapsAtThePartsEndAndAnOtherValueIsNamed) {
    SpiBus b;
    transfer(b, {0x06});
    transfer(b, {0x02, 0x1F, 0xFF, 0x42});
    transfer(b, {0x03, 0x1F, 0xFE, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF, 0x41, 0x00});
    transfer(b, {0x03, 0x1F});
    EXPECT_EQ(log_of(part(Eeprom25Part::x640), b.samples),
              ";25xx EEPROM decoder\n; 25x640 8K, page 32\nWREN\nWRITE 1FFF\n 42\nREAD 1FFE\n FF\n"
              " 1FFF=41, not as written\n 41\n read wraps to 0000\n 00\n"
              "READ cut after 2 bytes\n; map, 3 of 8 KiB seen\n0000: 00 -- -- --\n"
              "1FFC: -- -- FF 41\n");
}

// --- a part the traffic contradicts --------------------------------------------

TEST(Eeprom25Fit, TheLogSaysWhichPartTheTrafficFits) {
    std::string error;
    const Samples e640 = test_support::scene_samples("25eeprom", 60000, error);
    const Samples e040 = test_support::scene_samples("25eeprom040", 60000, error);
    ASSERT_EQ(error, "");
    struct Case {
        const Samples* samples;
        Eeprom25Part part;
        const char* fit;  // nullptr: none
    };
    for (const Case& c :
         {Case{&e640, Eeprom25Part::x640, nullptr}, Case{&e040, Eeprom25Part::x040, nullptr},
          Case{&e640, Eeprom25Part::x040, "; fits 25x080-25x512 best\n"},
          Case{&e640, Eeprom25Part::x1024, "; fits 25x080-25x512 best\n"},
          Case{&e040, Eeprom25Part::x640, "; fits 25x040 best\n"},
          Case{&e040, Eeprom25Part::x020, "; fits 25x040 best\n"}}) {
        const std::string log = log_of(part(c.part), *c.samples);
        SCOPED_TRACE(log);
        if (c.fit == nullptr) {
            EXPECT_EQ(log.find("; fits "), std::string::npos);
            EXPECT_EQ(log.find("not as written"), std::string::npos);
            EXPECT_EQ(log.find("unknown"), std::string::npos);
            continue;
        }
        // At the end, before the map: the width and the counts beside the part's.
        const size_t at = log.find(c.fit);
        ASSERT_NE(at, std::string::npos);
        EXPECT_LT(at, log.find("; map"));
        EXPECT_NE(log.find("; read back ", at), std::string::npos);
        EXPECT_NE(log.find("; as set: back ", at), std::string::npos);
    }
    // Where it happens: the read-backs of the wrong width, the 25x040's codes.
    EXPECT_NE(log_of(part(Eeprom25Part::x040), e640).find(" 001=FF, not as written\n"),
              std::string::npos);
    EXPECT_NE(log_of(part(Eeprom25Part::x640), e040).find("CMD 0A unknown\n part 25x040?\n"),
              std::string::npos);
}

// --- the scenes, whole ------------------------------------------------------------

TEST(Eeprom25Scenes, TheLogsOfTheScenes) {
    std::string error;
    const Samples e640 = test_support::scene_samples("25eeprom", 50000, error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(log_of(part(Eeprom25Part::x640), e640),
              ";25xx EEPROM decoder\n; 25x640 8K, page 32\nRDSR 00\nWREN\nWRITE 0100\n"
              " 4B 41 4C 56 45 52 4F 20\n 45 45 50 52 4F 4D 32 35\nRDSR 03*4 00\nWREN\n"
              "WRITE 011C\n 11 22 33 44\n wraps to page start 0100\n 55 66\nRDSR 03*4 00\n"
              "READ 0100\n 55 66 4C 56 45 52 4F 20\n 45 45 50 52 4F 4D 32 35\n"
              " FF FF FF FF FF FF FF FF\n FF FF FF FF 11 22 33 44\nREAD 1FFC\n FF FF FF FF\n"
              " read wraps to 0000\n FF FF FF FF\nWRDI\nWRITE 0200 no WREN!\n DE AD BE EF\n"
              "READ 0200\n FF FF FF FF\n; map, 44 of 8 KiB seen\n0000: FF FF FF FF\n"
              "0100: 55 66 4C 56\n0104: 45 52 4F 20\n0108: 45 45 50 52\n010C: 4F 4D 32 35\n"
              "0110: FF FF FF FF\n*\n0118: FF FF FF FF\n011C: 11 22 33 44\n0200: FF FF FF FF\n"
              "1FFC: FF FF FF FF\n");
    const Samples e040 = test_support::scene_samples("25eeprom040", 50000, error);
    EXPECT_EQ(log_of(part(Eeprom25Part::x040), e040),
              ";25xx EEPROM decoder\n; 25x040 512 bytes, page 16\nRDSR 00\nWREN\nWRITE 1F0\n"
              " 55 50 50 45 52 20 48 41\n 4C 46 20 32 35 30 34 30\nRDSR 03*4 00\nWREN\n"
              "WRITE 010\n 01 02 03 04\nRDSR 03*4 00\nREAD 1F0\n 55 50 50 45 52 20 48 41\n"
              " 4C 46 20 32 35 30 34 30\nREAD 008\n FF FF FF FF FF FF FF FF\n"
              " 01 02 03 04 FF FF FF FF\nREAD 1FC\n 35 30 34 30\n read wraps to 000\n"
              " FF FF FF FF\n; map, 36 of 512 seen\n000: FF FF FF FF -- -- -- --\n"
              "008: FF FF FF FF FF FF FF FF\n010: 01 02 03 04 FF FF FF FF\n"
              "1F0: 55 50 50 45 52 20 48 41\n1F8: 4C 46 20 32 35 30 34 30\n");
}

// A dense capture of every kind of trouble: CS toggling anywhere, SCK changing
// every sample or every few.
Samples rough_spi(uint32_t seed, size_t count) {
    Samples s;
    uint32_t random = seed;
    const auto next = [&](uint32_t n) {
        random = random * 1103515245u + 12345u;
        return (random >> 8) % n;
    };
    uint8_t lines = SpiBus::CS;
    while (s.size() < count) {
        switch (next(16)) {
            case 0:
                lines ^= SpiBus::CS;
                break;
            case 1:
            case 2:
                lines ^= static_cast<uint8_t>(next(8) << 1);
                break;
            default:
                lines ^= SpiBus::SCK;
                break;
        }
        s.insert(s.end(), 1 + next(next(8) == 0 ? 100 : 3), lines);
    }
    return s;
}

std::vector<std::string> shown(const std::vector<KeptEvent>& events) {
    std::vector<std::string> lines;
    for (const KeptEvent& k : events) {
        std::string line = std::string(decode::event_kind_name(k.event.kind)) + " " +
                           std::to_string(k.event.start) + "-" + std::to_string(k.event.end) + " " +
                           std::to_string(k.event.value) + " " + std::to_string(k.event.address) +
                           " " + k.text;
        for (uint8_t v : k.bytes) line += " " + std::to_string(v);
        lines.push_back(line);
    }
    return lines;
}

TEST(Eeprom25Chunks, AnyChunkingGivesTheSameEventsAndLog) {
    std::string error;
    const Samples e640 = test_support::scene_samples("25eeprom", 120000, error);
    const Samples e040 = test_support::scene_samples("25eeprom040", 120000, error);
    ASSERT_EQ(error, "");
    const Samples rough = rough_spi(11, 60000);
    struct Case {
        const Samples* samples;
        SpiEeprom25Options options;
    };
    for (const Case& c :
         {Case{&e640, part(Eeprom25Part::x640)}, Case{&e040, part(Eeprom25Part::x040)},
          Case{&e040, part(Eeprom25Part::x640)}, Case{&rough, part(Eeprom25Part::x040)},
          Case{&rough, part(Eeprom25Part::x1024)}}) {
        const std::vector<std::string> whole = shown(events_of(c.options, *c.samples));
        EXPECT_GT(whole.size(), 20u);
        const std::string log = decoded_by<SpiEeprom25Decoder>(c.options, *c.samples);
        for (size_t chunk : {size_t{1}, size_t{7}, size_t{4096}}) {
            SCOPED_TRACE(chunk);
            EXPECT_EQ(shown(events_of(c.options, *c.samples, chunk)), whole);
            EXPECT_EQ(decoded_by<SpiEeprom25Decoder>(c.options, *c.samples, chunk), log);
        }
    }
}

// --- beside sigrok-cli ------------------------------------------------------------

// sigrok's spiflash takes three address bytes whatever the chip: its
// "address" is the first three bytes after the command, its data the rest.
// Ours turned into that: the command's address bytes as the part has them,
// then its data. Its 0B is FAST READ, with a dummy byte after the address
// that its data leaves out. So each READ, 0B and WRITE of ours with at least
// three bytes after the code is the same operation, bytes and order as
// sigrok's Read data, Fast read data and Page program.
TEST(Eeprom25BesideSigrok, TheSameReadsAndWritesOnTheScenes) {
    const test_support::ScopedTempDir dir("events-25eeprom");
    for (const auto& [scene, p] : {std::pair{"25eeprom", Eeprom25Part::x640},
                                   std::pair{"25eeprom040", Eeprom25Part::x040}}) {
        SCOPED_TRACE(scene);
        std::string error;
        const Samples samples = test_support::scene_samples(scene, 200000, error);
        ASSERT_EQ(error, "");
        const fs::path file = dir / (std::string(scene) + ".bin");
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(samples.data()),
                   static_cast<std::streamsize>(samples.size()));
        const std::string theirs =
            sigrok("-I binary:numchannels=4:samplerate=1000000 -i " + file.string() +
                   " -P spi:clk=0:mosi=1:miso=2:cs=3,spiflash:chip=atmel_at25256 -A spiflash");
        std::vector<std::string> expected;
        for (const std::string& m : matches(theirs,
                                            "(Read data|Fast read data|Page program) \\(addr "
                                            "0x([0-9a-f]{6}), [0-9]+ bytes\\): ([0-9a-f ]+)\n")) {
            const size_t a = m.find(':'), b = m.find(':', a + 1);
            std::string bytes = m.substr(a + 1, b - a - 1) + m.substr(b + 1);
            bytes.erase(std::remove(bytes.begin(), bytes.end(), ' '), bytes.end());
            while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
            expected.push_back(m.substr(0, a) + " " + upper(bytes));
        }
        ASSERT_FALSE(expected.empty()) << theirs;

        const decode::Eeprom25PartInfo& info = decode::eeprom25_part(p);
        std::vector<std::string> ours;
        for (const KeptEvent& k : events_of(part(p), samples)) {
            const decode::Event& e = k.event;
            if (e.kind != EventKind::read && e.kind != EventKind::write) continue;
            // A 25x040's 0A, its upper half's WRITE, is no command of sigrok's.
            if (info.a8_in_code && e.kind == EventKind::write && e.address >= 0x100) continue;
            // The address bytes as sent (a 25x040's ninth bit is in the code).
            std::string bytes;
            char hex[8];
            for (unsigned i = info.address_bytes; i-- > 0;) {
                std::snprintf(hex, sizeof hex, "%02X", (e.address >> (8 * i)) & 0xFF);
                bytes += hex;
            }
            // What sigrok takes for the address's last bytes is MOSI's
            // during the first data bytes: the controller clocks 00 out while
            // it reads, and the data itself while it writes.
            const bool fast = info.a8_in_code && e.kind == EventKind::read && e.address >= 0x100;
            const size_t in_address = 3 - info.address_bytes;
            for (size_t i = 0; i < k.bytes.size(); ++i) {
                const bool clocked_out = e.kind == EventKind::read && i < in_address;
                if (fast && i == in_address) continue;  // its dummy byte
                std::snprintf(hex, sizeof hex, "%02X", clocked_out ? 0 : k.bytes[i]);
                bytes += hex;
            }
            const std::string op = e.kind == EventKind::write ? "Page program"
                                   : fast                     ? "Fast read data"
                                                              : "Read data";
            ours.push_back(op + " " + bytes);
        }
        // sigrok shows a write its part ignored (no WREN) as well: ours has
        // none, so its are left out by their bytes.
        std::vector<std::string> theirs_taken;
        for (const std::string& s : expected)
            if (s != "Page program 0200DEADBEEF") theirs_taken.push_back(s);
        EXPECT_EQ(ours, theirs_taken) << theirs;
    }
}

}  // namespace
}  // namespace decode_test
