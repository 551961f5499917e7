// The UART, SPI, 1-Wire and SPI flash decoders over hand-made captures, as a
// table of captures and the logs they must give: the framing rules, the
// options, and the faults; then any chunking giving the same log.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/capture_formats.h"
#include "decode/onewire.h"
#include "decode/spi.h"
#include "decode/spi_flash_25.h"
#include "decode/uart.h"
#include "serial_bus_builders.h"
#include "tests/support/scene_samples.h"

namespace decode_test {
namespace {

using decode::OneWireDecoder;
using decode::OneWireOptions;
using decode::SpiCs;
using decode::SpiDecoder;
using decode::SpiFlash25Decoder;
using decode::SpiFlash25Options;
using decode::SpiOptions;
using decode::UartDecoder;
using decode::UartOptions;
using decode::UartParity;
using decode::UartStop;

// The log is a callable and not a finished string, so a capture is drawn and decoded only while
// its own test runs, and a crash or failure is reported under that case's name.
struct BusCase {
    const char* name;
    std::function<std::string()> log;
    std::string expected;  // without a memory map
};

// Holds no state. It exists so that the Uart, Spi, OneWire and SpiFlash tables further down all
// run through the one test body below it.
class BusDecoderLogs : public ::testing::TestWithParam<BusCase> {};

// The map sections are cut from the decoded log alone, so an expected text must not contain one.
// The rest is compared whole: an extra line, a missing line or a changed blank fails the case. A
// log that has neither map heading passes through without_maps unchanged.
TEST_P(BusDecoderLogs, AreWhatTheBusDid) {
    const BusCase& c = GetParam();
    EXPECT_EQ(without_maps(c.log()), c.expected);
}

// GoogleTest builds the test's full name from this string, so a case name may hold only letters,
// digits and underscores and must not occur twice within one table.
std::string case_name(const ::testing::TestParamInfo<BusCase>& info) {
    return info.param.name;
}

// --- UART: ten samples a bit, 10000 baud at 100 kHz --------------------------

constexpr uint64_t UART_RATE = 100000;

// At UART_RATE this makes a bit 100000 / 10000 = 10 samples long. The tables rely on that: level()
// counts samples while idle() counts bits, so level(false, 10) is one low bit and idle(2) is
// twenty samples.
UartOptions uart(uint8_t bits = 8, UartParity parity = UartParity::none,
                 UartStop stop = UartStop::one, bool invert = false) {
    return UartOptions{10000, bits, parity, stop, invert, UART_RATE, {}};
}

std::string uart_log(const UartOptions& o, const UartBus& b) {
    return decoded_by<UartDecoder>(o, b.samples);
}

// RX and TX side by side, the shorter padded with idle.
Samples both_lines(UartBus rx, UartBus tx) {
    // Both buses come in by value, so the padding below changes copies and the caller's captures
    // stay as they were. After it both hold n samples, which the merging loop needs because it
    // indexes the two with the same i.
    const size_t n = std::max(rx.samples.size(), tx.samples.size());
    rx.level(true, static_cast<unsigned>(n - rx.samples.size()));
    tx.level(true, static_cast<unsigned>(n - tx.samples.size()));
    Samples s(n);
    // OR merges the lines only because each bus draws on a bit of its own, 0x01 for RX and 0x02
    // for TX. Two buses made on the same bit would blur into one line.
    for (size_t i = 0; i < n; ++i) s[i] = rx.samples[i] | tx.samples[i];
    return s;
}

// Fits only the 8N1 cases at 10000 baud; cases with other framing spell out their header. The
// inverted case uses it too, since inversion does not show in the header.
const std::string UART_HEAD = ";UART decoder\n; 10000 baud 8N1\n";

INSTANTIATE_TEST_SUITE_P(
    Uart, BusDecoderLogs,
    ::testing::Values(
        BusCase{"a_run_of_frames",
                [] {
                    // The 00 byte holds the line low for its start bit and eight data bits, nine
                    // in a row, yet its stop bit is high, so it has to come out as data and not as
                    // a break.
                    return uart_log(uart(), UartBus().bytes({0x41, 0x42, 0x00, 0xFF}).idle(2));
                },
                UART_HEAD + "RX 41 42 00 FF\n"},
        BusCase{"eight_a_line",
                [] {
                    // Nine values without a pause: a line takes eight, and the ninth goes on to a
                    // second line that names its direction again.
                    return uart_log(uart(), UartBus().bytes({0, 1, 2, 3, 4, 5, 6, 7, 8}).idle(2));
                },
                UART_HEAD + "RX 00 01 02 03 04 05 06 07\nRX 08\n"},
        // Idle for more than two frames: a new run.
        BusCase{"a_pause_starts_a_new_line",
                [] { return uart_log(uart(), UartBus().frame(0x41).idle(25).frame(0x42).idle(2)); },
                UART_HEAD + "RX 41\nRX 42\n"},
        BusCase{
            "framing_error_where_it_happens",
            [] {
                // Only the middle frame has its stop bit drawn low. Its value is still printed,
                // but on a line of its own: 43 is closed before it, and 45 starts afresh although
                // the idle time between is just three bits, far less than a pause that would split
                // a run.
                return uart_log(
                    uart(),
                    UartBus().frame(0x43).frame(0x44, 8, -1, 1, false).idle(3).frame(0x45).idle(2));
            },
            UART_HEAD + "RX 43\nRX 44 framing error\nRX 45\n"},
        BusCase{"even_parity",
                [] {
                    // Even parity makes the count of ones even. 03 has two ones, so parity bit 0
                    // is right. 01 has a single one and needs parity bit 1, so the second frame is
                    // wrong and the third is right.
                    return uart_log(
                        uart(8, UartParity::even),
                        UartBus().frame(0x03, 8, 0).frame(0x01, 8, 0).frame(0x01, 8, 1).idle(2));
                },
                ";UART decoder\n; 10000 baud 8E1\nRX 03\nRX 01 parity error\nRX 01\n"},
        BusCase{"odd_mark_and_space_parity",
                [] {
                    // One capture read under three rules: 01 sent with parity bit 0, then with 1.
                    // Odd parity wants 0, as the data already has one 1; mark wants 1 whatever the
                    // data; space wants 0. So odd and space flag the second frame and mark flags
                    // the first.
                    const UartBus b = UartBus().frame(0x01, 8, 0).frame(0x01, 8, 1).idle(2);
                    return uart_log(uart(8, UartParity::odd), b) +
                           uart_log(uart(8, UartParity::mark), b) +
                           uart_log(uart(8, UartParity::space), b);
                },
                ";UART decoder\n; 10000 baud 8O1\nRX 01\nRX 01 parity error\n"
                ";UART decoder\n; 10000 baud 8M1\nRX 01 parity error\nRX 01\n"
                ";UART decoder\n; 10000 baud 8S1\nRX 01\nRX 01 parity error\n"},
        BusCase{"parity_and_framing_error",
                [] {
                    // Parity bit 0 is wrong for 01 under even parity, and the stop bit is low as
                    // well. The two errors must share one suffix and not give two lines.
                    return uart_log(uart(8, UartParity::even),
                                    UartBus().frame(0x01, 8, 0, 1, false).idle(3));
                },
                ";UART decoder\n; 10000 baud 8E1\nRX 01 parity+framing error\n"},
        // A break: one line however long, then frames again.
        BusCase{"break_then_frames",
                [] {
                    // 400 low samples are 40 bit times, the length of four whole frames. They must
                    // not come out as four 00 values with framing errors, and the decoder has to
                    // find the next start bit once the line has gone high again.
                    return uart_log(
                        uart(),
                        UartBus().frame(0x55).level(false, 400).idle(3).frame(0x56).idle(2));
                },
                UART_HEAD + "RX 55\nRX break\nRX 56\n"},
        BusCase{"line_stuck_low_to_the_end",
                [] { return uart_log(uart(), UartBus().frame(0x55).level(false, 5000)); },
                UART_HEAD + "RX 55\nRX break\n"},
        BusCase{"seven_bits_two_stop_bits",
                [] {
                    // The frames are drawn with two stop bits and follow each other directly, so
                    // the decoder must step over both before it looks for the next start bit.
                    // Seven-bit values still print as two hex digits.
                    return uart_log(uart(7, UartParity::none, UartStop::two),
                                    UartBus().frame(0x7F, 7, -1, 2).frame(0x2A, 7, -1, 2).idle(2));
                },
                ";UART decoder\n; 10000 baud 7N2\nRX 7F 2A\n"},
        // The second stop bit at space is a framing error too.
        BusCase{"second_stop_bit_low",
                [] {
                    // The frame is drawn with one good stop bit, and the ten low samples after it
                    // fill the place of the second. A decoder that looked only at the first stop
                    // bit would report 31 as good.
                    UartBus b;
                    b.frame(0x31, 8, -1, 1).level(false, 10).idle(3);
                    return uart_log(uart(8, UartParity::none, UartStop::two), b);
                },
                ";UART decoder\n; 10000 baud 8N2\nRX 31 framing error\n"},
        BusCase{"one_and_a_half_stop_bits",
                [] {
                    // One full stop bit from the frame plus five high samples makes 15 samples,
                    // one and a half bits. The next start bit then falls off the ten-sample grid
                    // of the first frame, so 32 decodes only if timing restarts at its own falling
                    // edge.
                    UartBus b;
                    b.frame(0x31).level(true, 5).frame(0x32).idle(2);
                    return uart_log(uart(8, UartParity::none, UartStop::one_and_half), b);
                },
                ";UART decoder\n; 10000 baud 8N1.5\nRX 31 32\n"},
        BusCase{"nine_bits",
                [] { return uart_log(uart(9), UartBus().frame(0x1A5, 9).frame(0x003, 9).idle(2)); },
                ";UART decoder\n; 10000 baud 9N1\nRX 1A5 003\n"},
        BusCase{"five_bits",
                [] { return uart_log(uart(5), UartBus().frame(0x1F, 5).frame(0x0A, 5).idle(2)); },
                ";UART decoder\n; 10000 baud 5N1\nRX 1F 0A\n"},
        BusCase{"inverted_line",
                [] {
                    // The line is drawn upside down, idling low, and decoded with the invert
                    // option, so the values must match those of a normal line.
                    return uart_log(uart(8, UartParity::none, UartStop::one, true),
                                    UartBus(10, 0x01, true).bytes({0x12, 0x34}).idle(2));
                },
                UART_HEAD + "RX 12 34\n"},
        BusCase{"both_directions_in_time_order",
                [] {
                    // Counted in bits from the first frame, RX starts bytes at 0, 10 and 30 and TX
                    // at 5 and 55. That gives the order 11, 21, 12, 13, 22. A change of direction
                    // ends a line; 12 and 13 share one because the ten idle bits between them are
                    // fewer than two frames.
                    UartBus rx, tx(10, 0x02);
                    rx.bytes({0x11, 0x12}).idle(10).bytes({0x13});
                    tx.idle(5).bytes({0x21}).idle(40).bytes({0x22});
                    return decoded_by<UartDecoder>(uart(), both_lines(rx, tx));
                },
                UART_HEAD + "RX 11\nTX 21\nRX 12 13\nTX 22\n"},
        // A glitch shorter than half a bit starts no frame.
        BusCase{
            "glitch_is_no_frame",
            [] { return uart_log(uart(), UartBus().level(false, 3).idle(3).frame(0x61).idle(2)); },
            UART_HEAD + "RX pulse 0.30 bit: baud?\nRX 61\n"},
        // Decoded at a quarter of the real rate: the pulses give it away.
        BusCase{"a_baud_rate_that_does_not_fit",
                [] {
                    // At 2500 baud the decoder takes a bit to be 40 samples, so the real
                    // ten-sample pulses measure 0.25 bit. The two frames last 200 samples, five
                    // slow bits: the start bit and four data bits land on lows, the other four on
                    // the idle line, and least significant bit first that reads F0.
                    UartOptions o = uart();
                    o.baud = 2500;
                    return uart_log(o, UartBus().bytes({0x55, 0x55}).idle(40));
                },
                ";UART decoder\n; 2500 baud 8N1\nRX pulse 0.25 bit: baud?\nRX F0\n"},
        BusCase{"cut_by_the_end",
                [] {
                    // Ten low samples are a start bit and thirty high ones are three data bits,
                    // after which the capture stops. The start bit counts towards the four that
                    // are reported, and no value is made up from the partial frame.
                    UartBus b;
                    b.frame(0x41).level(false, 10).level(true, 30);
                    return uart_log(uart(), b);
                },
                UART_HEAD + "RX 41\nRX cut 4 bits\n"},
        BusCase{"auto_baud_with_a_rate",
                [] {
                    // The baud rate is left at its default, so the bit time has to come from the
                    // pulses. 55 alternates on every bit and gives pulses of a single bit, ten
                    // samples, and the rate turns that into 100000 / 10 = 10000 baud.
                    UartOptions o;
                    o.sample_rate_hz = UART_RATE;
                    return uart_log(o, UartBus().bytes({0x55, 0x41, 0x0F}).idle(2));
                },
                ";UART decoder\n; auto 10000 baud 8N1\nRX 55 41 0F\n"},
        BusCase{"a_baud_and_no_rate_falls_back_to_auto",
                [] {
                    // A baud rate means nothing in samples without a sample rate, so the 9600
                    // cannot be used and the bit time is measured instead. The header then gives
                    // the length in samples, since no baud figure can be worked out.
                    UartOptions o;
                    o.baud = 9600;
                    return uart_log(o, UartBus().bytes({0x55, 0x41, 0x0F}).idle(2));
                },
                ";UART decoder\n; no sample rate: auto baud\n; auto 10.00 samples a bit 8N1\n"
                "RX 55 41 0F\n"},
        BusCase{"auto_with_too_few_edges",
                [] { return uart_log(UartOptions{}, UartBus().level(false, 20).idle(20)); },
                ";UART decoder\n; auto: no bit time in the pulses\n"},
        BusCase{"bits_out_of_range",
                [] {
                    // An impossible option is reported in the header and replaced by 8, and
                    // decoding goes on, so the user still gets a log.
                    UartOptions o = uart();
                    o.data_bits = 12;
                    return uart_log(o, UartBus().bytes({0x41}).idle(2));
                },
                ";UART decoder\n; 12 data bits? using 8\n; 10000 baud 8N1\nRX 41\n"}),
    case_name);

// --- SPI -------------------------------------------------------------------

std::string spi_log(const SpiOptions& o, const SpiBus& b) {
    return decoded_by<SpiDecoder>(o, b.samples);
}

// The arguments come in another order than the fields of SpiOptions: spi(0, 12, true) means twelve
// bits, LSB first, and becomes {0, true, 12, low}.
SpiOptions spi(uint8_t mode = 0, uint8_t bits = 8, bool lsb = false, SpiCs cs = SpiCs::low) {
    return SpiOptions{mode, lsb, bits, cs};
}

// The defaults mirror those of spi(), so a case that changes an option there has to pass the
// matching words here.
std::string spi_head(unsigned mode, unsigned bits = 8, const char* order = "MSB first",
                     const char* cs = "CS low") {
    return ";SPI decoder\n; mode " + std::to_string(mode) + ", " + std::to_string(bits) + " bits " +
           order + ", " + cs + "\n";
}

// Shared by the four mode cases. Drawing and decoding the same bytes in the same mode must give
// this same text, so only the mode number in the header may differ. A word is one MO and MI pair,
// hence three words and not six.
const std::string SPI_TRANSFER = "CS on\nMO 9F 00 00\nMI FF C2 20\nCS off, 3 words\n";

INSTANTIATE_TEST_SUITE_P(
    Spi, BusDecoderLogs,
    ::testing::Values(
        BusCase{"mode_0",
                [] {
                    return spi_log(
                        spi(0),
                        SpiBus(0).select().bytes({0x9F, 0, 0}, {0xFF, 0xC2, 0x20}).deselect());
                },
                spi_head(0) + SPI_TRANSFER},
        BusCase{"mode_1",
                [] {
                    // SCK idles low as in mode 0, but data is taken on the falling edge, the
                    // second of each clock. A decoder that sampled on the rise would catch the
                    // lines as they change.
                    return spi_log(
                        spi(1),
                        SpiBus(1).select().bytes({0x9F, 0, 0}, {0xFF, 0xC2, 0x20}).deselect());
                },
                spi_head(1) + SPI_TRANSFER},
        BusCase{"mode_2",
                [] {
                    // SCK idles high and data is taken on the first edge of each clock, which is
                    // now the falling one.
                    return spi_log(
                        spi(2),
                        SpiBus(2).select().bytes({0x9F, 0, 0}, {0xFF, 0xC2, 0x20}).deselect());
                },
                spi_head(2) + SPI_TRANSFER},
        BusCase{"mode_3",
                [] {
                    // SCK idles high and data is taken on the second edge, the rising one. Modes 0
                    // and 3 sample on the same edge and differ in the idle level of SCK.
                    return spi_log(
                        spi(3),
                        SpiBus(3).select().bytes({0x9F, 0, 0}, {0xFF, 0xC2, 0x20}).deselect());
                },
                spi_head(3) + SPI_TRANSFER},
        BusCase{"lsb_first_twelve_bits",
                [] {
                    // Both words travel lowest bit first and must be put back in order, so the log
                    // shows ABC and 123 as they were given, in three hex digits for twelve bits.
                    return spi_log(spi(0, 12, true),
                                   SpiBus(0).select().word(0xABC, 0x123, 12, true).deselect());
                },
                spi_head(0, 12, "LSB first") + "CS on\nMO ABC\nMI 123\nCS off, 1 word\n"},
        BusCase{"thirty_two_bits",
                [] {
                    // A line holds two 32-bit words here; a third would make it 29 characters
                    // long. Three words therefore give two pairs of lines, with the MI line
                    // following the MO line it belongs to.
                    return spi_log(spi(0, 32), SpiBus(0)
                                                   .select()
                                                   .word(0xDEADBEEF, 0x01234567, 32)
                                                   .word(1, 2, 32)
                                                   .word(3, 4, 32)
                                                   .deselect());
                },
                spi_head(0, 32) +
                    "CS on\nMO DEADBEEF 00000001\nMI 01234567 00000002\nMO 00000003\nMI 00000004\n"
                    "CS off, 3 words\n"},
        BusCase{"nine_words_two_pairs_of_lines",
                [] {
                    // MI carries 80 + i against i on MO, so swapped directions or a line split at
                    // a different word would show in the log at once.
                    SpiBus b(0);
                    b.select();
                    for (unsigned i = 0; i < 9; ++i) b.word(i, 0x80 + i);
                    return spi_log(spi(), b.deselect());
                },
                spi_head(0) +
                    "CS on\nMO 00 01 02 03 04 05 06 07\nMI 80 81 82 83 84 85 86 87\nMO 08\nMI 88\n"
                    "CS off, 9 words\n"},
        BusCase{"cs_active_high",
                [] {
                    return spi_log(spi(0, 8, false, SpiCs::high),
                                   SpiBus(0, true).select().word(0x5A, 0xA5).deselect());
                },
                spi_head(0, 8, "MSB first", "CS high") + "CS on\nMO 5A\nMI A5\nCS off, 1 word\n"},
        BusCase{"no_cs",
                [] {
                    // Without CS there is nothing to mark where a transfer begins or ends, so the
                    // log has no CS lines and no word count. The three clocks after the last whole
                    // word are reported as a rest at the end of the capture.
                    SpiBus b(0);
                    b.word(0x01, 0x02).word(0x03, 0x04).word(0x05, 0x06, 3);
                    return spi_log(spi(0, 8, false, SpiCs::none), b);
                },
                spi_head(0, 8, "MSB first", "no CS") + "MO 01 03\nMI 02 04\n rest 3 bits\n"},
        BusCase{"a_word_cut_by_cs",
                [] {
                    // Five clocks of a second word pass before CS rises. They are reported as cut
                    // bits, no value is printed for them, and the closing count takes in whole
                    // words only.
                    return spi_log(spi(),
                                   SpiBus(0).select().word(0x11, 0x22).word(0x1F, 0, 5).deselect());
                },
                spi_head(0) + "CS on\nMO 11\nMI 22\n cut 5 bits\nCS off, 1 word\n"},
        BusCase{"cs_never_rising",
                [] { return spi_log(spi(), SpiBus(0).select().word(0x11, 0x22).hold(100)); },
                spi_head(0) + "CS on\nMO 11\nMI 22\nCS on at the end, 1 word\n"},
        BusCase{"clocks_and_cs_never_on",
                [] {
                    // The bus is drawn with CS active high and select() is not called, so CS stays
                    // off while eight clocks pass. No word may be printed; the clock count tells
                    // the user that the CS setting is worth a look.
                    SpiBus b(0, true);
                    b.word(0x11, 0x22);
                    return spi_log(spi(0, 8, false, SpiCs::high), b);
                },
                spi_head(0, 8, "MSB first", "CS high") + "; 8 clocks, CS never on\n"},
        // Mode 0 asked for, mode 3 on the wire: SCK high when CS falls.
        BusCase{"sck_at_the_wrong_idle_level",
                [] { return spi_log(spi(0), SpiBus(3).select().word(0x81, 0x42).deselect()); },
                spi_head(0) + "CS on\n SCK 1 at CS: mode?\nMO 81\nMI 42\nCS off, 1 word\n"},
        BusCase{"a_capture_beginning_inside_a_transfer",
                [] {
                    // Clearing the samples drops the idle stretch the constructor drew, so the
                    // very first sample already has CS low. There is no falling edge to see, and
                    // the decoder has to take the level itself as the start of a transfer. The one
                    // held sample gives it a state to compare the first clock edge with.
                    SpiBus b(0);
                    b.samples.clear();
                    b.set(SpiBus::CS, false);
                    b.hold(1).word(0x77, 0x88).deselect();
                    return spi_log(spi(), b);
                },
                spi_head(0) + "CS on\nMO 77\nMI 88\nCS off, 1 word\n"}),
    case_name);

// --- 1-Wire: one sample a microsecond ---------------------------------------

constexpr uint64_t DS18B20_ROM = 0x3F000000C8CF9B28ull;  // of the real recording

// The default rate makes one sample a microsecond, so the numbers given to low() and high() in
// this table read as microseconds. A rate of 0 stands for an unknown rate.
std::string onewire_log(const OneWireBus& b, uint64_t rate = 1000000) {
    return decoded_by<OneWireDecoder>(OneWireOptions{rate}, b.samples);
}

// Sends a byte at overdrive speed, lowest bit first, in slots of 10 us: a one is low for 1 us and
// a zero for 8. A5 goes out as 1 0 1 0 0 1 0 1. At standard speed both lows would be short enough
// to read as ones, so the decoder must already have switched.
OneWireBus& od_byte(OneWireBus& b, uint8_t v) {
    for (int i = 0; i < 8; ++i) ((v >> i) & 1) ? b.low(1).high(9) : b.low(8).high(2);
    return b;
}

const std::string OW_HEAD = ";1-Wire decoder\n";

INSTANTIATE_TEST_SUITE_P(
    OneWire, BusDecoderLogs,
    ::testing::Values(
        BusCase{"skip_rom_convert",
                [] {
                    // The first byte after a reset is a ROM command and gets a name. What follows
                    // belongs to the device's own command set and is printed as plain indented
                    // bytes.
                    return onewire_log(OneWireBus().reset().bytes({0xCC, 0x44}).high(100));
                },
                OW_HEAD + "RESET presence\nSKIP ROM CC\n 44\n"},
        BusCase{"no_presence",
                [] { return onewire_log(OneWireBus().reset(false).bytes({0xCC}).high(100)); },
                OW_HEAD + "RESET no presence\nSKIP ROM CC\n"},
        BusCase{
            "read_rom",
            [] { return onewire_log(OneWireBus().reset().byte(0x33).rom(DS18B20_ROM).high(100)); },
            OW_HEAD + "RESET presence\nREAD ROM 33\n ROM 3F000000C8CF9B28\n"},
        BusCase{"rom_crc_fails",
                [] {
                    // Flipping bit 8 turns the second lowest byte from 9B into 9A while the CRC in
                    // the top byte stays 3F, so the check fails. The log prints the ROM as it was
                    // received and marks it, without correcting it.
                    return onewire_log(
                        OneWireBus().reset().byte(0x55).rom(DS18B20_ROM ^ 0x100).high(100));
                },
                OW_HEAD + "RESET presence\nMATCH ROM 55\n ROM 3F000000C8CF9A28 CRC!\n"},
        BusCase{"scratchpad_and_its_crc",
                [] {
                    // After BE come nine bytes, eight of data and their CRC, 86. A check that
                    // passes prints nothing, so the first read ends in a bare 86. BE counts
                    // towards the eight values on a line, which leaves 10 and the CRC for the
                    // next.
                    OneWireBus b;
                    b.reset()
                        .byte(0x55)
                        .rom(DS18B20_ROM)
                        .bytes({0xBE, 0xAC, 0x01, 0x4B, 0x46, 0x7F, 0xFF, 0x04, 0x10, 0x86});
                    // The same read with only the last bit of the CRC changed, 87 for 86, so the
                    // mark can come from nothing but the CRC check.
                    b.reset()
                        .byte(0x55)
                        .rom(DS18B20_ROM)
                        .bytes({0xBE, 0xAC, 0x01, 0x4B, 0x46, 0x7F, 0xFF, 0x04, 0x10, 0x87});
                    return onewire_log(b.high(100));
                },
                OW_HEAD + "RESET presence\nMATCH ROM 55\n ROM 3F000000C8CF9B28\n BE AC 01 4B 46 7F "
                          "FF 04\n 10 86\n"
                          "RESET presence\nMATCH ROM 55\n ROM 3F000000C8CF9B28\n BE AC 01 4B 46 7F "
                          "FF 04\n 10 87 CRC!\n"},
        BusCase{"search_rom_triplets",
                [] {
                    // A search takes three slots for each ROM bit: the devices send the bit, then
                    // its complement, then the master writes the direction it follows. 64 rounds
                    // make 192 slots, and the decoder has to gather one bit from each round,
                    // lowest first, to print the ROM instead of 24 meaningless bytes.
                    OneWireBus b;
                    b.reset().byte(0xF0);
                    for (int i = 0; i < 64; ++i) {
                        const bool bit = (DS18B20_ROM >> i) & 1;
                        b.triplet(bit, !bit, bit);
                    }
                    return onewire_log(b.high(100));
                },
                OW_HEAD + "RESET presence\nSEARCH ROM F0\n ROM 3F000000C8CF9B28\n"},
        BusCase{"search_finds_no_device",
                [] {
                    // With no device on the line both the bit and its complement read as 1, which
                    // no device could answer. The decoder must end the search there and not wait
                    // for 63 more rounds.
                    return onewire_log(
                        OneWireBus().reset(false).byte(0xF0).triplet(1, 1, 0).high(100));
                },
                OW_HEAD + "RESET no presence\nSEARCH ROM F0\n search: no device\n"},
        BusCase{"overdrive_skip",
                [] {
                    // 3C itself goes out at standard speed, and the bytes after it at overdrive.
                    // The 60 us low further down would be a plain zero bit at standard speed and
                    // counts as a reset only because the decoder remembers the speed it is in.
                    OneWireBus b;
                    b.reset().byte(0x3C);
                    od_byte(b, 0xA5);
                    // An overdrive reset keeps the speed.
                    b.low(60).high(5).low(15).high(50);
                    // After the overdrive reset a ROM command is due again, so CC is named as one,
                    // and the 5A that follows is plain data.
                    od_byte(b, 0xCC);
                    od_byte(b, 0x5A);
                    // A standard reset ends it.
                    b.reset().byte(0xCC);
                    return onewire_log(b.high(100));
                },
                OW_HEAD + "RESET presence\nOD SKIP ROM 3C\n A5\nRESET presence\nSKIP ROM CC\n 5A\n"
                          "RESET presence\nSKIP ROM CC\n"},
        BusCase{
            "a_byte_cut_by_a_reset",
            [] {
                // Three bits of a byte arrive before the next reset. They are reported as cut, and
                // the byte count must start anew, or the CC after the reset would be read three
                // bits out of step.
                OneWireBus b;
                b.reset().byte(0xCC).bit(1).bit(0).bit(1).reset().byte(0xCC);
                return onewire_log(b.high(100));
            },
            OW_HEAD + "RESET presence\nSKIP ROM CC\n cut 3 bits\nRESET presence\nSKIP ROM CC\n"},
        BusCase{"a_rom_cut_by_a_reset",
                [] {
                    // Only two of the eight ROM bytes arrive. The log gives the number of bits
                    // received, 2 * 8 = 16, and prints neither a partial ROM nor a CRC mark.
                    OneWireBus b;
                    b.reset().byte(0x55).bytes({0x28, 0x9B}).reset();
                    return onewire_log(b.high(100));
                },
                OW_HEAD + "RESET presence\nMATCH ROM 55\n ROM cut at 16 bits\nRESET presence\n"},
        BusCase{"unknown_rom_command",
                [] {
                    // A ROM command that is not known is printed with its code, and the bytes
                    // after it are taken as plain data rather than as a ROM.
                    return onewire_log(OneWireBus().reset().bytes({0x12, 0x34}).high(100));
                },
                OW_HEAD + "RESET presence\nROM cmd 12 unknown\n 34\n"},
        BusCase{"a_low_neither_slot_nor_reset",
                [] {
                    // 250 us is longer than a slot may be, 120 us, and shorter than a reset, 480
                    // us. It is reported and gives no bit, so the 44 after it is still read whole.
                    return onewire_log(
                        OneWireBus().reset().byte(0xCC).low(250).high(100).byte(0x44).high(100));
                },
                OW_HEAD + "RESET presence\nSKIP ROM CC\n low 250 us?\n 44\n"},
        BusCase{"a_short_then_a_reset",
                [] {
                    // The 20 ms low is far too long for an ordinary reset and is reported as a
                    // short. A presence pulse of 120 us follows its release, though, so it also
                    // counts as a reset, and the CC after it is taken as a ROM command.
                    return onewire_log(
                        OneWireBus().low(20000).high(30).low(120).high(400).byte(0xCC).high(100));
                },
                OW_HEAD + " DQ low 20.0 ms: short?\nRESET presence\nSKIP ROM CC\n"},
        BusCase{"stuck_low_at_the_end",
                [] { return onewire_log(OneWireBus().reset().byte(0xCC).low(3000)); },
                OW_HEAD + "RESET presence\nSKIP ROM CC\n DQ low at the end\n"},
        BusCase{"low_throughout",
                [] {
                    // Dropping the constructor's idle samples leaves a capture with no edge at
                    // all. With or without a rate the outcome must be the same line, and the run
                    // without a rate must not claim to take its timing from a reset that is not
                    // there.
                    OneWireBus b;
                    b.samples.clear();
                    b.low(3000);
                    return onewire_log(b) + onewire_log(b, 0);
                },
                OW_HEAD + " DQ low throughout\n" + OW_HEAD + " DQ low throughout\n"},
        // No rate: the reset gives the scale, the slots the threshold; here
        // at 4 samples a microsecond.
        BusCase{
            "no_rate",
            [] {
                OneWireBus b(4);
                b.reset().byte(0x33).rom(DS18B20_ROM).reset().bytes({0xCC, 0x44, 0x0F}).high(100);
                return onewire_log(b, 0);
            },
            OW_HEAD + "; no rate: timing from the reset\nRESET presence\nREAD ROM 33\n"
                      " ROM 3F000000C8CF9B28\nRESET presence\nSKIP ROM CC\n 44 0F\n"},
        BusCase{"noise",
                [] {
                    // A fixed pattern, so the test gives the same result each time: lows of 1 to 3
                    // us and highs of 1 to 5 us, with no reset before them. The log must stay
                    // short: one noise line and sixteen bits for 200 pulses.
                    OneWireBus b;
                    for (int i = 0; i < 200; ++i) b.low(1 + i % 3).high(1 + i % 5);
                    return onewire_log(b.high(100));
                },
                OW_HEAD + " noise\n FF FF\n"}),
    case_name);

// --- SPI flash --------------------------------------------------------------

std::string flash_log(const SpiBus& b, const SpiFlash25Options& o = {}) {
    return decoded_by<SpiFlash25Decoder>(o, b.samples);
}

// Draws one whole transaction in its own CS window, since the first byte after CS falls is taken
// as the command. Both lists run side by side, byte for byte, so the chip's answer has to be
// padded for the command and address: {0x9F, 0, 0, 0} goes with {0xFF, 0xEF, 0x40, 0x14}, where
// the FF passes during the command.
SpiBus& command(SpiBus& b, std::initializer_list<unsigned> out,
                std::initializer_list<unsigned> in = {}) {
    return b.select().bytes(out, in).deselect();
}

const std::string FLASH_HEAD = ";25xx Flash decoder\n";

INSTANTIATE_TEST_SUITE_P(
    SpiFlash, BusDecoderLogs,
    ::testing::Values(
        BusCase{
            "rdid_read",
            [] {
                // The last ID byte gives the size as a power of two: 14 hex is 20, and 2^20 bytes
                // are 1 MiB. The read address 117C00 lies beyond that, and the log still shows it
                // as it was sent.
                SpiBus b;
                command(b, {0x9F, 0, 0, 0}, {0xFF, 0xEF, 0x40, 0x14});
                command(b, {0x03, 0x11, 0x7C, 0x00, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF, 0x12, 0x34});
                return flash_log(b);
            },
            FLASH_HEAD + "RDID EF 40 14: 1 MiB\nREAD 117C00\n 12 34\n"},
        BusCase{"fast_read_skips_its_dummy",
                [] {
                    // The 99 passes during the dummy byte that follows the three address bytes. It
                    // must not appear in the log, and the data starts with AB.
                    SpiBus b;
                    command(b, {0x0B, 0x00, 0x01, 0x00, 0x00, 0, 0},
                            {0xFF, 0xFF, 0xFF, 0xFF, 0x99, 0xAB, 0xCD});
                    return flash_log(b);
                },
                FLASH_HEAD + "FAST READ 000100\n AB CD\n"},
        BusCase{
            "erase_program_status",
            [] {
                // Follows the write enable latch: each erase or program uses up the WREN before
                // it, so the PP needs a second one. Status reads that repeat are folded, 03 three
                // times into 03*3, which keeps a long wait for the chip on one line.
                SpiBus b;
                command(b, {0x06});
                command(b, {0x20, 0x00, 0x10, 0x00});
                command(b, {0x05, 0, 0, 0, 0}, {0xFF, 0x03, 0x03, 0x03, 0x00});
                command(b, {0x06});
                command(b, {0x02, 0x00, 0x10, 0xFE, 0xA1, 0xA2, 0xA3});
                command(b, {0xD8, 0x01, 0x00, 0x00});  // the latch is off again
                command(b, {0x52, 0x01, 0x00, 0x00});
                // The latch is already off here, so WRDI changes nothing, and the chip erase after
                // it must be marked like the two block erases before it.
                command(b, {0x04});
                command(b, {0xC7});
                return flash_log(b);
            },
            FLASH_HEAD +
                "WREN\nSE 001000\nRDSR 03*3 00\nWREN\nPP 0010FE\n A1 A2 A3\nBE 010000 no WREN!\n"
                "BE32 010000 no WREN!\nWRDI\nCE no WREN!\n"},
        BusCase{"status_and_signature_commands",
                [] {
                    // AB has two uses, told apart by length: with three dummy bytes and an answer
                    // it reads the ID, and on its own it only wakes the chip. WRSR needs the latch
                    // like a program does, so the WREN before it keeps the mark away.
                    SpiBus b;
                    command(b, {0xAB, 0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF, 0x14});
                    command(b, {0xAB});
                    command(b, {0x06});
                    command(b, {0x01, 0x00});
                    command(b, {0xB9});
                    command(b, {0x90, 0, 0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF, 0xC2, 0x14});
                    return flash_log(b);
                },
                FLASH_HEAD + "RES ID 14\nRES\nWREN\nWRSR 00\nDP\nREMS 000000\n C2 14\n"},
        BusCase{"unknown_command",
                [] {
                    // The bytes after an unknown command cannot be split into address and data, so
                    // only their number is given. The next CS window is read as usual.
                    SpiBus b;
                    command(b, {0x7E, 1, 2});
                    command(b, {0x06});
                    return flash_log(b);
                },
                FLASH_HEAD + "CMD 7E unknown\n 2 more bytes\nWREN\n"},
        BusCase{"a_program_cut_inside_a_byte_is_ignored",
                [] {
                    // A chip carries out a program only if CS rises on a byte boundary. Three
                    // extra clocks break that, so the program is logged as ignored, and the read
                    // of the same address finds FF and not 55.
                    SpiBus b;
                    command(b, {0x06});
                    b.select().bytes({0x02, 0x00, 0x20, 0x00, 0x55}, {}).word(0x3, 0, 3).deselect();
                    command(b, {0x03, 0x00, 0x20, 0x00, 0}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
                    return flash_log(b);
                },
                FLASH_HEAD + "WREN\nPP 002000\n 55\n cut 3 bits, ignored\nREAD 002000\n FF\n"},
        BusCase{"an_address_cut_short",
                [] {
                    // A read needs a command byte and three address bytes. CS rises after three
                    // bytes in all, so no address is printed, and the count includes the command.
                    SpiBus b;
                    command(b, {0x03, 0x01, 0x02});
                    return flash_log(b);
                },
                FLASH_HEAD + "READ cut after 3 bytes\n"},
        BusCase{"cs_low_at_the_end",
                [] {
                    // CS does not rise before the capture ends. The data byte already received
                    // must still be printed when the decoder finishes.
                    SpiBus b;
                    b.select().bytes({0x03, 0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF, 0x42}).hold(10);
                    return flash_log(b);
                },
                FLASH_HEAD + "READ 000000\n 42\nCS low at the end\n"},
        BusCase{
            "four_byte_addresses",
            [] {
                // EN4B has to carry over into later CS windows: the read now takes four address
                // bytes and prints eight digits. Read with three, the 56 would have been taken for
                // the first data byte.
                SpiBus b;
                command(b, {0xB7});
                command(b, {0x03, 0x00, 0x12, 0x34, 0x56, 0}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x77});
                command(b, {0xE9});
                return flash_log(b);
            },
            FLASH_HEAD + "EN4B\nREAD 00123456\n 77\nEX4B\n"}),
    case_name);

// What the flash map holds: a program clears bits of what was there, an
// erase sets a whole sector, and a read that disagrees is an issue.
// A line is called by the capture's name for it where it has one, as many
// values a line as fit beside the name; a name the log cannot show as it is
// shown so it can, and no name (a number, the line's own letter) is the role.
TEST(UartLineNames, AreTheCapturesWhereItHasOne) {
    struct Named {
        std::string a, b;              // the capture's names
        std::string rx_line, tx_line;  // the log's lines
    };
    UartBus rx(10, 0x01), tx(10, 0x02);
    rx.bytes({0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18});
    // The nine RX frames last 90 bit times, so an idle of 120 puts the TX byte after all of them.
    // The two directions cannot interleave, and the expected log is the RX lines followed by the
    // TX line.
    tx.idle(120).bytes({0x20});
    const Samples s = both_lines(rx, tx);
    // A line has room for 28 characters: "uart_tx" takes 7, which leaves 21 for seven values of
    // three characters each. "B" on line B is its own letter and gives way to the role, while "A"
    // on line B is a real name and stays. Bytes outside printable ASCII turn into question marks
    // one by one, a blank becomes an underscore, and a long name is cut to 20 characters.
    for (const Named& n : {
             Named{"", "", "RX 10 11 12 13 14 15 16 17\nRX 18", "TX 20"},
             Named{"tx", "rx", "tx 10 11 12 13 14 15 16 17\ntx 18", "rx 20"},
             Named{"uart tx", "B", "uart_tx 10 11 12 13 14 15 16\nuart_tx 17 18", "TX 20"},
             Named{"0", "A", "RX 10 11 12 13 14 15 16 17\nRX 18", "A 20"},
             Named{"\xD1\x82x\x1B]0", "host.modem.serial_out_line",
                   "??x?]0 10 11 12 13 14 15 16\n??x?]0 17 18", "host.modem.serial_ou 20"},
         }) {
        SCOPED_TRACE(n.a + "," + n.b);
        UartOptions o = uart();
        o.line_names[0] = n.a;
        o.line_names[1] = n.b;
        EXPECT_EQ(decoded_by<UartDecoder>(o, s), UART_HEAD + n.rx_line + "\n" + n.tx_line + "\n");
    }
}

TEST(SpiFlashMap, ProgramsClearBitsErasesSetThemReadsAreChecked) {
    // The values to expect: the first read finds F0 0F at 0010. Programming 3C over both can only
    // clear bits, F0 & 3C = 30 and 0F & 3C = 0C, and the second read agrees. The erase then sets
    // 2000 to 2FFF to FF, so the last read, 00 at 2004, is the one that disagrees.
    SpiBus b;
    command(b, {0x9F, 0, 0, 0}, {0xFF, 0xC2, 0x20, 0x10});  // 64 KiB
    command(b, {0x03, 0x00, 0x00, 0x10, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 0x0F});
    command(b, {0x06});
    command(b, {0x02, 0x00, 0x00, 0x10, 0x3C, 0x3C});
    command(b, {0x03, 0x00, 0x00, 0x10, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF, 0x30, 0x0C});
    command(b, {0x06});
    command(b, {0x20, 0x00, 0x20, 0x00});
    command(b, {0x03, 0x00, 0x20, 0x04, 0}, {0xFF, 0xFF, 0xFF, 0xFF, 0x00});
    // The decoder is driven by hand here because the map is asked for directly, besides the log.
    // The map's text is written by finish(), so the sink may be read only after that call.
    decode::StringSink sink;
    SpiFlash25Decoder d(sink);
    d.feed(b.samples.data(), b.samples.size());
    d.finish();
    EXPECT_EQ(d.size_bytes(), 64u * 1024);
    const decode::MemoryMap& map = *d.memory();
    EXPECT_EQ(map.cells(), 65536u);
    EXPECT_EQ(map.value(0x10), 0x30);
    EXPECT_EQ(map.value(0x11), 0x0C);
    // Two cells from the reads and the program at 0010, plus the 4096 of the erased sector. An
    // erase counts as seeing a cell, and a second look at the same cell adds nothing.
    EXPECT_EQ(map.seen_count(), 2u + 4096u);
    // This must stop the test when it fails, because the next line takes the first issue from the
    // list.
    ASSERT_EQ(map.issue_count(), 1u);
    EXPECT_NE(map.issues()[0].text.find("read 2004=00"), std::string::npos) << map.issues()[0].text;
    const std::string log = sink.text();
    // What was read wins over what was expected, so 2004 shows 00. Cells not seen are dashes, a
    // row with nothing seen is left out, and the star stands for the equal rows from 200C to 2FF8,
    // with the last row of the run written out.
    EXPECT_NE(log.find("; map, 4098 of 64 KiB seen\n0010: 30 0C -- --\n"
                       "2000: FF FF FF FF\n2004: 00 FF FF FF\n2008: FF FF FF FF\n*\n"
                       "2FFC: FF FF FF FF\n"),
              std::string::npos)
        << log;
    // Walks the log line by line and holds each one that ends in a newline to at most 28
    // characters, the newline itself not counted.
    size_t start = 0;
    for (size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 28u) << log.substr(start, end - start);
}

TEST(SpiFlashMap, TheSizeOptionAndTheDefault) {
    SpiBus b;
    // Two bytes are read from 3FFFFF on. In the default 2 MiB the address folds to 3FFFFF - 200000
    // = 1FFFFF, the last cell, which gets 01, and the next byte wraps round to 000000 and gets 02.
    command(b, {0x03, 0x3F, 0xFF, 0xFF, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02});
    EXPECT_NE(flash_log(b).find("; map, 2 of 2 MiB seen\n000000: 02 -- -- --\n"
                                "1FFFFC: -- -- -- 01\n"),
              std::string::npos)
        << flash_log(b);
    SpiFlash25Options o;
    // With 4 MiB, 3FFFFF is itself the last cell, so the first byte is no longer folded, while the
    // second still wraps to 000000.
    o.size_bytes = 1u << 22;
    EXPECT_NE(
        flash_log(b, o).find("; map, 2 of 4 MiB seen\n000000: 02 -- -- --\n3FFFFC: -- -- -- 01\n"),
        std::string::npos)
        << flash_log(b, o);
    // 3000 is refused with a note, and the default of 2097152 bytes, 2 MiB, is used in its place.
    o.size_bytes = 3000;
    EXPECT_NE(flash_log(b, o).find("; size 3000? using 2097152\n"), std::string::npos);
}

// --- Every bus decoder: chunking, a constant tail, nothing fed -----------------

struct Maker {
    // The scene names the simulated capture to decode, and run takes its samples and a chunk size,
    // where 0 hands them over in one piece.
    const char* scene;
    std::function<std::string(const Samples&, size_t)> run;
};

std::vector<Maker> makers() {
    return {
        {"uart",
         [](const Samples& s, size_t chunk) {
             UartOptions o;
             o.sample_rate_hz = 1000000;
             return decoded_by<UartDecoder>(o, s, chunk);
         }},
        {"spi", [](const Samples& s,
                   size_t chunk) { return decoded_by<SpiDecoder>(SpiOptions{}, s, chunk); }},
        {"1wire",
         [](const Samples& s, size_t chunk) {
             return decoded_by<OneWireDecoder>(OneWireOptions{}, s, chunk);
         }},
        {"25flash",
         [](const Samples& s, size_t chunk) {
             return decoded_by<SpiFlash25Decoder>(SpiFlash25Options{}, s, chunk);
         }},
    };
}

// A decoder may keep no assumption about where a chunk ends. Chunks of one sample put a boundary
// between any two samples, while 7 and 4093 share no factor with usual bit lengths, so their
// boundaries drift through bits, words and commands.
TEST(BusDecoderChunks, AnyChunkingGivesTheSameLog) {
    for (const Maker& m : makers()) {
        std::string error;
        const Samples s = test_support::scene_samples(m.scene, 120000, error);
        ASSERT_EQ(error, "");
        const std::string whole = m.run(s, 0);
        for (size_t chunk : {size_t{1}, size_t{7}, size_t{4093}})
            EXPECT_EQ(m.run(s, chunk), whole) << m.scene << ", chunks of " << chunk;
    }
}

TEST(BusDecoderChunks, AConstantTailAddsNothingAndNothingFedGivesTheHeader) {
    for (const Maker& m : makers()) {
        std::string error;
        Samples s = test_support::scene_samples(m.scene, 60000, error);
        const std::string log = m.run(s, 0);
        // Holds the last level for 100000 more samples. With no edge in them, they must not add a
        // line such as a new break, pause or cut, and the log must equal the one without the tail.
        s.insert(s.end(), 100000, s.back());
        EXPECT_EQ(m.run(s, 0), log) << m.scene;
        // With no samples at all the decoder still writes its header, which starts with a
        // semicolon, and no decoded line.
        const std::string empty = m.run({}, 0);
        EXPECT_EQ(empty.substr(0, 1), ";") << m.scene;
        EXPECT_EQ(empty.find("\nRX"), std::string::npos) << empty;
    }
}

}  // namespace
}  // namespace decode_test

namespace decode_test {
namespace {

// A helper that returns a value cannot use the ASSERT macros, so a file that fails to load is
// recorded as a failure and the test runs on with whatever samples there are. The rate goes back
// through the reference.
Samples recording(const std::string& file, uint64_t& rate) {
    core::CaptureInfo info;
    Samples s;
    std::string error;
    EXPECT_TRUE(core::read_capture_samples(std::string(LA_SOURCE_DIR) + "/tests/captures/" + file,
                                           core::CaptureFormat::sr, {}, info, s, error))
        << error;
    rate = info.rate_hz;
    return s;
}

bool has_line(const std::string& log, const std::string& line) {
    // The newline put in front lets the first line of the log match too, and the two around the
    // searched text make it match whole lines only: "MO 35" does not match "MO 35 00". A last line
    // without a newline is not found.
    return ("\n" + log).find("\n" + line + "\n") != std::string::npos;
}

TEST(RealBusRecordings, TheirLogs) {
    uint64_t rate = 0;
    Samples s = recording("uart_counter_19200_8n1.sr", rate);
    UartOptions u;
    u.sample_rate_hz = rate;
    std::string log = decoded_by<UartDecoder>(u, s);
    // The bit time from the pulses: about 19200 baud (the sender is a little slow).
    const size_t at = log.find("; auto ");
    // Stops here if the header is missing: npos + 7 would wrap round to 6, and the next line would
    // read a number from the wrong place.
    ASSERT_NE(at, std::string::npos) << log;
    // Skips the seven characters of "; auto " and reads the digits up to the blank before "baud".
    const unsigned baud = static_cast<unsigned>(std::stoul(log.substr(at + 7)));
    EXPECT_GT(baud, 18500u);
    EXPECT_LT(baud, 19500u);
    EXPECT_TRUE(has_line(log, "RX 80 81 82 83 84 85 86 87")) << log;
    EXPECT_TRUE(has_line(log, "RX F8 F9 FA FB FC FD FE FF")) << log;

    s = recording("spi_mode0_byte35.sr", rate);
    log = decoded_by<SpiDecoder>(SpiOptions{}, s);
    EXPECT_TRUE(has_line(log, "MO 35")) << log;
    EXPECT_TRUE(has_line(log, "CS on at the end, 0 words")) << log;  // cut by the end

    s = recording("onewire_ds18b20_owfs.sr", rate);
    log = decoded_by<OneWireDecoder>(OneWireOptions{rate}, s);
    EXPECT_NE(log.find("RESET presence\nSEARCH ROM F0\n ROM 3F000000C8CF9B28\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("MATCH ROM 55\n ROM 3F000000C8CF9B28\n BE AC 01 4B 46 7F FF 04\n 10 86\n"),
              std::string::npos)
        << log;

    s = recording("flash_read_0x03_mx25l.sr", rate);
    log = decoded_by<SpiFlash25Decoder>(SpiFlash25Options{}, s);
    EXPECT_TRUE(has_line(log, "READ 01A000")) << log;
    // The read covers 256 bytes, 100 hex, so the map runs from 01A000 to 01A0FF. All rows are
    // equal, and only the first and the last are written out around the star.
    EXPECT_NE(log.find("; map, 256 of 2 MiB seen\n01A000: FF FF FF FF\n*\n01A0FC: FF FF FF FF\n"),
              std::string::npos)
        << log;
}

// Lists only the lines that matter, in order. Others may stand between them, so a scene can gain
// traffic without breaking the test.
struct SceneLines {
    const char* scene;
    std::function<std::string(const Samples&)> run;
    std::vector<std::string> lines;  // in this order
};

TEST(BusScenes, ShowWhatBothSidesDid) {
    const SceneLines cases[] = {
        {"uart",
         [](const Samples& s) {
             UartOptions o{19200, 8, UartParity::none, UartStop::one, false, 1000000, {}};
             return decoded_by<UartDecoder>(o, s);
         },
         {"TX 41", "TX 54", "TX 0D", "RX 0D 0A 4F 4B 0D 0A", "TX 41 54 49 0D"}},
        {"spi",
         [](const Samples& s) { return decoded_by<SpiDecoder>(SpiOptions{}, s); },
         {"MO 20 47", "MO 8F 00", "MI FF 33", "MO A0 00", "MI FF 47", "MO E8 00 00 00 00 00 00",
          "MI FF 05 15 25 35 45 55", "CS off, 7 words"}},
        {"1wire",
         [](const Samples& s) { return decoded_by<OneWireDecoder>(OneWireOptions{1000000}, s); },
         {"RESET presence", "SEARCH ROM F0", " ROM 470000075B1CA228", "MATCH ROM 55", " 44 00 FF",
          " BE 91 01 4B 46 7F FF 0C", " 10 70"}},
        {"25flash",
         [](const Samples& s) { return decoded_by<SpiFlash25Decoder>(SpiFlash25Options{}, s); },
         {"RDID C2 20 15: 2 MiB", "WREN", "SE 001000", "RDSR 03*6 00", "PP 001000",
          " 4B 41 4C 56 45 52 4F 20", "READ 001000", " 4B 41 4C 56 45 52 4F 20", "READ 000FFC",
          " FF FF FF FF 4B 41 4C 56", "FAST READ 001008", "WRDI", "PP 002000 no WREN!",
          "READ 002000", " FF FF FF FF"}},
    };
    for (const SceneLines& c : cases) {
        std::string error;
        const std::string log = c.run(test_support::scene_samples(c.scene, 60000, error));
        size_t at = 0;
        for (const std::string& line : c.lines) {
            const size_t found = ("\n" + log).find("\n" + line + "\n", at);
            ASSERT_NE(found, std::string::npos) << c.scene << ": " << line << "\n" << log;
            // Since the searched text has a newline in front, this lands on the last character of
            // the line just found, before its closing newline. That newline can then open the next
            // match, so adjacent lines are found, while a line listed twice has to occur twice.
            at = found + line.size();
        }
        // The scenes show healthy traffic, so no parity or framing error and no failed CRC may
        // turn up anywhere in the log, also outside the listed lines.
        EXPECT_EQ(log.find("error"), std::string::npos) << log;
        EXPECT_EQ(log.find("CRC!"), std::string::npos) << log;
    }
}

}  // namespace
}  // namespace decode_test
