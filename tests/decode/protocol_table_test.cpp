// The table of protocols: numbered as the settings keep them, each row's
// decoder the one its names say, and the memory flag kvtool image relies on
// true of exactly the decoders that keep a memory.
#include "decode/protocol_table.h"

#include <gtest/gtest.h>

#include <string>

#include "core/settings.h"
#include "platform/text.h"

namespace {

using platform::operator""_cp866;

// Checks the table by number and by short name, through the decoder each row makes, and by the
// text that names its lines. Numbers run from 1 without a gap, so a row's place in the table
// follows from its number: row 0 is 1, row 9 is 10. A new protocol changes the size asserted here
// and the number just past the end that must find nothing. Lookups give a null pointer when no row
// fits, and most expectations read through it unchecked, so a lost row ends the run instead of
// failing one line.
TEST(ProtocolTable, RowsAreNumberedAsTheSettingsKeepThem) {
    const auto table = decode::protocols();
    ASSERT_EQ(table.size(), 10u);
    for (size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i].number, i + 1) << i;
    EXPECT_STREQ(decode::protocol_by_number(core::PROTOCOL_I2C)->short_name, "i2c");
    EXPECT_STREQ(decode::protocol_by_number(core::PROTOCOL_24C02)->short_name, "24c02");
    EXPECT_STREQ(decode::protocol_by_number(core::PROTOCOL_93C46)->short_name, "93c46");
    EXPECT_STREQ(decode::protocol_by_number(core::PROTOCOL_SDA2506)->short_name, "sda2506");
    EXPECT_STREQ(decode::protocol_by_number(core::PROTOCOL_CXK101X)->short_name, "cxk101x");
    EXPECT_EQ(decode::protocol_by_number(0), nullptr);
    EXPECT_STREQ(decode::protocol_by_number(core::PROTOCOL_UART)->short_name, "uart");
    EXPECT_STREQ(decode::protocol_by_number(core::PROTOCOL_SPI)->short_name, "spi");
    EXPECT_STREQ(decode::protocol_by_number(core::PROTOCOL_ONEWIRE)->short_name, "1wire");
    EXPECT_STREQ(decode::protocol_by_number(core::PROTOCOL_FLASH25)->short_name, "25flash");
    EXPECT_STREQ(decode::protocol_by_number(core::PROTOCOL_FLASH25)->menu_name, "25xx Flash");
    EXPECT_STREQ(decode::protocol_by_number(core::PROTOCOL_IR)->short_name, "ir");
    EXPECT_STREQ(decode::protocol_by_number(core::PROTOCOL_IR)->menu_name, "ИК-пульт"_cp866);
    EXPECT_EQ(decode::protocol_by_number(11), nullptr);
    EXPECT_EQ(decode::protocol_by_short_name("I2C"), nullptr);  // kvtool's names are lower case
    EXPECT_EQ(decode::protocol_by_short_name("sda2506")->number, core::PROTOCOL_SDA2506);
}

TEST(ProtocolTable, EachRowMakesItsOwnDecoderAndSaysWhetherItKeepsAMemory) {
    for (const decode::Protocol& p : decode::protocols()) {
        SCOPED_TRACE(p.menu_name);
        // The decoder writes here until it is destroyed, so the log is declared first and outlives
        // it.
        decode::StringSink log;
        auto decoder = decode::make_decoder(p.number, log, decode::ProtocolOptions{});
        // A null decoder ends the whole test, so the rows after it are not tried.
        ASSERT_NE(decoder, nullptr);
        // No samples are fed: the header has to be in the log even for an empty recording.
        decoder->finish();
        // The log's header names the protocol the menu shows (in ASCII).
        EXPECT_EQ(log.text().rfind(std::string(";") + decode::protocol_log_name(p) + " decoder", 0),
                  0u)
            << log.text();
        // Compared both ways: a flag set without a memory fails, and so does a memory without the
        // flag.
        EXPECT_EQ(decoder->memory() != nullptr, p.memory_map);
    }
}

// Letters follow the order of the row's lines, so swapping two lines in the table changes which
// input each one is read from.
TEST(ProtocolTable, LinesAreNamedFromA) {
    EXPECT_EQ(decode::protocol_lines_text(*decode::protocol_by_short_name("i2c")),
              "A = SCL, B = SDA");
    EXPECT_EQ(decode::protocol_lines_text(*decode::protocol_by_short_name("24c02")),
              "A = SCL, B = SDA");
    EXPECT_EQ(decode::protocol_lines_text(*decode::protocol_by_short_name("93c46")),
              "A = CS, B = SK, C = DI, D = DO");
    EXPECT_EQ(decode::protocol_lines_text(*decode::protocol_by_short_name("sda2506")),
              "A = CLK, B = DATA, C = CE");
    EXPECT_EQ(decode::protocol_lines_text(*decode::protocol_by_short_name("cxk101x")),
              "A = CLK, B = DATA, C = EN");
    EXPECT_EQ(decode::protocol_lines_text(*decode::protocol_by_short_name("uart")),
              "A = RX, B = TX");
    EXPECT_EQ(decode::protocol_lines_text(*decode::protocol_by_short_name("spi")),
              "A = SCK, B = MOSI, C = MISO, D = CS");
    // One line alone: no comma follows it.
    EXPECT_EQ(decode::protocol_lines_text(*decode::protocol_by_short_name("1wire")), "A = DQ");
    EXPECT_EQ(decode::protocol_lines_text(*decode::protocol_by_short_name("25flash")),
              "A = SCK, B = MOSI, C = MISO, D = CS");
}

}  // namespace
