// The 24-series and 93-series decoders for each size of their families:
// hand-made traffic of each addressing (one or two address bytes, the block
// bits of a 24C04/08/16, A16 of a 24C1024, page wraps at each page size, the
// 93C56's and 93C76's don't-care bit, both organisations), with the log's
// lines and the memory map checked cell for cell.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bus_builders.h"
#include "core/settings.h"
#include "decode/decoder.h"
#include "decode/eeprom_24c02.h"
#include "decode/microwire_93c46.h"
#include "decode/protocol_options.h"
#include "decode/protocol_table.h"
#include "sigrok_cli.h"
#include "tests/support/temp_dir.h"

namespace decode_test {
namespace {

using decode::Eeprom24Part;
using decode::Microwire93Part;

// A cell the map must show, of chip `chip`; every other cell unseen.
struct Cell {
    // The chip's number as the select's A2 A1 A0 bits read it, 0 to 7, and not its place among the
    // chips that exist: a second 24C04 is chip 2.
    unsigned chip;
    // Counted from the start of the chip with the block bits already joined in, so block 1, byte
    // FE of a 24C04 is 0x1FE.
    unsigned address;
    unsigned value;
};

// Filled in place by decode_with: the decoder writes to the `sink` of this very object, so the
// object has to stay where it is for as long as the decoder is used.
struct Decoded {
    std::string log;
    std::vector<const decode::MemoryMap*> maps;
    std::unique_ptr<decode::Decoder> decoder;
    decode::StringSink sink;
};

// The log of `samples`, and the decoder (its maps) that wrote it.
void decode_with(uint16_t protocol, const decode::ProtocolOptions& options, const Samples& samples,
                 Decoded& out) {
    out.decoder = decode::make_decoder(protocol, out.sink, options);
    // A failed ASSERT returns from the function it stands in, which is why this helper returns
    // void and hands its results back through `out`.
    ASSERT_NE(out.decoder, nullptr);
    out.decoder->feed(samples.data(), samples.size());
    out.decoder->finish();
    // Taken after finish(), so that what the decoder writes at the end of the input is in the text
    // too.
    out.log = out.sink.text();
}

// Every cell of each chip's map: seen with its value where `cells` names it,
// unseen everywhere else.
void expect_map(const decode::Decoder& decoder, uint32_t size, const std::vector<Cell>& cells) {
    // The three select bits give eight possible chips. A null map means that the part has no chip
    // of that number, as when the bit is one of its block bits.
    for (unsigned chip = 0; chip < 8; ++chip) {
        const decode::MemoryMap* map = decoder.memory(chip);
        if (map == nullptr) continue;
        SCOPED_TRACE("chip " + std::to_string(chip));
        ASSERT_EQ(map->cells(), size);
        // -1 stands for unseen. It can't be mistaken for a stored value, so a cell seen as FF
        // gives 255 and still differs from one never seen.
        std::vector<int> want(size, -1);
        for (const Cell& c : cells)
            if (c.chip == chip) want[c.address] = static_cast<int>(c.value);
        // The whole map is walked, not just the named cells, so a byte that lands at a wrong
        // address fails twice over: once where it is missing and once where it is not expected.
        for (unsigned a = 0; a < size; ++a) {
            const int got = map->seen(a) ? static_cast<int>(map->value(a)) : -1;
            ASSERT_EQ(got, want[a]) << "cell " << a;
        }
    }
}

// ---- 24-series ----

struct Case24 {
    const char* name;
    Eeprom24Part part;
    unsigned page;  // 0: the part's
    std::function<void(I2cBus&)> traffic;
    std::vector<Cell> cells;
    std::vector<std::string> lines;  // in this order in the log
};

// Each entry must be a whole line of the log, found after the one before it; other lines may stand
// between. The callers put a newline before the log so that its first line can match as well.
void expect_lines_in_order(const std::string& log, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& line : lines) {
        // With a newline on both sides, " W 7FF=01" does not match a line that goes on, such as "
        // W 7FF=01 end".
        const size_t found = log.find("\n" + line + "\n", at);
        ASSERT_NE(found, std::string::npos) << "no \"" << line << "\" after " << at << " in\n"
                                            << log;
        // One past the newline in front of the match: the same line can't be found twice, yet the
        // newline at its end is still ahead and serves as the leading one of the next line.
        at = found + 1;
    }
}

// A write of `data` at the address given by `address` bytes after select `select`.
void write24(I2cBus& b, uint8_t select, std::vector<uint8_t> address, std::vector<uint8_t> data) {
    // `select` is given with its read/write bit clear, as in A0 or A2. With `data` empty the
    // transfer just sets the address and ends at the STOP.
    b.start().byte(select, true);
    for (uint8_t a : address) b.byte(a, true);
    for (uint8_t d : data) b.byte(d, true);
    b.stop();
}

// A random read: the address set, a repeated START, `data` read back (the last
// not acknowledged).
void read24(I2cBus& b, uint8_t select, std::vector<uint8_t> address, std::vector<uint8_t> data) {
    b.start().byte(select, true);
    for (uint8_t a : address) b.byte(a, true);
    // The same select with the read bit set, A4 becoming A5. The address bytes are not sent again;
    // the read starts from the address just set.
    b.start().byte(static_cast<uint8_t>(select | 1), true);
    // The second argument is the acknowledge: true for all bytes but the last, so a read of a
    // single byte is refused at once.
    for (size_t i = 0; i < data.size(); ++i) b.byte(data[i], i + 1 < data.size());
    b.stop();
}

TEST(EepromParts, EachSizeOfThe24SeriesIsAddressedAsItsPartIs) {
    const std::vector<Case24> cases = {
        {"24c01: the address byte's top bit is no address, reads wrap at 128",
         Eeprom24Part::c01,
         0,
         [](I2cBus& b) {
             // 0x90 is 1001 0000; without its top bit it is 0x10, the address the log and the map
             // must show.
             write24(b, 0xA0, {0x90}, {0x11});
             // The second byte comes from 0x7F + 1, which in 128 cells is 0x00 again.
             read24(b, 0xA0, {0x7F}, {0xAA, 0xBB});
         },
         {{0, 0x10, 0x11}, {0, 0x7F, 0xAA}, {0, 0x00, 0xBB}},
         {"; 24C01, 8-byte pages", " addr 10", " W 10=11", " R 7F=AA", " R 00=BB end"}},
        {"24c04: the block in the select's A0 place, 16-byte pages",
         Eeprom24Part::c04,
         0,
         [](I2cBus& b) {
             // A2 is 1010 0010, so the block bit is 1 and the address 0x100 + 0xFE = 0x1FE. Three
             // bytes go to 1FE, 1FF and then back to 1F0, the start of the 16-byte page, not on to
             // 200.
             write24(b, 0xA2, {0xFE}, {1, 2, 3});
             read24(b, 0xA4, {0x00}, {0x44});
         },
         // A2 A1 = 01 is chip 2 (its place in A2 A1 A0), its own map.
         {{0, 0x1FE, 1}, {0, 0x1FF, 2}, {0, 0x1F0, 3}, {2, 0x000, 0x44}},
         {"; 24C04, 16-byte pages", "S  A2 write c0 b1", " addr 1FE", " W 1FE=01", " W 1FF=02",
          " W 1F0=03", "S  A4 write c2 b0", "Sr A5 read c2 b0", " R 000=44 end"}},
        {"24c08: two block bits",
         Eeprom24Part::c08,
         0,
         [](I2cBus& b) { write24(b, 0xA6, {0x80}, {0x5A}); },
         {{0, 0x380, 0x5A}},
         {"; 24C08, 16-byte pages", "S  A6 write c0 b3", " addr 380", " W 380=5A"}},
        {"24c16: three block bits, a read wraps at the part's end",
         Eeprom24Part::c16,
         0,
         [](I2cBus& b) {
             // AE has all three block bits set: 7 * 0x100 + 0xFF = 0x7FF, the last cell. The
             // second byte of the write wraps inside the page to 7F0.
             write24(b, 0xAE, {0xFF}, {0x01, 0x02});
             // From the same address the read goes on to 000, since reads wrap at the end of the
             // part and not of the page. Its first byte repeats what was written, so the cell's
             // expected value holds either way.
             read24(b, 0xAE, {0xFF}, {0x01, 0x33});
         },
         {{0, 0x7FF, 0x01}, {0, 0x7F0, 0x02}, {0, 0x000, 0x33}},
         {"; 24C16, 16-byte pages", "S  AE write c0 b7", " addr 7FF", " W 7FF=01", " W 7F0=02",
          " R 7FF=01", " R 000=33 end"}},
        {"24c32: two address bytes, the high byte's top bits no address, 32-byte pages",
         Eeprom24Part::c32,
         0,
         [](I2cBus& b) {
             // FFFF cut to the twelve address bits of 4096 cells is FFF. The second byte wraps to
             // FE0, where the last 32-byte page begins.
             write24(b, 0xA0, {0xFF, 0xFF}, {0x11, 0x22});
         },
         {{0, 0xFFF, 0x11}, {0, 0xFE0, 0x22}},
         {"; 24C32, 32-byte pages", " addr hi FF", " addr FFF", " W FFF=11", " W FE0=22"}},
        {"24c64: a chip of its own by A2 A1 A0",
         Eeprom24Part::c64,
         0,
         [](I2cBus& b) {
             // With two address bytes there are no block bits in the select, so A2 names chip 1,
             // where on a 24C04 it would be block 1 of chip 0.
             read24(b, 0xA2, {0x1F, 0xFF}, {0x12, 0x34});
         },
         {{1, 0x1FFF, 0x12}, {1, 0x0000, 0x34}},
         {"; 24C64, 32-byte pages", "S  A2 write c1", " addr hi 1F", " addr 1FFF", " R 1FFF=12",
          " R 0000=34 end"}},
        {"24c128: 64-byte pages",
         Eeprom24Part::c128,
         0,
         [](I2cBus& b) {
             write24(b, 0xA0, {0x3F, 0xFF}, {0xA1, 0xA2});
         },
         {{0, 0x3FFF, 0xA1}, {0, 0x3FC0, 0xA2}},
         {"; 24C128, 64-byte pages", " addr 3FFF", " W 3FFF=A1", " W 3FC0=A2"}},
        {"24c256: 64-byte pages, a read wraps at 32 KiB",
         Eeprom24Part::c256,
         0,
         [](I2cBus& b) {
             // The write stays in its 64-byte page, 7FFF to 7FC0, while the read below leaves it
             // for 0000; the two wraps end in different cells and can't be confused.
             write24(b, 0xA0, {0x7F, 0xFF}, {0xA1, 0xA2});
             read24(b, 0xA0, {0x7F, 0xFF}, {0xA1, 0x07});
         },
         {{0, 0x7FFF, 0xA1}, {0, 0x7FC0, 0xA2}, {0, 0x0000, 0x07}},
         {"; 24C256, 64-byte pages", " W 7FFF=A1", " W 7FC0=A2", " R 7FFF=A1", " R 0000=07 end"}},
        {"24c256 with --page 128",
         Eeprom24Part::c256,
         128,
         [](I2cBus& b) {
             // 0x7F ends a 64-byte page as well as a 128-byte one. At the part's own 64 the second
             // byte would go to 0040; at 128 it goes to 0000, which shows that the option was
             // used.
             write24(b, 0xA0, {0x00, 0x7F}, {1, 2});
         },
         {{0, 0x007F, 1}, {0, 0x0000, 2}},
         {"; 24C256, 128-byte pages", " W 007F=01", " W 0000=02"}},
        {"24c512: 128-byte pages",
         Eeprom24Part::c512,
         0,
         [](I2cBus& b) {
             write24(b, 0xA0, {0xFF, 0xFF}, {1, 2});
         },
         {{0, 0xFFFF, 1}, {0, 0xFF80, 2}},
         {"; 24C512, 128-byte pages", " W FFFF=01", " W FF80=02"}},
        {"24c1024: A16 in the select, 256-byte pages, a read wraps at 128 KiB",
         Eeprom24Part::c1024,
         0,
         [](I2cBus& b) {
             // The select's lowest address bit is A16 here: A2 gives 0x10000 + 0xFFFF = 0x1FFFF,
             // and the 256-byte page sends the second byte to 1FF00.
             write24(b, 0xA2, {0xFF, 0xFF}, {1, 2});
             // A6 is chip 2 with A16 set. The read passes 1FFFF and must clear A16 as well to
             // reach 00000, still in chip 2's own map.
             read24(b, 0xA6, {0xFF, 0xFF}, {0x55, 0x66});
         },
         {{0, 0x1FFFF, 1}, {0, 0x1FF00, 2}, {2, 0x1FFFF, 0x55}, {2, 0x00000, 0x66}},
         {"; 24C1024, 256-byte pages", "S  A2 write c0 b1", " addr 1FFFF", " W 1FFFF=01",
          " W 1FF00=02", "S  A6 write c2 b1", " R 1FFFF=55", " R 00000=66 end"}},
    };
    for (const Case24& c : cases) {
        SCOPED_TRACE(c.name);
        I2cBus b;
        c.traffic(b);
        decode::ProtocolOptions options;
        options.eeprom24_part = c.part;
        options.page_bytes = c.page;
        Decoded d;
        decode_with(core::PROTOCOL_24C02, options, b.samples, d);
        // The protocol's header, the part on the line after.
        EXPECT_EQ(d.log.rfind(";24C02 decoder\n; ", 0), 0u) << d.log;
        expect_lines_in_order("\n" + d.log, c.lines);
        // This traffic has the number of address bytes its part expects, so the warning that asks
        // for another part must not appear.
        EXPECT_EQ(d.log.find("--part?"), std::string::npos) << d.log;
        // The size comes from the geometry table, so the map's size is held against it along with
        // the cells.
        expect_map(*d.decoder, decode::eeprom24_geometry(c.part).cells, c.cells);
    }
}

// A select whose block bits are set is no chip of its own.
TEST(EepromParts, ABlockBitIsNoChip) {
    I2cBus b;
    decode::StringSink sink;
    decode::ProtocolOptions options;
    options.eeprom24_part = Eeprom24Part::c16;
    auto d = decode::make_decoder(core::PROTOCOL_24C02, sink, options);
    // A 24C16 uses all three select bits for the block, which leaves room for one chip on the bus.
    for (unsigned chip = 1; chip < 8; ++chip) EXPECT_EQ(d->memory(chip), nullptr) << chip;
    ASSERT_NE(d->memory(0), nullptr);
    options.eeprom24_part = Eeprom24Part::c04;
    d = decode::make_decoder(core::PROTOCOL_24C02, sink, options);
    // A 24C04 takes just the lowest bit for the block, so the chips are the even numbers 0, 2, 4
    // and 6.
    for (unsigned chip = 0; chip < 8; ++chip) EXPECT_EQ(d->memory(chip) != nullptr, chip % 2 == 0);
}

// Set addresses of the other number of bytes than the part's: said at the
// START or STOP that ends them, from the second on, and at the end which
// parts the traffic fits.
TEST(EepromParts, APartTheTrafficContradictsIsNamedWhereAndAtTheEnd) {
    // `warning` is the log line without its newline, `fit` the line expected at the end, and
    // `warnings` how often the first must appear: one less than the addresses set, since the first
    // of them passes without a word.
    struct Contradiction {
        const char* name;
        Eeprom24Part part;
        std::function<void(I2cBus&)> traffic;
        std::string warning, fit;
        size_t warnings;
    };
    const std::vector<Contradiction> cases = {
        {"two-byte addresses to a 24c02", Eeprom24Part::c02,
         [](I2cBus& b) {
             // The high byte 1F needs thirteen address bits, so the parts that fit start at the
             // 24c64; a 24c32 has twelve.
             for (uint8_t hi : {0x00, 0x1F, 0x02}) read24(b, 0xA0, {hi, 0x00}, {0x42});
         },
         " 2 address bytes: --part?", "; fits --part 24c64-24c1024", 2},
        {"one-byte addresses to a 24c256", Eeprom24Part::c256,
         [](I2cBus& b) {
             // 0x90 lies beyond the 128 cells of a 24c01, so the range expected begins at the
             // 24c02.
             for (uint8_t a : {0x10, 0x90, 0x20}) read24(b, 0xA0, {a}, {0x42});
         },
         " 1 address byte: --part?", "; fits --part 24c02-24c16", 2},
        {"one-byte addresses with block bits to a 24c64", Eeprom24Part::c64,
         [](I2cBus& b) {
             // No data follows, so the STOP ends this one-byte address. It is the first and draws
             // no warning; the one in the read below does.
             write24(b, 0xAE, {0x10}, {});
             read24(b, 0xAE, {0x11}, {0x42});
         },
         " 1 address byte: --part?", "; fits --part 24c16", 1},
    };
    for (const Contradiction& c : cases) {
        SCOPED_TRACE(c.name);
        I2cBus b;
        c.traffic(b);
        decode::ProtocolOptions options;
        options.eeprom24_part = c.part;
        Decoded d;
        decode_with(core::PROTOCOL_24C02, options, b.samples, d);
        // The second and any later one, each before the START or STOP that ended it.
        size_t count = 0;
        for (size_t at = d.log.find(c.warning + "\n"); at != std::string::npos;
             at = d.log.find(c.warning + "\n", at + 1)) {
            ++count;
            // The start of the line after the warning, which has to be the repeated START or the
            // STOP.
            const size_t next = at + c.warning.size() + 1;
            EXPECT_TRUE(d.log.compare(next, 2, "Sr") == 0 || d.log.compare(next, 2, "P\n") == 0)
                << d.log;
        }
        EXPECT_EQ(count, c.warnings) << d.log;
        // The log's map may be headed in either of two ways; the longer heading is looked for
        // first.
        const size_t map = d.log.find("; memory map") != std::string::npos
                               ? d.log.find("; memory map")
                               : d.log.find("; map");
        ASSERT_NE(map, std::string::npos) << d.log;
        // Searching backwards from the map and comparing the position demands that the line about
        // the fitting parts stands directly above the map, with nothing between.
        EXPECT_EQ(d.log.rfind(c.fit + "\n", map), map - c.fit.size() - 1) << d.log;
    }
    // The events: a warning at the repeated START's sample, before it.
    I2cBus b;
    // Two reads give two addresses and so one warning. The high byte 01 fits in twelve bits, hence
    // the range from 24c32 expected below, where the 1F above ruled that part out.
    for (int i = 0; i < 2; ++i) read24(b, 0xA0, {0x01, 0x02}, {0x42});
    decode::EventList events;
    auto decoder = decode::make_event_decoder(core::PROTOCOL_24C02, events);
    decoder->feed(b.samples.data(), b.samples.size());
    decoder->finish();
    const std::vector<decode::Event> all = events.events();
    size_t warnings = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].kind != decode::EventKind::warning) continue;
        ++warnings;
        // Stops the test before the next event is looked at, should a warning be the last one.
        ASSERT_LT(i + 1, all.size());
        EXPECT_EQ(all[i + 1].kind, decode::EventKind::repeated_start);
        EXPECT_EQ(all[i + 1].start, all[i].start);
        EXPECT_EQ(all[i].row, decode::EventRow::warnings);
        EXPECT_EQ(all[i].text, "2 address bytes: --part?");
    }
    EXPECT_EQ(warnings, 1u);
    EXPECT_EQ(events.info_text(), "; fits --part 24c32-24c1024\n");
}

// ---- 93-series ----

// Microwire traffic of any address width and word size.
struct Microwire : MicrowireBus {
    // The traffic is built from these as it is called, so a test has to set them before the first
    // operation.
    unsigned address_bits = 6, word_bits = 16;

    // A start bit, the two opcode bits and the address, highest bit first. The chip is left
    // selected, so that a data word can follow or deselect() end the operation.
    Microwire& op(unsigned opcode, unsigned address) {
        clock(true).clock(opcode & 2).clock(opcode & 1);
        for (int b = static_cast<int>(address_bits) - 1; b >= 0; --b) clock((address >> b) & 1);
        return *this;
    }
    Microwire& in(unsigned word) {
        for (int b = static_cast<int>(word_bits) - 1; b >= 0; --b) clock((word >> b) & 1);
        return *this;
    }
    // A READ of `address`: the dummy 0, then each word of `words`.
    Microwire& read(unsigned address, std::vector<unsigned> words) {
        // The opcode is 10. The dummy 0 is put on the output with the last address bit, and the
        // words follow without a gap, as the chip steps to the next address by itself.
        select();
        clock(true).clock(true).clock(false);
        for (int b = static_cast<int>(address_bits) - 1; b >= 0; --b)
            clock((address >> b) & 1, b == 0 ? 0 : -1);
        for (unsigned w : words)
            for (int b = static_cast<int>(word_bits) - 1; b >= 0; --b) clock(false, (w >> b) & 1);
        // deselect() returns the base class, so the cast is needed to keep this class's operations
        // in a chain.
        return static_cast<Microwire&>(deselect());
    }
    // EWEN, ERAL, WRAL, EWDS: opcode 00 and the field's top two bits.
    Microwire& extended(unsigned top_two) {
        // With eight address bits, 3 gives the field C0 for EWEN, 2 gives 80 for ERAL, 1 gives 40
        // for WRAL and 0 gives 00 for EWDS. The caller must deselect, because WRAL takes a word
        // first.
        select();
        op(0, top_two << (address_bits - 2));
        return *this;
    }
    Microwire& write(unsigned address, unsigned word) {
        select();
        op(1, address).in(word);
        deselect();
        return static_cast<Microwire&>(busy_then_ready());
    }
};

// `org` is the word size in bits, 8 or 16. `address_bits` is the width of the field as sent, with
// the don't-care bit of a 93C56 or 93C76 counted in.
struct Case93 {
    const char* name;
    Microwire93Part part;
    unsigned org;
    unsigned address_bits;
    std::function<void(Microwire&)> traffic;
    std::function<void(std::vector<int>&)> contents;  // the map as it must be (-1 unseen)
    std::vector<std::string> lines;
};

TEST(EepromParts, EachSizeAndOrganisationOfThe93SeriesIsAddressedAsItsPartIs) {
    const std::vector<Case93> cases = {
        {"93c46 x8: seven address bits, bytes",
         Microwire93Part::c46,
         8,
         7,
         [](Microwire& m) {
             // EWEN comes first in these cases since a WRITE without it is logged as disabled and
             // leaves the map alone, as the 93c66 x16 case shows.
             m.extended(3).deselect();
             m.write(0x7F, 0xAB);
             m.read(0x7F, {0xAB, 0x12});
         },
         [](std::vector<int>& c) {
             c[0x7F] = 0xAB;
             c[0x00] = 0x12;
         },
         {"; 93C46, 128 x 8", "EWEN", "WRITE 7F=AB", " ready", "READ 7F=AB", "READ 00=12"}},
        {"93c56 x16: eight address bits, the top one no address",
         Microwire93Part::c56,
         16,
         8,
         [](Microwire& m) {
             m.extended(3).deselect();
             // 0x85 is 1000 0101; the top bit falls away and cell 05 is written.
             m.write(0x85, 0x1234);
             // FF is cell 7F in the same way, and the second word wraps at 128 words to 00.
             m.read(0xFF, {0x4321, 0x1111});
         },
         [](std::vector<int>& c) {
             c[0x05] = 0x1234;
             c[0x7F] = 0x4321;
             c[0x00] = 0x1111;
         },
         {"; 93C56, 128 x 16", "EWEN", "WRITE 05=1234", "READ 7F=4321", "READ 00=1111"}},
        {"93c56 x8: nine address bits, the top one no address",
         Microwire93Part::c56,
         8,
         9,
         [](Microwire& m) {
             m.extended(3).deselect();
             m.write(0x1FF, 0x5A);
         },
         [](std::vector<int>& c) { c[0xFF] = 0x5A; },
         {"; 93C56, 256 x 8", "WRITE FF=5A"}},
        {"93c66 x16: EWEN, WRAL, ERASE, EWDS, a refused WRITE, ERAL refused",
         Microwire93Part::c66,
         16,
         8,
         [](Microwire& m) {
             m.extended(3).deselect();
             // The word has to be clocked in before the chip is deselected, as it belongs to the
             // WRAL.
             m.extended(1).in(0xBEEF);
             m.deselect();
             m.busy_then_ready();
             m.select();
             // ERASE carries no data word; the cell is expected to hold FFFF after it.
             m.op(3, 0xFF);
             m.deselect();
             m.extended(0).deselect();
             // Sent after EWDS, so cell 10 must still hold BEEF; the refused ERAL below must
             // likewise leave the whole map as it is.
             m.write(0x10, 0x5555);
             m.extended(2).deselect();
         },
         [](std::vector<int>& c) {
             for (int& v : c) v = 0xBEEF;
             c[0xFF] = 0xFFFF;
         },
         {"; 93C66, 256 x 16", "EWEN", "WRAL BEEF", " ready", "ERASE FF", "EWDS",
          "WRITE 10=5555 disabled!", "ERAL disabled!"}},
        {"93c66 x8: nine address bits, three digits",
         Microwire93Part::c66,
         8,
         9,
         [](Microwire& m) {
             m.extended(3).deselect();
             m.write(0x1FF, 0xC3);
             m.read(0x1FF, {0xC3, 0x01});
         },
         [](std::vector<int>& c) {
             c[0x1FF] = 0xC3;
             c[0x000] = 0x01;
         },
         {"; 93C66, 512 x 8", "WRITE 1FF=C3", "READ 1FF=C3", "READ 000=01"}},
        {"93c76 x16: ten address bits, the top one no address",
         Microwire93Part::c76,
         16,
         10,
         [](Microwire& m) {
             m.extended(3).deselect();
             m.write(0x3FF, 0x0102);
         },
         [](std::vector<int>& c) { c[0x1FF] = 0x0102; },
         {"; 93C76, 512 x 16", "WRITE 1FF=0102"}},
        {"93c86 x8: eleven address bits, ERAL then a WRITE",
         Microwire93Part::c86,
         8,
         11,
         [](Microwire& m) {
             m.extended(3).deselect();
             m.extended(2).deselect();
             m.busy_then_ready();
             m.write(0x7FF, 0x42);
             m.read(0x400, {0xFF});
         },
         [](std::vector<int>& c) {
             // ERAL makes all cells known at once, so none stays unseen; the later WRITE changes
             // the last one.
             for (int& v : c) v = 0xFF;
             c[0x7FF] = 0x42;
         },
         {"; 93C86, 2048 x 8", "ERAL", "WRITE 7FF=42", "READ 400=FF"}},
    };
    for (const Case93& c : cases) {
        SCOPED_TRACE(c.name);
        Microwire m;
        m.address_bits = c.address_bits;
        m.word_bits = c.org;
        c.traffic(m);
        decode::ProtocolOptions options;
        options.microwire93_part = c.part;
        options.microwire93_org = c.org;
        Decoded d;
        decode_with(core::PROTOCOL_93C46, options, m.samples, d);
        EXPECT_EQ(d.log.rfind(";93C46 decoder\n; ", 0), 0u) << d.log;
        expect_lines_in_order("\n" + d.log, c.lines);
        const decode::Microwire93Layout layout = decode::microwire93_layout(c.part, c.org);
        const decode::MemoryMap& map = *d.decoder->memory(0);
        ASSERT_EQ(map.cells(), layout.cells);
        // Four bits to a hex digit: two digits for bytes, four for 16-bit words.
        ASSERT_EQ(map.digits(), c.org / 4);
        std::vector<int> want(layout.cells, -1);
        c.contents(want);
        for (unsigned a = 0; a < layout.cells; ++a)
            ASSERT_EQ(map.seen(a) ? static_cast<int>(map.value(a)) : -1, want[a]) << "cell " << a;
        EXPECT_EQ(d.log.find("short"), std::string::npos) << d.log;
    }
}

// ---- beside sigrok-cli ----

// `samples` as a binary capture sigrok-cli reads, at a sample a microsecond.
std::string sigrok_on(const test_support::ScopedTempDir& dir, const Samples& samples,
                      const std::string& decoders) {
    const std::string file = (dir / "cap.bin").string();
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before sigrok-cli opens it. The name is fixed, and the next call replaces the capture.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()),
               static_cast<std::streamsize>(samples.size()));
    return sigrok("-I binary:numchannels=4:samplerate=1000000 -i " + file + " " + decoders);
}

// Random page writes and random reads of a two-byte part, each inside a page
// (sigrok's eeprom24xx follows no wrap), some ended by a NAK.
Samples two_byte_traffic(std::mt19937& gen, uint32_t cells, unsigned page, int transfers) {
    I2cBus b;
    for (int t = 0; t < transfers; ++t) {
        const uint32_t at = gen() % cells;
        // Cells left up to the page's end: at 0x1E with 32-byte pages there are 2, so `n` is 1 or
        // 2. Elsewhere it is capped at 8.
        const unsigned room = page - at % page;
        const unsigned n = 1 + gen() % std::min(room, 8u);
        // The select is fixed at A0, chip 0 with no A16, so `cells` must not exceed 0x10000.
        b.start()
            .byte(0xA0, true)
            .byte(static_cast<uint8_t>(at >> 8), true)
            .byte(static_cast<uint8_t>(at), true);
        if (gen() % 2 == 0) {
            for (unsigned i = 0; i < n; ++i) b.byte(static_cast<uint8_t>(gen()), true);
        } else {
            b.start().byte(0xA1, true);
            // The bytes read are random and need not match what was written before, so this
            // traffic suits a comparison of the transfers, not of a final map.
            for (unsigned i = 0; i < n; ++i) b.byte(static_cast<uint8_t>(gen()), i + 1 < n);
        }
        b.stop();
    }
    return b.samples;
}

TEST(EepromPartsSigrok, TwoByteParts24FindTheSameCells) {
    struct Chip {
        Eeprom24Part part;
        const char* sigrok_chip;
    };
    const test_support::ScopedTempDir dir("kalvero-parts-cross");
    // A fixed seed gives the same traffic on each run, so a failure can be repeated.
    std::mt19937 gen(24);
    for (const Chip& c :
         {Chip{Eeprom24Part::c64, "microchip_24lc64"}, Chip{Eeprom24Part::c256, "onsemi_cat24c256"},
          Chip{Eeprom24Part::c1024, "onsemi_cat24m01"}}) {
        const decode::Eeprom24Geometry& g = decode::eeprom24_geometry(c.part);
        SCOPED_TRACE(g.name);
        // The 24C1024's first 64 KiB: sigrok's addresses have no A16.
        const Samples samples =
            two_byte_traffic(gen, std::min<uint32_t>(g.cells, 0x10000), g.page_bytes, 60);
        const std::string theirs = sigrok_on(
            dir, samples,
            std::string("-P i2c:scl=0:sda=1,eeprom24xx:chip=") + c.sigrok_chip + " -A eeprom24xx");
        const std::vector<std::string> expected =
            matches(theirs, "Data byte ([0-9A-F]{4}): ([0-9A-F]{2})");
        decode::ProtocolOptions options;
        options.eeprom24_part = c.part;
        Decoded d;
        decode_with(core::PROTOCOL_24C02, options, samples, d);
        // Our addresses have five digits above 64 KiB. The leading 0 is matched outside the group,
        // which leaves four digits to compare with sigrok's.
        const std::vector<std::string> ours =
            matches(d.log, g.cells > 0x10000 ? "\n [RW] 0([0-9A-F]{4})=([0-9A-F]{2})"
                                             : "\n [RW] ([0-9A-F]{4})=([0-9A-F]{2})");
        // Two empty lists would be equal, so enough bytes must have been found before the
        // comparison means anything.
        ASSERT_GT(expected.size(), 100u) << theirs;
        EXPECT_EQ(ours, expected);
    }
}

// sigrok's eeprom93xx fails on an address field above 8 bits (its binary
// output takes a byte) after naming the address: for the wider parts the
// operations and their addresses are compared, for the others the words too.
TEST(EepromPartsSigrok, The93SeriesFindsTheSameWords) {
    struct Part {
        Microwire93Part part;
        unsigned org;
    };
    const test_support::ScopedTempDir dir("kalvero-parts-cross");
    std::mt19937 gen(93);
    for (const Part& p : {Part{Microwire93Part::c56, 16}, Part{Microwire93Part::c66, 16},
                          Part{Microwire93Part::c66, 8}, Part{Microwire93Part::c76, 8},
                          Part{Microwire93Part::c86, 16}}) {
        const decode::Microwire93Layout layout = decode::microwire93_layout(p.part, p.org);
        SCOPED_TRACE(std::string(decode::microwire93_geometry(p.part).name) + " x" +
                     std::to_string(p.org));
        // Random words are cut to the word size, FF or FFFF, so that what is sent can be compared
        // with what is logged.
        const auto word_mask = static_cast<std::mt19937::result_type>((1u << layout.word_bits) - 1);
        Microwire m;
        m.address_bits = layout.address_bits;
        m.word_bits = layout.word_bits;
        m.extended(3).deselect();
        for (int i = 0; i < 40; ++i) {
            // The whole field, the don't-care bit of a 93C56 or 93C76 at random too.
            const unsigned field = gen() % (1u << layout.address_bits);
            if (gen() % 2 == 0)
                m.write(field, static_cast<unsigned>(gen() & word_mask));
            else
                m.read(field, {static_cast<unsigned>(gen() & word_mask),
                               static_cast<unsigned>(gen() & word_mask)});
        }
        const std::string theirs =
            sigrok_on(dir, m.samples,
                      "-P microwire:cs=0:sk=1:si=2:so=3,eeprom93xx:addresssize=" +
                          std::to_string(layout.address_bits) +
                          ":wordsize=" + std::to_string(p.org) + " -A eeprom93xx");
        std::vector<std::string> their_ops, their_words;
        std::string op;
        unsigned address = 0;
        for (const std::string& line : matches(theirs, "eeprom93xx-1: ([^\n]*)")) {
            // The operation is named on a line of its own before its address and data, so it is
            // kept until the next such line.
            if (line == "Read word" || line == "Write word")
                op = line == "Read word" ? "READ" : "WRITE";
            if (line.rfind("Address: 0x", 0) == 0) {
                // The cell count is a power of two, so the mask drops the don't-care bit: field 85
                // of a 93C56 x16 becomes 5, as in our events.
                address = std::stoul(line.substr(11), nullptr, 16) & (layout.cells - 1);
                their_ops.push_back(op + " " + std::to_string(address));
            }
            if (line.rfind("Data: 0x", 0) == 0) {
                char text[32];
                // Written the way our log prints a word, with three address digits above 256
                // cells, so that the strings can be compared directly.
                std::snprintf(text, sizeof text, "%s %0*X=%0*X", op.c_str(),
                              layout.cells > 256 ? 3 : 2, address, static_cast<int>(p.org / 4),
                              static_cast<unsigned>(std::stoul(line.substr(8), nullptr, 16)));
                their_words.push_back(text);
                // A read returns two words under one address line, so the second one's address is
                // counted here, wrapping at the part's end.
                address = (address + 1) & (layout.cells - 1);
            }
        }
        decode::ProtocolOptions options;
        options.microwire93_part = p.part;
        options.microwire93_org = p.org;
        decode::EventList events;
        auto decoder = decode::make_event_decoder(core::PROTOCOL_93C46, events, options);
        decoder->feed(m.samples.data(), m.samples.size());
        decoder->finish();
        std::vector<std::string> our_ops;
        // Just WRITE and READ are gathered; the opening EWEN is passed over here as it is on
        // sigrok's side, which leaves the 40 operations of the loop.
        for (const decode::Event& e : events.events()) {
            if (e.kind == decode::EventKind::write)
                our_ops.push_back("WRITE " + std::to_string(e.address));
            if (e.kind == decode::EventKind::command && e.text == "READ")
                our_ops.push_back("READ " + std::to_string(e.address));
        }
        ASSERT_EQ(their_ops.size(), 40u) << theirs;
        EXPECT_EQ(our_ops, their_ops);
        // Of the parts listed, the 93C56 x16 and the 93C66 x16, with eight address bits, go on to
        // the comparison of words.
        if (layout.address_bits > 8) continue;
        Decoded d;
        decode_with(core::PROTOCOL_93C46, options, m.samples, d);
        EXPECT_EQ(matches(d.log, "\n((?:READ|WRITE) [0-9A-F]+=[0-9A-F]+)"), their_words);
        // The reads bring two words each, so a full set is more than the 40 operations.
        EXPECT_GT(their_words.size(), 40u);
    }
}

}  // namespace
}  // namespace decode_test
