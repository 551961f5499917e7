// kvtool's protocol options (--baud, --bits, --parity, --stop, --invert,
// --mode, --lsb-first, --cs, --page, --size): each reaches the decoder as the
// field it names, a bad value or an option of another protocol is refused
// with one line and exit 2, and the UART and 1-Wire decoders time their bits
// by the capture's own rate (a .sr's) or --rate.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/capture_formats.h"
#include "decode/eeprom_24c02.h"
#include "decode/log_sink.h"
#include "decode/onewire.h"
#include "decode/protocol_table.h"
#include "decode/spi.h"
#include "decode/spi_flash_25.h"
#include "decode/uart.h"
#include "platform/sim/bus_scenes.h"
#include "tests/support/scene_samples.h"
#include "tool_dir.h"

namespace {

namespace fs = std::filesystem;
using tools_test::Bytes;
using tools_test::Ran;

// The tests pass the same number to kvtool as --rate 1000000, so the two must change together. At
// this rate a bit of 19200 baud lasts 1000000 / 19200 = 52.08 samples.
constexpr uint64_t SCENE_RATE_HZ = 1000000;  // scene_samples: one sample a microsecond

// Each test decodes the same samples twice, once by running kvtool on a file and once in this
// process through decoded_with, and compares the two logs.
class ProtocolOptions : public tools_test::ToolDir {
  protected:
    void SetUp() override {
        // GoogleTest calls only the most derived SetUp, so the base fixture's has to be called by
        // hand, before a test writes its first file.
        ToolDir::SetUp();
        decode::use_protocols();
    }
    // Writes the samples to the file and also returns them, so that kvtool and the in-process
    // decoder work on identical bytes.
    Bytes scene(const std::string& name, const std::string& file) const {
        std::string error;
        const Bytes s = test_support::scene_samples(name, 60000, error);
        // An ASSERT macro returns without a value and does not compile in a function that returns
        // Bytes. A failure here is recorded and the test goes on.
        EXPECT_EQ(error, "");
        write_bytes(file, s);
        return s;
    }
    // The scene also as a sigrok session at its rate.
    void scene_sr(const Bytes& samples, const std::string& file) const {
        core::WriteOptions options;
        // The session file carries the rate itself, so the tests can run kvtool on it without
        // --rate.
        options.rate_hz = SCENE_RATE_HZ;
        std::string error;
        // A failed ASSERT leaves only this helper. The calling test is marked failed but still
        // runs its next lines.
        ASSERT_TRUE(core::write_capture(path(file).string(), core::CaptureFormat::sr, samples,
                                        options, error))
            << error;
    }
};

// The flash scene from after its RDID to the end of its first loop.
Bytes without_rdid(const Bytes& flash) {
    const platform::BusScene* scene = platform::bus_scene("25flash");
    // One loop in samples is steps divided by steps a second, times samples a second. A table of
    // 20000 steps at 500000 steps a second, for instance, would give 40000 samples. The
    // multiplication comes first, so an integer division drops less than one sample.
    const size_t loop =
        static_cast<size_t>(scene->table.size() * SCENE_RATE_HZ / scene->steps_per_s);
    // The samples have to run past the first loop, or the cut below would not end where the loop
    // does. A second loop would bring the RDID back.
    EXPECT_LT(loop, flash.size());
    // std::min keeps the end iterator inside the buffer even when the check above has failed,
    // since EXPECT does not stop the function.
    return Bytes(flash.begin() + 9000, flash.begin() + std::min(loop, flash.size()));
}

// Gives the expected log by running decoder D directly. Comparing kvtool's output with it tests
// how options and rate are handed over, not whether the decoding itself is right. A call names
// only D, and O is deduced from the options argument.
template <class D, class O>
std::string decoded_with(const Bytes& samples, const O& options) {
    decode::StringSink sink;
    D decoder(sink, options);
    decoder.feed(samples.data(), samples.size());
    // The text is read only after finish(), so whatever the decoder writes at the end of a capture
    // is part of the expected log.
    decoder.finish();
    return sink.text();
}

// Each option into the field it names: kvtool's log is the decoder's own
// with the options set by hand.
TEST_F(ProtocolOptions, EachOptionReachesTheDecoderAsTheFieldItNames) {
    const Bytes uart = scene("uart", "uart.bin");
    struct UartCase {
        const char* flags;
        decode::UartOptions options;
    };
    // Sets the fields by name and leaves line_names at its default, which is what a raw file
    // without channel names should give. A baud of 0 means auto, and a rate of 0 means that no
    // rate is known.
    const auto uart_options = [](uint32_t baud, uint8_t bits, decode::UartParity parity,
                                 decode::UartStop stop, bool invert, uint64_t rate) {
        decode::UartOptions o;
        o.baud = baud;
        o.data_bits = bits;
        o.parity = parity;
        o.stop = stop;
        o.invert = invert;
        o.sample_rate_hz = rate;
        return o;
    };
    using P = decode::UartParity;
    using S = decode::UartStop;
    // Every case spells out all the fields, so a flag that disturbs a setting it does not name is
    // caught too. For example, "--bits 7 --parity even --stop 2" must still leave baud and rate at
    // 0 and invert off. The case without flags pins the defaults: auto baud, 8 data bits, no
    // parity, one stop bit.
    for (const UartCase& c : {
             UartCase{"", uart_options(0, 8, P::none, S::one, false, 0)},
             UartCase{"--baud 19200 --rate 1000000",
                      uart_options(19200, 8, P::none, S::one, false, 1000000)},
             UartCase{"--baud auto --rate 1000000",
                      uart_options(0, 8, P::none, S::one, false, 1000000)},
             UartCase{"--bits 7 --parity even --stop 2",
                      uart_options(0, 7, P::even, S::two, false, 0)},
             UartCase{"--bits 9 --parity odd --stop 1.5",
                      uart_options(0, 9, P::odd, S::one_and_half, false, 0)},
             UartCase{"--parity mark --bits 5", uart_options(0, 5, P::mark, S::one, false, 0)},
             UartCase{"--parity space --invert --baud 9600 --rate 1000000",
                      uart_options(9600, 8, P::space, S::one, true, 1000000)},
         }) {
        SCOPED_TRACE(c.flags);
        const Ran r = kvtool(std::string("decode -p uart ") + c.flags + " uart.bin");
        ASSERT_EQ(r.status, 0) << r.err;
        // The whole log is compared, including its heading lines, where the UART decoder states
        // settings such as "19200 baud 8N1".
        EXPECT_EQ(r.out, decoded_with<decode::UartDecoder>(uart, c.options));
    }

    const Bytes spi = scene("spi", "spi.bin");
    struct SpiCase {
        const char* flags;
        decode::SpiOptions options;
    };
    // SpiOptions is filled by position: mode, least significant bit first, bits a word, then the
    // chip select level. Reordering its fields would change what these cases mean. A flag left out
    // is expected to give mode 0, most significant bit first, 8 bits and a low select.
    for (const SpiCase& c : {
             SpiCase{"", decode::SpiOptions{}},
             SpiCase{"--mode 3 --lsb-first", decode::SpiOptions{3, true, 8, decode::SpiCs::low}},
             SpiCase{"--bits 16 --cs high", decode::SpiOptions{0, false, 16, decode::SpiCs::high}},
             SpiCase{"--bits 4 --cs none --mode 1",
                     decode::SpiOptions{1, false, 4, decode::SpiCs::none}},
             SpiCase{"--bits 32 --mode 2", decode::SpiOptions{2, false, 32, decode::SpiCs::low}},
         }) {
        SCOPED_TRACE(c.flags);
        const Ran r = kvtool(std::string("decode -p spi ") + c.flags + " spi.bin");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, decoded_with<decode::SpiDecoder>(spi, c.options));
    }

    // --size where the traffic gives no RDID; the scene's RDID (2 MiB) wins
    // over it.
    const Bytes flash = scene("25flash", "flash.bin");
    const Ran sized = kvtool("decode -p 25flash --size 4194304 flash.bin");
    ASSERT_EQ(sized.status, 0) << sized.err;
    // The expected log is made with default options, so equality shows that the 4 MiB asked for on
    // the command line changed nothing.
    EXPECT_EQ(sized.out,
              decoded_with<decode::SpiFlash25Decoder>(flash, decode::SpiFlash25Options{}));
    EXPECT_NE(sized.out.find("; map, "), std::string::npos);
    EXPECT_NE(sized.out.find(" of 2 MiB seen"), std::string::npos) << sized.out;
    // From the first program on to the end of the scene's loop: no RDID, the
    // size given.
    write_bytes("late.bin", without_rdid(flash));
    const Ran late = kvtool("decode -p 25flash --size 4194304 late.bin");
    ASSERT_EQ(late.status, 0) << late.err;
    // Confirms that the cut really removed the RDID. If one were left, its 2 MiB would win and the
    // next check would fail for a misleading reason.
    EXPECT_EQ(late.out.find("RDID"), std::string::npos) << late.out;
    EXPECT_NE(late.out.find(" of 4 MiB seen"), std::string::npos) << late.out;
    // With neither an RDID nor --size the map falls back to 2 MiB.
    EXPECT_NE(kvtool("decode -p 25flash late.bin").out.find(" of 2 MiB seen"), std::string::npos);
}

// The UART's lines by the file's names for its channels (a .sr's, a VCD's);
// a raw capture, and a file whose channels are A-D, as always: RX and TX.
TEST_F(ProtocolOptions, UartLinesAreCalledByTheFilesChannelNames) {
    const Bytes uart = scene("uart", "uart.bin");
    const Ran raw = kvtool("decode -p uart --rate 1000000 uart.bin");
    ASSERT_EQ(raw.status, 0) << raw.err;
    decode::UartOptions plain;
    // kvtool was given --rate above, so the expected options need the rate as well, or the auto
    // baud lines of the two logs would differ.
    plain.sample_rate_hz = SCENE_RATE_HZ;
    EXPECT_EQ(raw.out, decoded_with<decode::UartDecoder>(uart, plain));
    EXPECT_NE(raw.out.find("\nRX 0D 0A"), std::string::npos) << raw.out;
    EXPECT_NE(raw.out.find("\nTX 41\n"), std::string::npos) << raw.out;
    // scene_sr sets no channel names, so this file must read exactly like the raw one, with its
    // rate taken from the session instead of the flag.
    scene_sr(uart, "plain.sr");
    EXPECT_EQ(kvtool("decode -p uart plain.sr").out, raw.out);

    core::WriteOptions named;
    named.rate_hz = SCENE_RATE_HZ;
    // The names go to the channels in order: the first is the line otherwise called RX, the second
    // the one called TX. The blank in "host tx" is deliberate, as the log is expected to show it
    // as host_tx.
    named.channel_names = {"modem", "host tx"};
    std::string error;
    ASSERT_TRUE(
        core::write_capture(path("named.sr").string(), core::CaptureFormat::sr, uart, named, error))
        << error;
    const Ran r = kvtool("decode -p uart named.sr");
    ASSERT_EQ(r.status, 0) << r.err;
    decode::UartOptions names = plain;
    // Index 0 is the receive line and index 1 the transmit line. The name is given here with its
    // blank, so equal logs mean that the decoder, not kvtool, turns it into an underscore.
    names.line_names[0] = "modem";
    names.line_names[1] = "host tx";
    EXPECT_EQ(r.out, decoded_with<decode::UartDecoder>(uart, names));
    EXPECT_NE(r.out.find("\nmodem 0D 0A"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nhost_tx 41\n"), std::string::npos) << r.out;
    // The search is case-sensitive and includes the blank, so "host_tx 41" does not count as a
    // leftover "TX ".
    EXPECT_EQ(r.out.find("RX "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("TX "), std::string::npos) << r.out;
    // A VCD's wire names; a channel picked by --channels keeps its name.
    named.channel_names = {"dce", "dte"};
    // The same options are used again, with only the names changed, so the VCD holds the same
    // samples and rate as the session file.
    ASSERT_TRUE(core::write_capture(path("named.vcd").string(), core::CaptureFormat::vcd, uart,
                                    named, error))
        << error;
    const Ran vcd = kvtool("decode -p uart named.vcd");
    EXPECT_NE(vcd.out.find("\ndte 41\n"), std::string::npos) << vcd.out;
    EXPECT_NE(vcd.out.find("\ndce 0D 0A"), std::string::npos) << vcd.out;
    // dte is the file's second channel and here the only one decoded. It must not take over the
    // name of the first.
    const Ran picked = kvtool("decode -p uart --channels dte named.vcd");
    EXPECT_NE(picked.out.find("\ndte 41\n"), std::string::npos) << picked.out;
    EXPECT_EQ(picked.out.find("dce"), std::string::npos) << picked.out;

    // The recording of a UART's TX line, its one channel called tx.
    const Ran recording = kvtool("decode -p uart --baud 19200 " + std::string(LA_SOURCE_DIR) +
                                 "/tests/captures/uart_counter_19200_8n1.sr");
    EXPECT_NE(recording.out.find("\ntx 80 81 82 83 84 85 86 87\n"), std::string::npos)
        << recording.out;
}

TEST_F(ProtocolOptions, ImageOfA25FlashTakesTheRdidsSizeElseSize) {
    const Bytes flash = scene("25flash", "flash.bin");
    ASSERT_EQ(kvtool("image -p 25flash flash.bin rdid.bin").status, 0);
    // 2 MiB is also the size used when nothing gives one, so the run above cannot tell the RDID
    // from the default. This run can: were --size to win, the image would be 4 MiB and differ from
    // the first.
    ASSERT_EQ(kvtool("image -p 25flash --size 4194304 flash.bin rdid_sized.bin").status, 0);
    EXPECT_EQ(read_bytes("rdid.bin").size(), 2u << 20);
    EXPECT_EQ(read_bytes("rdid_sized.bin"), read_bytes("rdid.bin"));
    // What the decode log's map shows is in the image.
    const Ran r = kvtool("decode -p 25flash flash.bin");
    const size_t row = r.out.find("\n001000: ");
    // Has to stop the test, because substr throws std::out_of_range when it is given npos as its
    // start.
    ASSERT_NE(row, std::string::npos) << r.out;
    const Bytes image = read_bytes("rdid.bin");
    char expected[32];
    std::snprintf(expected, sizeof expected, "\n001000: %02X %02X %02X %02X\n", image[0x1000],
                  image[0x1001], image[0x1002], image[0x1003]);
    // 21 characters are the line break, "001000: " (8), four hex bytes with three blanks (11) and
    // the closing line break. That last one also proves the row holds exactly four bytes.
    EXPECT_EQ(r.out.substr(row, 21), expected);
    // Erased flash reads 0xFF, so any other value shows that programmed data reached the image and
    // that the match above is not between two blank areas.
    EXPECT_NE(image[0x1000], 0xFF);

    write_bytes("late.bin", without_rdid(flash));
    // 1 MiB differs from both the RDID's size and the default, so only the flag can produce this
    // file size.
    ASSERT_EQ(kvtool("image -p 25flash --size 1048576 late.bin late1m.bin").status, 0);
    EXPECT_EQ(read_bytes("late1m.bin").size(), 1u << 20);
    ASSERT_EQ(kvtool("image -p 25flash late.bin late.bin.bin").status, 0);
    EXPECT_EQ(read_bytes("late.bin.bin").size(), 2u << 20);
}

// The name becomes part of the GoogleTest test name, so it must be unique and made of letters,
// digits and underscores only.
struct Refused {
    const char* name;
    const char* arguments;
    const char* error;  // the first line of standard error
};

// Inherits the fixture for its folder and kvtool runner, and the parameter interface for
// GetParam(). Each case runs as a test of its own with a fresh fixture.
class RefusedOptions : public ProtocolOptions, public ::testing::WithParamInterface<Refused> {};

TEST_P(RefusedOptions, AreOneLineAndExitTwo) {
    const Refused& c = GetParam();
    // The capture exists, so the refusal cannot come from a file that is not there.
    write_bytes("cap.bin", Bytes(64, 0));
    const Ran r = kvtool(c.arguments);
    EXPECT_EQ(r.status, 2);
    // Only the first line is compared, since more text may follow it. Without any line break find
    // gives npos and substr takes the whole text.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), std::string("kvtool: ") + c.error) << r.err;
    EXPECT_EQ(r.out, "");
    // These are the output names the cases use, out.bin for image and out.log for decode -o. A
    // refused command must not have created either.
    EXPECT_FALSE(fs::exists(path("out.bin")));
    EXPECT_FALSE(fs::exists(path("out.log")));
}

// The numeric cases sit just outside the limits: 4 and 10 around the UART's 5 to 9 bits, 3 and 33
// around SPI's 4 to 32. For --size, 3000 is no power of two and 33554432 is 32M, above the 16M
// limit. A page of 256 is a valid page size but larger than a 24c01. Without -p the protocol is
// i2c, as bits_of_i2c shows. image has no --baud for any protocol, so there it is an unknown
// option and not one of another protocol.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedOptions,
    ::testing::Values(
        Refused{"baud_zero", "decode -p uart --baud 0 cap.bin",
                "--baud: a baud rate (1 to 10000000) or auto"},
        Refused{"baud_word", "decode -p uart --baud fast cap.bin",
                "--baud: a baud rate (1 to 10000000) or auto"},
        Refused{"uart_bits_4", "decode -p uart --bits 4 cap.bin", "--bits: 5 to 9 data bits"},
        Refused{"uart_bits_10", "decode -p uart --bits 10 cap.bin", "--bits: 5 to 9 data bits"},
        Refused{"spi_bits_3", "decode -p spi --bits 3 cap.bin", "--bits: 4 to 32 bits a word"},
        Refused{"spi_bits_33", "decode -p spi --bits 33 -o out.log cap.bin",
                "--bits: 4 to 32 bits a word"},
        Refused{"parity", "decode -p uart --parity N cap.bin",
                "--parity: none, odd, even, mark or space"},
        Refused{"stop", "decode -p uart --stop 3 cap.bin", "--stop: 1, 1.5 or 2 stop bits"},
        Refused{"invert_value", "decode -p uart --invert=yes cap.bin", "--invert takes no value"},
        Refused{"mode", "decode -p spi --mode 4 cap.bin", "--mode: 0, 1, 2 or 3"},
        Refused{"cs", "decode -p spi --cs 0 cap.bin",
                "--cs: low, high or none (the level that selects)"},
        Refused{"page_above_the_part", "image -p 24c02 --part 24c01 --page 256 cap.bin out.bin",
                "--page 256 is more than the 24c01's 128 bytes"},
        Refused{"page", "decode -p 24c02 --page 24 cap.bin",
                "--page: 8, 16, 32, 64, 128 or 256 (bytes) or auto"},
        Refused{
            "size_odd", "image -p 25flash --size 3000 cap.bin out.bin",
            "--size: bytes, a power of two from 1K to 16M (K = 1024: 2M = 2097152), or 0 for 2M "
            "where no RDID gives the size"},
        Refused{
            "size_big", "decode -p 25flash --size 33554432 cap.bin",
            "--size: bytes, a power of two from 1K to 16M (K = 1024: 2M = 2097152), or 0 for 2M "
            "where no RDID gives the size"},
        Refused{"baud_of_spi", "decode -p spi --baud 9600 cap.bin",
                "--baud is an option of uart, not spi"},
        Refused{"bits_of_i2c", "decode --bits 8 cap.bin",
                "--bits is an option of uart or spi, not i2c"},
        Refused{"invert_of_1wire", "decode -p 1wire --invert cap.bin",
                "--invert is an option of uart, not 1wire"},
        Refused{"lsb_first_of_25flash", "decode -p 25flash --lsb-first cap.bin",
                "--lsb-first is an option of spi, not 25flash"},
        Refused{"mode_of_uart", "decode -p uart --mode 0 cap.bin",
                "--mode is an option of spi, not uart"},
        Refused{"cs_of_25flash", "decode -p 25flash --cs low cap.bin",
                "--cs is an option of spi, not 25flash"},
        Refused{"page_of_i2c", "decode -p i2c --page 8 cap.bin",
                "--page is an option of 24c02 or 25eeprom, not i2c"},
        Refused{"size_of_spi", "decode -p spi --size 1024 cap.bin",
                "--size is an option of 25flash, not spi"},
        Refused{"size_of_24c02_image", "image -p 24c02 --size 1024 cap.bin out.bin",
                "--size is an option of 25flash, not 24c02"},
        Refused{"page_of_25flash_image", "image -p 25flash --page 16 cap.bin out.bin",
                "--page is an option of 24c02 or 25eeprom, not 25flash"},
        Refused{"chip_of_93c46_image", "image -p 93c46 --chip 1 cap.bin out.bin",
                "--chip is an option of 24c02, not 93c46"},
        Refused{"baud_of_image", "image -p 25flash --baud 9600 cap.bin out.bin",
                "unknown option --baud (image takes -p, --chip, --fill, --at, --word-order, "
                "--report, --diff, --from, --channels, --rate, --part, --page, --org, --size)"}),
    [](const ::testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

// The capture's rate: a .sr's own, else --rate for a raw file; none known,
// UART finds the bit time from the pulses and 1-Wire from the reset.
TEST_F(ProtocolOptions, UartAndOneWireTakeTheRateFromTheCaptureOrRate) {
    const Bytes uart = scene("uart", "uart.bin");
    scene_sr(uart, "uart.sr");
    const Ran sr = kvtool("decode -p uart --baud 19200 uart.sr");
    ASSERT_EQ(sr.status, 0) << sr.err;
    // rfind with position 0 can match only at the very start, so this tests that the log begins
    // with these two lines.
    EXPECT_EQ(sr.out.rfind(";UART decoder\n; 19200 baud 8N1\n", 0), 0u) << sr.out;
    EXPECT_EQ(sr.out.find("error"), std::string::npos) << sr.out;
    EXPECT_NE(sr.out.find("\nTX 41\n"), std::string::npos) << sr.out;
    EXPECT_EQ(kvtool("decode -p uart --baud 19200 --rate 1000000 uart.bin").out, sr.out);
    // Without a rate the baud asked for cannot be timed: auto.
    const Ran raw = kvtool("decode -p uart --baud 19200 uart.bin");
    // With no rate the bit time can only be given in samples: 52.08 for 19200 baud, hence the
    // "52." here.
    EXPECT_NE(raw.out.find("; no sample rate: auto baud\n; auto 52."), std::string::npos)
        << raw.out;
    // Auto baud with a rate names the rate found.
    EXPECT_NE(kvtool("decode -p uart uart.sr").out.find("; auto 19"), std::string::npos);

    const Bytes onewire = scene("1wire", "1wire.bin");
    scene_sr(onewire, "1wire.sr");
    const Ran timed = kvtool("decode -p 1wire 1wire.sr");
    ASSERT_EQ(timed.status, 0) << timed.err;
    // The capture's rate is the decoder's option here, though no flag was given, so it must have
    // come from the session file.
    EXPECT_EQ(timed.out,
              decoded_with<decode::OneWireDecoder>(onewire, decode::OneWireOptions{SCENE_RATE_HZ}));
    EXPECT_EQ(kvtool("decode -p 1wire --rate 1000000 1wire.bin").out, timed.out);
    const Ran untimed = kvtool("decode -p 1wire 1wire.bin");
    EXPECT_EQ(untimed.out, decoded_with<decode::OneWireDecoder>(onewire, decode::OneWireOptions{}));
    // Guards the comparisons above: if the rate made no difference to the log, they would pass
    // even with the rate lost on the way.
    EXPECT_NE(untimed.out, timed.out);
}

// The help lists each protocol's lines and its options from the table.
TEST_F(ProtocolOptions, DecodeHelpGivesEachProtocolsLinesAndOptions) {
    const Ran help = kvtool("decode --help");
    ASSERT_EQ(help.status, 0);
    // Each string starts and ends with a line break, so it matches a complete help line. An option
    // added to or dropped from a protocol fails here until the text is changed too.
    for (const char* line :
         {"\n  uart      A = RX, B = TX; --baud --bits --parity --stop --invert\n",
          "\n  spi       A = SCK, B = MOSI, C = MISO, D = CS; --bits --mode --lsb-first --cs\n",
          "\n  1wire     A = DQ\n", "\n  24c02     A = SCL, B = SDA; --part --page\n",
          "\n  93c46     A = CS, B = SK, C = DI, D = DO; --part --org\n",
          "\n  25flash   A = SCK, B = MOSI, C = MISO, D = CS; --size\n",
          "\n  25eeprom  A = SCK, B = MOSI, C = MISO, D = CS; --part --page\n"})
        EXPECT_NE(help.out.find(line), std::string::npos) << line << help.out;
    // image takes --size as well, so its help must show the same 25flash line as decode's.
    const Ran image = kvtool("image --help");
    EXPECT_NE(image.out.find("\n  25flash   A = SCK, B = MOSI, C = MISO, D = CS; --size\n"),
              std::string::npos)
        << image.out;
}

}  // namespace
