// The protocol options as kalvero.opt keeps them: every option written and
// read back, a file of garbage or of values out of range read as the
// defaults line by line, and the file replaced whole.
#include "decode/protocol_options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/settings.h"
#include "decode/protocol_table.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

decode::ProtocolOptions changed() {
    decode::ProtocolOptions o;
    o.uart.baud = 31250;
    o.uart.data_bits = 7;
    o.uart.parity = decode::UartParity::space;
    o.uart.stop = decode::UartStop::one_and_half;
    o.uart.invert = true;
    o.spi.mode = 2;
    o.spi.lsb_first = true;
    o.spi.bits = 12;
    o.spi.cs = decode::SpiCs::none;
    o.page_bytes = 16;
    o.flash_size_bytes = 8u << 20;
    return o;
}

std::string text_of(const decode::ProtocolOptions& o) {
    return decode::protocol_options_file_text(o);
}

TEST(ProtocolOptionsFile, EveryOptionIsWrittenAndReadBack) {
    decode::use_protocols();
    EXPECT_EQ(text_of(decode::ProtocolOptions{}),
              "# Kalvero protocol options: PROTOCOL.OPTION=VALUE\n"
              "uart.baud=auto\nuart.bits=8\nspi.bits=8\nuart.parity=none\nuart.stop=1\n"
              "uart.invert=no\nspi.mode=0\nspi.lsb-first=no\nspi.cs=low\n24c02.page=8\n"
              "25flash.size=0\n");
    const std::string text = text_of(changed());
    EXPECT_EQ(text_of(decode::protocol_options_from_file_text(text)), text);
    EXPECT_NE(text, text_of(decode::ProtocolOptions{}));
}

TEST(ProtocolOptionsFile, GarbageAndValuesOutOfRangeKeepTheDefaultsLineByLine) {
    decode::use_protocols();
    const std::string defaults = text_of(decode::ProtocolOptions{});
    for (const char* garbage : {"",
                                "\n\n",
                                "uart.baud",
                                "=19200",
                                "uart.=1",
                                ".baud=1",
                                "uart.baud=0",
                                "uart.baud=-5",
                                "uart.baud=99999999999999999999",
                                "uart.bits=4",
                                "uart.bits=10",
                                "spi.bits=33",
                                "spi.bits=3",
                                "uart.parity=EVEN",
                                "uart.stop=3",
                                "spi.mode=4",
                                "spi.cs=mid",
                                "24c02.page=12",
                                "25flash.size=3000",
                                "25flash.size=33554432",
                                "i2c.baud=9600",
                                "spi.baud=9600",
                                "uart.mode=1",
                                "nobus.bits=8",
                                "uart.invert=maybe",
                                "\xFF\xFE\x00",
                                "uart.baud=19200 # a comment"}) {
        SCOPED_TRACE(garbage);
        EXPECT_EQ(text_of(decode::protocol_options_from_file_text(garbage)), defaults);
    }
    // A bad line leaves the good ones around it; CR LF lines count as well.
    const decode::ProtocolOptions o = decode::protocol_options_from_file_text(
        "uart.bits=7\r\njunk\nuart.bits=11\nspi.mode=3\n# spi.mode=1\n25flash.size=1048576");
    EXPECT_EQ(o.uart.data_bits, 7);
    EXPECT_EQ(o.spi.mode, 3);
    EXPECT_EQ(o.flash_size_bytes, 1u << 20);
}

TEST(ProtocolOptionsFile, LiesBesideTheSettingsAndIsReplacedWhole) {
    decode::use_protocols();
    const test_support::ScopedTempDir temp("protocol-options");
    const fs::path dir = temp.path();
    const std::string path = decode::protocol_options_path((dir / "kalvero.dat").c_str());
    EXPECT_EQ(path, (dir / "kalvero.opt").string());
    EXPECT_EQ(decode::protocol_options_path(""), "");
    // Missing: the defaults.
    EXPECT_EQ(text_of(decode::load_protocol_options(path)), text_of(decode::ProtocolOptions{}));
    ASSERT_TRUE(decode::save_protocol_options(path, changed()));
    EXPECT_EQ(text_of(decode::load_protocol_options(path)), text_of(changed()));
    // Nothing else is left in the folder (the new file went beside and over).
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir)) files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
    // A folder in its way: not written, and nothing read from it.
    fs::remove(path);
    fs::create_directory(path);
    EXPECT_FALSE(decode::save_protocol_options(path, changed()));
    EXPECT_EQ(text_of(decode::load_protocol_options(path)), text_of(decode::ProtocolOptions{}));
    EXPECT_FALSE(decode::save_protocol_options("", changed()));
}

// The options reach the decoders the table makes: a UART's baud needs the rate.
TEST(ProtocolOptionsFile, TheTablesDecodersTakeTheirOptions) {
    decode::use_protocols();
    decode::ProtocolOptions o = changed();
    o.sample_rate_hz = 1000000;
    struct Case {
        uint16_t protocol;
        const char* header;
    };
    for (const Case c :
         {Case{core::PROTOCOL_UART, ";UART decoder\n; 31250 baud 7S1.5"},
          Case{core::PROTOCOL_SPI, ";SPI decoder\n; mode 2, 12 bits LSB first, no CS"}}) {
        decode::StringSink log;
        const uint8_t idle[4] = {0x0F, 0x0F, 0x0F, 0x0F};
        ASSERT_TRUE(decode::decode_samples(c.protocol, idle, 4, log, o));
        EXPECT_EQ(log.text().rfind(c.header, 0), 0u) << log.text();
    }
}

}  // namespace
