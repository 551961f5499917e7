// The protocol options as kalvero.opt keeps them: every option written and
// read back, a file of garbage or of values out of range read as the
// defaults line by line, and the file replaced whole.
#include "decode/protocol_options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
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
    o.eeprom24_part = decode::Eeprom24Part::c1024;
    o.microwire93_part = decode::Microwire93Part::c76;
    o.microwire93_org = 8;
    o.flash_size_bytes = 8u << 20;
    o.eeprom25_part = decode::Eeprom25Part::x1024;
    o.eeprom25_page_bytes = 128;
    return o;
}

// A field the file does not hold, such as the sample rate, goes unnoticed in comparisons made this
// way.
std::string text_of(const decode::ProtocolOptions& o) {
    return decode::protocol_options_file_text(o);
}

TEST(ProtocolOptionsFile, EveryOptionIsWrittenAndReadBack) {
    decode::use_protocols();
    EXPECT_EQ(text_of(decode::ProtocolOptions{}),
              "# Kalvero protocol options: PROTOCOL.OPTION=VALUE\n"
              "uart.baud=auto\nuart.bits=8\nspi.bits=8\nuart.parity=none\nuart.stop=1\n"
              "uart.invert=no\nspi.mode=0\nspi.lsb-first=no\nspi.cs=low\n24c02.part=24c02\n"
              "93c46.part=93c46\n25eeprom.part=25x640\n24c02.page=auto\n25eeprom.page=0\n93c46.org="
              "16\n25flash.size=0\nview.annotations=no\nview.record_length=60000\n");
    // A file of before the parts keeps its page.
    EXPECT_EQ(decode::protocol_options_from_file_text("24c02.page=8\n").page_bytes, 8u);
    const std::string text = text_of(changed());
    EXPECT_EQ(text_of(decode::protocol_options_from_file_text(text)), text);
    EXPECT_NE(text, text_of(decode::ProtocolOptions{}));
}

TEST(ProtocolOptionsFile, GarbageAndValuesOutOfRangeKeepTheDefaultsLineByLine) {
    decode::use_protocols();
    const std::string defaults = text_of(decode::ProtocolOptions{});
    // Each string is a whole file of its own. Many are near misses: numbers just outside a range,
    // a real option under the wrong protocol, a value in capitals, a number too big for 64 bits.
    // The string with bytes FF FE ends at its zero byte, so two bytes are read. In the last one
    // the trailing comment spoils an otherwise good line.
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
    // The later 11 is out of range and must leave the 7 standing, not bring back the default.
    EXPECT_EQ(o.uart.data_bits, 7);
    // The line starting with # is a comment, so its mode 1 does not replace 3.
    EXPECT_EQ(o.spi.mode, 3);
    // The last line has no line end and still counts.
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

// "Разметка" is kept in the same file as view.annotations: read and written
// as a protocol's flag, a bad value named and the default kept, its place in
// a file kept when written again.
TEST(ProtocolOptionsFile, TheViewsAnnotationsAreKeptBesideTheProtocols) {
    decode::use_protocols();
    EXPECT_EQ(decode::ProtocolOptions{}.annotations, 0);
    struct Case {
        const char* text;
        uint8_t annotations;
        size_t notes;
    };
    for (const Case& c : {Case{"view.annotations=yes", 1, 0}, Case{"view.annotations=1", 1, 0},
                          Case{"view.annotations=no", 0, 0}, Case{"view.annotations=maybe", 0, 1},
                          Case{"view.colours=16", 0, 1}, Case{"view.annotations", 0, 1}}) {
        SCOPED_TRACE(c.text);
        const decode::OptionsFileRead read = decode::read_protocol_options_text(c.text);
        EXPECT_EQ(read.options.annotations, c.annotations);
        EXPECT_EQ(read.notes.size(), c.notes);
    }
    EXPECT_EQ(decode::read_protocol_options_text("view.annotations=maybe").notes[0].why,
              "view.annotations takes yes or no; it stays no");
    EXPECT_EQ(decode::read_protocol_options_text("view.colours=16").notes[0].why,
              "no option of this name for view in this version; kept as it stands");
    decode::ProtocolOptions on;
    on.annotations = 1;
    EXPECT_NE(text_of(on).find("\nview.annotations=yes\n"), std::string::npos);
    EXPECT_EQ(decode::protocol_options_file_text(on, "view.annotations=no\nuart.bits=7\n")
                  .rfind("view.annotations=yes\nuart.bits=8\n", 0),
              0u);
}

// "Длина записи" is kept as view.record_length: a number of samples from the
// buffer's 60000 to 2^36, 60000 when the file says nothing or a bad value.
TEST(ProtocolOptionsFile, TheRecordLengthIsKeptBesideTheProtocols) {
    decode::use_protocols();
    EXPECT_EQ(decode::ProtocolOptions{}.record_length, 60000u);
    struct Case {
        const char* text;
        uint64_t length;
        size_t notes;
    };
    for (const Case& c :
         {Case{"view.record_length=200000", 200000, 0}, Case{"view.record_length=1M", 1000000, 0},
          Case{"view.record_length=60000", 60000, 0},
          Case{"view.record_length=68719476736", 68719476736, 0},
          Case{"view.record_length=59999", 60000, 1},
          Case{"view.record_length=68719476737", 60000, 1},
          Case{"view.record_length=lots", 60000, 1}, Case{"view.record_length=", 60000, 1},
          Case{"", 60000, 0}}) {
        SCOPED_TRACE(c.text);
        const decode::OptionsFileRead read = decode::read_protocol_options_text(c.text);
        EXPECT_EQ(read.options.record_length, c.length);
        EXPECT_EQ(read.notes.size(), c.notes);
    }
    EXPECT_EQ(decode::read_protocol_options_text("view.record_length=5").notes[0].why,
              "view.record_length takes 60000 to 68719476736 samples; it stays 60000");
    decode::ProtocolOptions set;
    set.record_length = 1000000;
    const std::string text = text_of(set);
    EXPECT_NE(text.find("\nview.annotations=no\nview.record_length=1000000\n"), std::string::npos);
    EXPECT_EQ(decode::protocol_options_from_file_text(text).record_length, 1000000u);
    // A file of before keeps its lines; the length comes after them.
    const std::string rewritten = decode::protocol_options_file_text(set, "view.annotations=yes\n");
    EXPECT_EQ(rewritten.rfind("view.annotations=no\nuart.baud=auto\n", 0), 0u);
    EXPECT_TRUE(rewritten.ends_with("\n25flash.size=0\nview.record_length=1000000\n"));
}

// Each line the reading cannot take is named with its number and why; the
// lines it takes, comments and empty lines are not.
TEST(ProtocolOptionsFile, TheReadingNamesEachLineItCannotTake) {
    decode::use_protocols();
    const decode::OptionsFileRead read = decode::read_protocol_options_text(
        "# mine\n\nuart.bits=7\r\nnewbus.speed=fast\nuart.bits=11\nspi.turbo=yes\n"
        "i2c.baud=9600\njunk\n25flash.size=3000\r\nspi.mode=2");
    struct Note {
        unsigned line_number;
        const char* line;
        const char* why;
    };
    const Note expected[] = {
        {4, "newbus.speed=fast", "no protocol of this name in this version; kept as it stands"},
        {5, "uart.bits=11", "uart.bits takes 5 to 9 data bits; it stays 7"},
        {6, "spi.turbo=yes", "no option of this name for spi in this version; kept as it stands"},
        {7, "i2c.baud=9600", "no option of this name for i2c in this version; kept as it stands"},
        {8, "junk", "not PROTOCOL.OPTION=VALUE; kept as it stands"},
        {9, "25flash.size=3000",
         "25flash.size takes bytes, a power of two from 1K to 16M (K = 1024: 2M = 2097152), or 0 "
         "for 2M where no RDID gives the size; it stays 0"},
    };
    ASSERT_EQ(read.notes.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read.notes[i].line_number, expected[i].line_number);
        EXPECT_EQ(read.notes[i].line, expected[i].line);
        EXPECT_EQ(read.notes[i].why, expected[i].why);
    }
    EXPECT_EQ(read.options.uart.data_bits, 7);
    EXPECT_EQ(read.options.spi.mode, 2);
    EXPECT_TRUE(decode::read_protocol_options_text(
                    decode::protocol_options_file_text(decode::ProtocolOptions{}))
                    .notes.empty());
}

// The message quotes the file's bytes: no escape sequence of a file reaches
// the terminal (the title, a cleared screen), nor a line of its own.
TEST(ProtocolOptionsFile, TheNoteQuotesTheFilesBytes) {
    const decode::OptionsLineNote note{7, "\x1B]0;owned\x07\x1B[2J\"\\\xFF\r", "why"};
    EXPECT_EQ(decode::options_note_message("/a/b\nc/kalvero.opt", note),
              "/a/b\\012c/kalvero.opt:7: \"\\033]0;owned\\007\\033[2J\\\"\\\\\\377\\015\": why");
}

// Written again, the file keeps its lines where they were: this version's
// options with the values in use (a bad one replaced), every other line byte
// for byte with its own end of line, and the options it lacked at its end.
TEST(ProtocolOptionsFile, ARewriteKeepsTheLinesThisVersionDoesNotKnow) {
    decode::use_protocols();
    const std::string previous =
        "# mine\nnewbus.speed=fast\nuart.bits=11\r\nspi.turbo=yes\n\x1B]0;x\x07\n"
        "uart.baud=19200\n\nuart.baud=19200\nlast line";
    decode::ProtocolOptions options = decode::protocol_options_from_file_text(previous);
    options.spi.mode = 3;
    const std::string rest =
        "spi.bits=8\nuart.parity=none\nuart.stop=1\nuart.invert=no\nspi.mode=3\n"
        "spi.lsb-first=no\nspi.cs=low\n24c02.part=24c02\n93c46.part=93c46\n25eeprom.part="
        "25x640\n24c02.page=auto\n25eeprom.page=0\n"
        "93c46.org=16\n25flash.size=0\nview.annotations=no\nview.record_length=60000\n";
    EXPECT_EQ(decode::protocol_options_file_text(options, previous),
              "# mine\nnewbus.speed=fast\nuart.bits=8\r\nspi.turbo=yes\n\x1B]0;x\x07\n"
              "uart.baud=19200\n\nuart.baud=19200\nlast line\n" +
                  rest);
    // On disk, through the file as it is at the time of the write.
    const fs::path dir = fs::path(::testing::TempDir()) / "protocol_options_rewrite";
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Removed also when an assertion ends the test early.
    const std::unique_ptr<const fs::path, void (*)(const fs::path*)> remove_dir(
        &dir, [](const fs::path* d) { fs::remove_all(*d); });
    const std::string path = (dir / "kalvero.opt").string();
    { std::ofstream(path, std::ios::binary) << previous; }
    const decode::OptionsFileRead read = decode::read_protocol_options_file(path);
    EXPECT_EQ(read.notes.size(), 5u);
    ASSERT_TRUE(decode::save_protocol_options(path, options));
    auto file_bytes = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string written = file_bytes();
    EXPECT_EQ(written, decode::protocol_options_file_text(options, previous));
    // Once more: nothing changes, nothing is added twice.
    ASSERT_TRUE(decode::save_protocol_options(path, options));
    EXPECT_EQ(file_bytes(), written);
    // A file longer than any of ours is neither read nor written over.
    const std::string long_text = "# " + std::string(20000, 'x') + "\nuart.bits=7\n";
    { std::ofstream(path, std::ios::binary | std::ios::trunc) << long_text; }
    EXPECT_EQ(decode::load_protocol_options(path).uart.data_bits, 8);
    EXPECT_FALSE(decode::save_protocol_options(path, options));
    EXPECT_EQ(file_bytes(), long_text);
}

// The options reach the decoders the table makes: a UART's baud needs the rate.
TEST(ProtocolOptionsFile, TheTablesDecodersTakeTheirOptions) {
    decode::use_protocols();
    decode::ProtocolOptions o = changed();
    // The rate is not kept in the file, so the caller has to add it.
    o.sample_rate_hz = 1000000;
    struct Case {
        uint16_t protocol;
        const char* header;
    };
    // 7S1.5 is seven data bits, space parity and one and a half stop bits, as changed() sets them.
    for (const Case c :
         {Case{core::PROTOCOL_UART, ";UART decoder\n; 31250 baud 7S1.5"},
          Case{core::PROTOCOL_SPI, ";SPI decoder\n; mode 2, 12 bits LSB first, no CS"}}) {
        decode::StringSink log;
        // Four unchanging samples carry no traffic, which is enough to get the header lines.
        const uint8_t idle[4] = {0x0F, 0x0F, 0x0F, 0x0F};
        ASSERT_TRUE(decode::decode_samples(c.protocol, idle, 4, log, o));
        // Finding the header at position 0 tests the start of the log only; the text after it is
        // left open.
        EXPECT_EQ(log.text().rfind(c.header, 0), 0u) << log.text();
    }
}

}  // namespace
