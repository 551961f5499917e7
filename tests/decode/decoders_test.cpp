// Each decoder over hand-made captures, as a table of captures and the logs
// they must give: the framing rules, what real buses do, and the faults.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "bus_builders.h"
#include "core/settings.h"
#include "decode/eeprom_24c02.h"

namespace decode_test {
namespace {

// Feeds small synthetic bus captures through the protocol decoders and compares the text they log,
// character for character. Each table row pairs a protocol number with a function that builds the
// samples and the log expected from them; the function is called inside the test body, so nothing
// is built while the tables are registered. One parameterised body serves the tables of five
// protocols. The memory map at the end of a log is cut off there and checked by a test of its own.
// The last test bypasses the protocol table to give the 24C02 decoder other page sizes.
struct LogCase {
    // Becomes the last part of the test's name, so it must be unique within its table and hold
    // only letters, digits and underscores.
    const char* name;
    uint16_t protocol;
    std::function<Samples()> capture;
    std::string log;  // without the memory map
};

// Shared by the tables below; each one has its own instantiation prefix, so equal case names in
// two tables would not collide.
class DecoderLogs : public ::testing::TestWithParam<LogCase> {};

// The whole log is compared, so an extra line, a missing line end or a stray bit fails the case as
// surely as a wrong byte does.
TEST_P(DecoderLogs, AreWhatTheBusDid) {
    const LogCase& c = GetParam();
    EXPECT_EQ(without_map(decoded(c.protocol, c.capture())), c.log);
}

// For line changes that the bus builders do not make, such as two lines moving in the same sample.
// Each value is one sample.
Samples raw(std::initializer_list<uint8_t> s) {
    return Samples(s);
}

using I2c = I2cBus;
constexpr uint16_t I2C = core::PROTOCOL_I2C, EE24 = core::PROTOCOL_24C02, MW = core::PROTOCOL_93C46,
                   SDA = core::PROTOCOL_SDA2506, CXK = core::PROTOCOL_CXK101X;

// The plain I2C log shows each bit as its clock rises, then the acknowledge bit and the byte in
// hex. A STOP needs SCL to rise with SDA still low, and that rise is logged as a bit too: this is
// the lone 0 in front of STOP after the byte A0.
INSTANTIATE_TEST_SUITE_P(
    I2c, DecoderLogs,
    ::testing::Values(
        LogCase{"idle_bus", I2C, [] { return I2c().put(100).samples; }, ";I2C decoder\n"},
        LogCase{"acknowledged_a0", I2C,
                [] { return I2c().start().byte(0xA0, true).stop().samples; },
                ";I2C decoder\n START\n10100000 0 [A0H]\n0 STOP\n"},
        // SDA falls as SCL rises: a clock edge with SDA 0, not a START.
        LogCase{"sda_falls_as_scl_rises", I2C,
                [] {
                    // SCL is bit 0 and SDA bit 1. The step from 2 to 1 raises SCL and drops SDA at
                    // once, and the bit taken is the new SDA level, 0. The log ends without a line
                    // break because no byte was completed.
                    return raw({3, 3, 2, 2, 1, 1});
                },
                ";I2C decoder\n0"},
        // A repeated START inside a byte abandons it and starts the framing again.
        LogCase{"repeated_start_mid_byte", I2C,
                [] { return I2c().start().bits_of(0x5, 3).start().byte(0xA1, false).samples; },
                ";I2C decoder\n START\n101 START\n10100001 1 [A1H]\n"},
        // Channel A switched off: SCL reads 0, SDA changes only while it is low.
        LogCase{"clock_channel_off", I2C,
                [] {
                    // Clearing SCL after the bus is built leaves the SDA changes where they were.
                    // START and STOP need SCL high and a bit needs it to rise, so only the header
                    // may remain.
                    Samples s = I2c().start().byte(0x55, true).stop().samples;
                    for (uint8_t& v : s) v &= ~I2cBus::SCL;
                    return s;
                },
                ";I2C decoder\n"},
        // Channels C and D and bits 4-7 take part only in the change test.
        LogCase{"other_bits_ignored", I2C,
                [] {
                    // The masks leave bits 0 and 1 alone. Sample 0 gets 08, samples 1 and 2 get
                    // F4, sample 3 gets 08 again, so neighbouring samples often differ while SCL
                    // and SDA stand still. Those changes must add no bits to the log.
                    Samples s = I2c().start().byte(0x3C, true).samples;
                    for (size_t i = 0; i < s.size(); ++i) s[i] |= (i % 3 ? 0xF4 : 0x08);
                    return s;
                },
                ";I2C decoder\n START\n00111100 0 [3CH]\n"}),
    [](const ::testing::TestParamInfo<LogCase>& info) { return std::string(info.param.name); });

// In these logs S is a START after an idle bus and Sr a repeated one. The number after c comes
// from bits 1 to 3 of the control byte, and bit 0 tells read from write. The second argument of
// byte() is whether the byte is acknowledged: a refused write is marked NACK, while a refused read
// byte is marked end, since that is how a master finishes reading.
INSTANTIATE_TEST_SUITE_P(
    Eeprom24c02, DecoderLogs,
    ::testing::Values(
        LogCase{"byte_write", EE24,
                [] {
                    // The position of a byte decides its meaning: first the control byte, then the
                    // word address, then data.
                    return I2c()
                        .start()
                        .byte(0xA0, true)
                        .byte(0x10, true)
                        .byte(0x55, true)
                        .stop()
                        .samples;
                },
                ";24C02 decoder\nS  A0 write c0\n addr 10\n W 10=55\nP\n"},
        // Acknowledge polling: an address-only write the busy chip does not
        // answer, then a repeated START it does.
        LogCase{
            "busy_chip_then_repeated_start", EE24,
            [] { return I2c().start().byte(0xA0, false).start().byte(0xA0, true).stop().samples; },
            ";24C02 decoder\nS  A0 write c0 NACK\nSr A0 write c0\nP\n"},
        // A page write wraps inside its 8-byte page.
        LogCase{"page_write_wraps", EE24,
                [] {
                    // A4 is 1010 010 0 in binary: chip address 2, write. Starting at 06, the third
                    // byte would go to 08 but lands on 00, the start of the same page.
                    return I2c()
                        .start()
                        .byte(0xA4, true)
                        .byte(0x06, true)
                        .byte(1, true)
                        .byte(2, true)
                        .byte(3, true)
                        .stop()
                        .samples;
                },
                ";24C02 decoder\nS  A4 write c2\n addr 06\n W 06=01\n W 07=02\n W 00=03\nP\n"},
        // The counter follows from the write to a current-address read.
        LogCase{"current_address_read_follows_the_counter", EE24,
                [] {
                    // The write to 10 leaves the counter at 11. The read that follows sends no
                    // address, so the decoder can name 11 only by keeping its counter across the
                    // STOP.
                    return I2c()
                        .start()
                        .byte(0xA0, true)
                        .byte(0x10, true)
                        .byte(0x55, true)
                        .stop()
                        .start()
                        .byte(0xA1, true)
                        .byte(0x33, false)
                        .stop()
                        .samples;
                },
                ";24C02 decoder\nS  A0 write c0\n addr 10\n W 10=55\nP\nS  A1 read c0\n R 11=33 "
                "end\nP\n"},
        // A random read across the end of the memory: the counter wraps at 256.
        LogCase{"sequential_read_wraps", EE24,
                [] {
                    // The write carries an address and no data; it only sets the counter to FE.
                    // Reading is not held inside a page as writing is, so the bytes come from FE,
                    // FF and then 00.
                    return I2c()
                        .start()
                        .byte(0xA0, true)
                        .byte(0xFE, true)
                        .start()
                        .byte(0xA1, true)
                        .byte(1, true)
                        .byte(2, true)
                        .byte(3, false)
                        .stop()
                        .samples;
                },
                ";24C02 decoder\nS  A0 write c0\n addr FE\nSr A1 read c0\n R FE=01\n R FF=02\n"
                " R 00=03 end\nP\n"},
        // A master that acknowledges its last byte before the STOP: no fault.
        LogCase{"master_acks_the_last_byte", EE24,
                [] {
                    // No address was ever sent, so the counter is unknown and the bytes are logged
                    // at --. Reading one byte does not make it known: the second read shows -- as
                    // well. The first read has no end mark because its byte was acknowledged.
                    return I2c()
                        .start()
                        .byte(0xA1, true)
                        .byte(0x44, true)
                        .stop()
                        .start()
                        .byte(0xA1, true)
                        .byte(0x45, false)
                        .stop()
                        .samples;
                },
                ";24C02 decoder\nS  A1 read c0\n R --=44\nP\nS  A1 read c0\n R --=45 end\nP\n"},
        LogCase{"read_after_the_master_ended", EE24,
                [] {
                    // The refused byte at 12 ends the read, yet the clocks go on. The next byte is
                    // still decoded and the counter still advances to 13, with a mark that it came
                    // after the end.
                    return I2c()
                        .start()
                        .byte(0xA0, true)
                        .byte(0x12, true)
                        .start()
                        .byte(0xA1, true)
                        .byte(0x44, false)
                        .byte(0x45, false)
                        .stop()
                        .samples;
                },
                ";24C02 decoder\nS  A0 write c0\n addr 12\nSr A1 read c0\n R 12=44 end\n"
                " R 13=45 after end\nP\n"},
        LogCase{"write_not_acknowledged_and_cut", EE24,
                [] {
                    // A data byte that is not acknowledged is still logged with its address. The
                    // cut counts five bits, not four: the four sent here and the one clocked by
                    // the rise of SCL that the STOP needs.
                    return I2c()
                        .start()
                        .byte(0xA0, true)
                        .byte(0x20, true)
                        .byte(0x77, false)
                        .bits_of(0xA, 4)
                        .stop()
                        .samples;
                },
                ";24C02 decoder\nS  A0 write c0\n addr 20\n W 20=77 NACK\n cut 5 bits\nP\n"},
        LogCase{"other_device", EE24,
                [] { return I2c().start().byte(0x90, true).byte(0x12, true).stop().samples; },
                ";24C02 decoder\nS  90 other\n byte 12\nP\n"},
        // A capture that begins inside a transfer: the bytes before any START.
        LogCase{"no_start_seen", EE24, [] { return I2c().byte(0x5A, true).stop().samples; },
                ";24C02 decoder\n byte 5A\nP\n"}),
    [](const ::testing::TestParamInfo<LogCase>& info) { return std::string(info.param.name); });

using Mw = MicrowireBus;

// The first argument of command() is the opcode: 1 writes, 2 reads, 3 erases. Opcode 0 is told
// apart by the top two of the six address bits: 0x30 is EWEN, 0x20 ERAL, 0x10 WRAL and 0x00 EWDS.
INSTANTIATE_TEST_SUITE_P(
    Microwire93c46, DecoderLogs,
    ::testing::Values(
        LogCase{"write_ready_read", MW,
                [] {
                    // The ready line comes from the chip's busy signal after the write, not from
                    // the write command itself; the cases that leave out busy_then_ready() have no
                    // such line.
                    Mw b;
                    b.select().command(0, 0x30).deselect();  // EWEN
                    b.select().command(1, 0x05).data_in(0x1234).deselect().busy_then_ready();
                    b.select().command(2, 0x05, 0).data_out(0x1234).deselect();
                    return b.samples;
                },
                ";93C46 decoder\nEWEN\nWRITE 05=1234\n ready\nREAD 05=1234\n"},
        LogCase{"write_while_disabled", MW,
                [] {
                    // The decoder remembers EWDS from one chip select to the next, so both the
                    // WRITE and the ERASE that follow are marked. They are logged all the same, to
                    // show what the controller tried.
                    Mw b;
                    b.select().command(0, 0x00).deselect();  // EWDS
                    b.select().command(1, 0x05).data_in(0x1234).deselect();
                    b.select().command(3, 0x06).deselect();  // ERASE
                    return b.samples;
                },
                ";93C46 decoder\nEWDS\nWRITE 05=1234 disabled!\nERASE 06 disabled!\n"},
        // After a read, a lone one-bit packet and a CS gap of two samples.
        LogCase{"lone_bit_and_short_gap", MW,
                [] {
                    // One READ may go on through several words. The part has 64 of them, so the
                    // word after 3F is 00. The single clock in its own select makes a short line
                    // and must not shift the bits of the next READ.
                    Mw b;
                    b.select().command(2, 0x3F, 0).data_out(0xBEEF).data_out(0x0102).deselect(1);
                    b.select().clock(true).deselect(1);
                    b.select().command(2, 0x01, 0).data_out(0x8888).deselect(1);
                    return b.samples;
                },
                ";93C46 decoder\nREAD 3F=BEEF\nREAD 00=0102\nshort 1 bit\nREAD 01=8888\n"},
        LogCase{"all_words", MW,
                [] {
                    // ERAL and WRAL act on the whole memory, so their lines carry no address; WRAL
                    // shows the word it writes.
                    Mw b;
                    b.select().command(0, 0x30).deselect();
                    b.select().command(0, 0x20).deselect().busy_then_ready();  // ERAL
                    b.select().command(0, 0x10).data_in(0xA55A).deselect();    // WRAL
                    return b.samples;
                },
                ";93C46 decoder\nEWEN\nERAL\n ready\nWRAL A55A\n"},
        LogCase{"cut_read_and_write", MW,
                [] {
                    // Words are 16 bits long. After a whole command the cut counts data bits only,
                    // 7 and 10 here, and no partial value is printed. Three clocks are too few to
                    // make up a command, so that select is logged by its bit count alone.
                    Mw b;
                    b.select().command(2, 0x05, 0).data_out(0xFFFF, 7).deselect();
                    b.select().command(1, 0x09).data_in(0x1234, 10).deselect();
                    b.select().clock(false).clock(true).clock(true).deselect();
                    return b.samples;
                },
                ";93C46 decoder\nREAD 05 cut 7 bits\nWRITE 09 cut 10 bits\nshort 3 bits\n"}),
    [](const ::testing::TestParamInfo<LogCase>& info) { return std::string(info.param.name); });

using Sd = Sda2506Bus;

// Bits travel lowest first. The seven address bits are followed by one control bit, 0 for a read
// and 1 for an erase or write; those two are told apart by how CE falls, which the argument of
// ce_fall() sets.
INSTANTIATE_TEST_SUITE_P(
    Sda2506, DecoderLogs,
    ::testing::Values(
        LogCase{"read", SDA,
                [] {
                    // The address goes in before CE falls, and the data byte comes out while CE is
                    // low.
                    Sd b;
                    b.bits_lsb_first(0x65, 7).bits_lsb_first(0, 1).ce_fall(false).byte_out(0x37);
                    return b.ce_rise().samples;
                },
                ";SDA2506 decoder\nREAD 65=37\n"},
        // Erased, then written by a second CE fall without new clocks.
        LogCase{"erase_then_write_without_clocks", SDA,
                [] {
                    // The data byte goes in first, then the address and the control bit, 16 bits
                    // in all. The second CE fall must reuse those bits, since nothing is clocked
                    // in between. The capture ends with CE still low, so the WRITE must be logged
                    // without a closing rise.
                    Sd b;
                    b.bits_lsb_first(0x01, 8).bits_lsb_first(0x66, 7).bits_lsb_first(1, 1);
                    b.ce_fall(true).put(10);
                    b.ce_rise().ce_fall(false).put(10);
                    return b.samples;
                },
                ";SDA2506 decoder\nERASE 66\nWRITE 66=01\n"},
        // The one-sample pulse on all lines real captures begin with.
        LogCase{"pulse_on_all_lines_then_a_read", SDA,
                [] {
                    // Assigning the samples replaces what the builder held. The pulse is logged as
                    // a single bit, and the count must start afresh after it: one bit left over
                    // would shift the address 67 that follows.
                    Sd b;
                    b.samples = {0x00, 0x07, 0x00, 0x00};
                    b.bits_lsb_first(0x67, 7).bits_lsb_first(0, 1).ce_fall(false).byte_out(0x12);
                    return b.ce_rise().samples;
                },
                ";SDA2506 decoder\nCE 1 bit\nREAD 67=12\n"},
        LogCase{"read_cut_short", SDA,
                [] {
                    Sd b;
                    // Three of the eight data bits arrive before CE rises, so the line gives the
                    // address and the count but no value.
                    b.bits_lsb_first(0x68, 7).bits_lsb_first(0, 1).ce_fall(false).byte_out(0x05, 3);
                    return b.ce_rise().samples;
                },
                ";SDA2506 decoder\nREAD 68 cut 3 bits\n"}),
    [](const ::testing::TestParamInfo<LogCase>& info) { return std::string(info.param.name); });

// Builds one enable period with bit 2 as the enable line, bit 0 as the clock and bit 1 as the
// data, highest bit first. Data is set while the clock is low and held through its rise. At most
// 32 bits fit, as the value is shifted by the bit number.
Samples cxk_frame(uint32_t value, int bits) {
    Lines l;
    l.put(2).set(0x04, true).put();
    for (int b = bits - 1; b >= 0; --b)
        l.set(0x01, false)
            .set(0x02, (value >> b) & 1)
            .put()
            .set(0x01, true)
            .put(2)
            .set(0x01, false)
            .put();
    // Dropping the enable line ends the frame; the samples after it put that edge into the
    // capture.
    l.set(0x04, false).put(2);
    return l.samples;
}

// Whole bytes are shown in hex and what is left over in binary: the 12 bits of 5A7 give 5A and the
// rest 0111.
INSTANTIATE_TEST_SUITE_P(
    Cxk101x, DecoderLogs,
    ::testing::Values(LogCase{"whole_bytes", CXK, [] { return cxk_frame(0xA53C01, 24); },
                              ";CXK101X decoder\nEN 24 bits\n A5 3C 01\n"},
                      LogCase{"rest_bits", CXK, [] { return cxk_frame(0x5A7, 12); },
                              ";CXK101X decoder\nEN 12 bits\n 5A\n rest 0111\n"},
                      LogCase{"long_frame_continues", CXK,
                              [] {
                                  // A frame holds 32 bits at most, so a longer one is joined from
                                  // two.
                                  Samples s = cxk_frame(0x11223344, 32);
                                  Samples t = cxk_frame(0x55667788, 32);
                                  // Two frames back to back in one enable period: 64 bits.
                                  s.pop_back(), s.pop_back(), s.pop_back(), s.pop_back();
                                  // The four samples taken off the first frame and the five
                                  // skipped in the second remove the fall and rise of the enable
                                  // line between them. The join must keep every clock rise, or the
                                  // count would not be 64. Both numbers depend on how many samples
                                  // cxk_frame puts out for each step, so change them together.
                                  s.insert(s.end(), t.begin() + 5, t.end());
                                  return s;
                              },
                              ";CXK101X decoder\nEN 64 bits\n 11 22 33 44 55 66 77 88\n"}),
    [](const ::testing::TestParamInfo<LogCase>& info) { return std::string(info.param.name); });

// The map takes values from writes and from reads alike. 55 is written at 10; the second transfer
// only sets the address FF, where 66 is then read. That makes two known addresses, and the rest
// stay as --.
TEST(DecoderMaps, TheLastValueWrittenOrReadAtEachAddress) {
    const Samples s = I2c()
                          .start()
                          .byte(0xA0, true)
                          .byte(0x10, true)
                          .byte(0x55, true)
                          .stop()
                          .start()
                          .byte(0xA0, true)
                          .byte(0xFF, true)
                          .start()
                          .byte(0xA1, true)
                          .byte(0x66, false)
                          .stop()
                          .samples;
    const std::string log = decoded(EE24, s);
    EXPECT_NE(log.find("; memory map, 2 of 256 seen\n"), std::string::npos) << log;
    // A row covers eight addresses and is named by the first, so 10 fills the first column of its
    // row and FF the last column of row F8.
    EXPECT_NE(log.find("\n10: 55 -- -- -- -- -- -- --\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\nF8: -- -- -- -- -- -- -- 66\n"), std::string::npos) << log;
    // Lines the viewer shows whole: 28 characters at most.
    size_t start = 0;
    // A map row takes 27 characters, three for the address and colon and three for each of eight
    // bytes, one below the limit.
    for (size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 28u) << log.substr(start, end - start);
}

// A page write wraps inside the part's page, 8 bytes or 16: the counter
// runs on to the page's end and comes back to its start, never into the
// next page; the analyser's decoder (the protocol table's) wraps at 8.
TEST(Eeprom24c02Pages, APageWriteWrapsInsideThePartsPage) {
    struct Case {
        unsigned page;
        uint8_t address;
        int bytes;
        const char* addresses;  // where the bytes land, in order
    };
    // The start of the page is the address with its low three or four bits cleared: from 0E the
    // third byte goes to 08 with pages of 8 and to 00 with pages of 16. The last two rows send one
    // byte more than a page holds, so the first address is written twice.
    const Case cases[] = {
        {8, 0x06, 3, "06 07 00"},
        {16, 0x06, 3, "06 07 08"},
        {8, 0x0E, 3, "0E 0F 08"},
        {16, 0x0E, 3, "0E 0F 00"},
        {8, 0xFF, 2, "FF F8"},
        {16, 0xFF, 2, "FF F0"},
        {16, 0x20, 17, "20 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F 20"},
        {8, 0x20, 9, "20 21 22 23 24 25 26 27 20"},
    };
    for (const Case& c : cases) {
        // The cast makes the address print as a number; a uint8_t would be printed as a character.
        SCOPED_TRACE(testing::Message() << c.page << "-byte page from " << int(c.address));
        I2c bus;
        bus.start().byte(0xA0, true).byte(c.address, true);
        // The data counts up from 80, so a byte logged at another byte's address shows up.
        for (int i = 0; i < c.bytes; ++i) bus.byte(static_cast<uint8_t>(0x80 + i), true);
        bus.stop();
        decode::StringSink sink;
        // Made directly rather than through the protocol number, to pass the page size in.
        decode::Eeprom24c02Decoder decoder(sink, c.page);
        decoder.feed(bus.samples.data(), bus.samples.size());
        decoder.finish();
        std::string want;
        char line[16];
        std::string addresses = c.addresses;
        for (int i = 0; i < c.bytes; ++i) {
            // Each address takes three characters in the list, two digits and a space, so byte 2
            // starts at offset 6. A list shorter than the byte count makes substr throw instead of
            // passing unnoticed.
            std::snprintf(line, sizeof line, " W %s=%02X\n", addresses.substr(3 * i, 2).c_str(),
                          0x80 + i);
            want += line;
        }
        char head[32];
        std::snprintf(head, sizeof head, " addr %02X\n", c.address);
        EXPECT_EQ(without_map(sink.text()),
                  std::string(";24C02 decoder\nS  A0 write c0\n") + head + want + "P\n");
        if (c.page == 8) {
            // Here the map is compared as well: the decoder reached by protocol number must write
            // the same text to the last character.
            EXPECT_EQ(sink.text(), decoded(EE24, bus.samples));
        }
    }
}

}  // namespace
}  // namespace decode_test
