// The sample where each line's event starts (kvtool decode --samples), on
// hand-made captures of each protocol whose sample numbers the builders
// give: an event seen at one change carries that change, a line written
// later than its event began carries the start (a byte's first clock, the
// select or CE rise of a command), a line that several events share carries
// the first's, and the header and the memory map carry none.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "bus_builders.h"
#include "core/settings.h"
#include "serial_bus_builders.h"

namespace decode_test {
namespace {

constexpr uint16_t I2C = core::PROTOCOL_I2C, EE24 = core::PROTOCOL_24C02, MW = core::PROTOCOL_93C46,
                   SDA = core::PROTOCOL_SDA2506, CXK = core::PROTOCOL_CXK101X,
                   UART = core::PROTOCOL_UART, SPI = core::PROTOCOL_SPI,
                   ONEWIRE = core::PROTOCOL_ONEWIRE, FLASH = core::PROTOCOL_FLASH25;

// The log with the numbers, fed in chunks of `chunk` samples (0: at once),
// into a sink that takes each write or (`held` not 0) one that holds a
// buffer of that many bytes.
std::string numbered(uint16_t protocol, const Samples& samples, size_t chunk = 0, size_t held = 0,
                     const decode::ProtocolOptions& options = {}) {
    decode::StringSink text;
    HeldStringSink held_text(held);
    decode::NumberedSink sink(held != 0 ? static_cast<decode::LogSink&>(held_text) : text);
    auto decoder = decode::make_decoder(protocol, sink, options);
    if (chunk == 0) chunk = samples.size() + 1;
    for (size_t at = 0; at < samples.size(); at += chunk)
        decoder->feed(samples.data() + at, std::min(chunk, samples.size() - at));
    decoder->finish();
    return held != 0 ? held_text.text() : text.text();
}

std::string at(size_t sample, const std::string& line) {
    return std::to_string(sample) + " " + line + "\n";
}

struct NumberCase {
    const char* name;
    uint16_t protocol;
    // Builds the capture and says the log it must give, numbers and all
    // (without the memory map).
    std::function<void(Samples&, std::string&)> make;
    decode::ProtocolOptions options{};
};

class SampleNumbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(SampleNumbers, AreWhereEachEventStarts) {
    const NumberCase& c = GetParam();
    Samples samples;
    std::string want;
    c.make(samples, want);
    const std::string log = numbered(c.protocol, samples, 0, 0, c.options);
    EXPECT_EQ(without_maps(log), want);
    // The map is as it is without numbers.
    decode::StringSink plain_sink;
    decode::decode_samples(c.protocol, samples.data(), samples.size(), plain_sink, c.options);
    const std::string& plain = plain_sink.text();
    EXPECT_EQ(log.substr(without_maps(log).size()), plain.substr(without_maps(plain).size()));
    // Any chunks give the same numbers.
    for (const size_t chunk : {size_t{1}, size_t{7}, size_t{64}, size_t{1000}})
        EXPECT_EQ(numbered(c.protocol, samples, chunk, 0, c.options), log) << "chunks of " << chunk;
    // Into a buffer, the numbers put there with the lines: one too small for
    // most lines, one that fills often, a file's.
    for (const size_t held : {size_t{16}, size_t{64}, size_t{32 << 10}})
        for (const size_t chunk : {size_t{7}, size_t{0}})
            EXPECT_EQ(numbered(c.protocol, samples, chunk, held, c.options), log)
                << "a buffer of " << held << ", chunks of " << chunk;
}

// 10 samples a bit: 1000 baud at 10 kHz.
decode::ProtocolOptions uart_1000_baud() {
    decode::ProtocolOptions o;
    o.uart.baud = 1000;
    o.sample_rate_hz = 10000;
    return o;
}

decode::ProtocolOptions one_sample_a_microsecond() {
    decode::ProtocolOptions o;
    o.sample_rate_hz = 1000000;
    return o;
}

// A UART capture of each kind of line, from its sample numbers: a run of
// frames, a short pulse, a framing error, a break and a frame the end cuts.
// With the baud asked for (`header` names it), the pulse is far shorter than
// a bit; with the bit time found from the pulses no pulse is.
void uart_lines(Samples& s, std::string& want, const std::string& header, bool baud_asked) {
    UartBus b(10);
    const size_t run = b.samples.size();
    b.bytes({0x55, 0xA3, 0x0F});
    b.idle(40);
    const size_t pulse = b.samples.size();
    b.level(false, 2).idle(40);
    const size_t framing = b.samples.size();
    b.frame(0x44, 8, -1, 1, false).idle(40);
    const size_t brk = b.samples.size();
    b.level(false, 150).idle(40);
    const size_t cut = b.samples.size();
    b.level(false, 10).level(true, 15);
    s = b.samples;
    // The frames are written when their stop bit is taken, at the edge after
    // it, and the pulse at its rise: each is numbered where it began.
    want = ";UART decoder\n" + header + at(run, "RX 55 A3 0F") +
           (baud_asked ? at(pulse, "RX pulse 0.20 bit: baud?") : "") +
           at(framing, "RX 44 framing error") + at(brk, "RX break") + at(cut, "RX cut 2 bits");
}

// The SCL rise of a bit that I2cBus::bit or ::byte puts next: after SCL low
// (2 samples) and SDA set (2).
constexpr size_t FIRST_RISE = 4;
// The STOP in I2cBus::stop: SCL low, SDA low, SCL high, then SDA rises.
constexpr size_t STOP_RISE = 6;

INSTANTIATE_TEST_SUITE_P(
    Protocols, SampleNumbers,
    ::testing::Values(
        NumberCase{"i2c_byte", I2C,
                   [](Samples& s, std::string& want) {
                       I2cBus b;
                       const size_t start = b.samples.size();
                       b.start();
                       const size_t byte = b.samples.size() + FIRST_RISE;
                       b.byte(0xA0, true);
                       const size_t stop_bit = b.samples.size() + FIRST_RISE;
                       b.stop();
                       s = b.samples;
                       // "0 STOP": the line of the clock before the STOP.
                       want = ";I2C decoder\n" + at(start, " START") +
                              at(byte, "10100000 0 [A0H]") + at(stop_bit, "0 STOP");
                   }},
        NumberCase{"i2c_repeated_start_mid_byte", I2C,
                   [](Samples& s, std::string& want) {
                       I2cBus b;
                       const size_t start = b.samples.size();
                       b.start();
                       const size_t bits = b.samples.size() + FIRST_RISE;
                       b.bits_of(0x5, 3);
                       b.start();
                       const size_t byte = b.samples.size() + FIRST_RISE;
                       b.byte(0xA1, false);
                       s = b.samples;
                       want = ";I2C decoder\n" + at(start, " START") + at(bits, "101 START") +
                              at(byte, "10100001 1 [A1H]");
                   }},
        NumberCase{"24c02_write", EE24,
                   [](Samples& s, std::string& want) {
                       I2cBus b;
                       const size_t start = b.samples.size();
                       b.start().byte(0xA0, true);
                       const size_t address = b.samples.size() + FIRST_RISE;
                       b.byte(0x10, true);
                       const size_t data = b.samples.size() + FIRST_RISE;
                       b.byte(0x55, true);
                       const size_t stop = b.samples.size() + STOP_RISE;
                       b.stop();
                       s = b.samples;
                       want = ";24C02 decoder\n" + at(start, "S  A0 write c0") +
                              at(address, " addr 10") + at(data, " W 10=55") + at(stop, "P");
                   }},
        // The START's line takes the cut of the select it began; a cut of its
        // own line begins at the byte's first clock.
        NumberCase{"24c02_cuts", EE24,
                   [](Samples& s, std::string& want) {
                       I2cBus b;
                       const size_t first = b.samples.size();
                       b.start().bits_of(0x5, 3);
                       const size_t again = b.samples.size();
                       b.start().byte(0xA0, true);
                       const size_t cut = b.samples.size() + FIRST_RISE;
                       b.bits_of(0x3, 4);
                       const size_t stop = b.samples.size() + STOP_RISE;
                       b.stop();
                       s = b.samples;
                       want = ";24C02 decoder\n" + at(first, "S  cut 3 bits") +
                              at(again, "Sr A0 write c0") + at(cut, " cut 5 bits") + at(stop, "P");
                   }},
        // A command is written when CS falls and numbered where CS rose; a
        // read's next word where its first bit is taken (the SK fall, 6 samples
        // into MicrowireBus::clock).
        NumberCase{"93c46_commands", MW,
                   [](Samples& s, std::string& want) {
                       MicrowireBus b;
                       const size_t ewen = b.samples.size();
                       b.select().command(0, 0x30).deselect();
                       const size_t write = b.samples.size();
                       b.select().command(1, 0x05).data_in(0x1234).deselect();
                       const size_t ready = b.samples.size() + 8;
                       b.busy_then_ready();
                       const size_t read = b.samples.size();
                       b.select().command(2, 0x05, 0).data_out(0x1234);
                       const size_t next_word = b.samples.size() + 6;
                       b.data_out(0x5678).data_out(0x9ABC, 5).deselect();
                       s = b.samples;
                       want = ";93C46 decoder\n" + at(ewen, "EWEN") + at(write, "WRITE 05=1234") +
                              at(ready, " ready") + at(read, "READ 05=1234") +
                              at(next_word, "READ 06=5678") +
                              at(next_word + 16 * 8, "READ 07 cut 5 bits");
                   }},
        // At the CE rise of the period whose fall ran the command.
        NumberCase{"sda2506_commands", SDA,
                   [](Samples& s, std::string& want) {
                       Sda2506Bus b;
                       const size_t read = b.samples.size();
                       b.bits_lsb_first(0x65, 7).bits_lsb_first(0, 1).ce_fall(false).byte_out(0x37);
                       const size_t erase = b.samples.size();
                       b.ce_rise();
                       b.bits_lsb_first(0x01, 8).bits_lsb_first(0x66, 7).bits_lsb_first(1, 1);
                       b.ce_fall(true).put(10);
                       const size_t write = b.samples.size();
                       b.ce_rise().ce_fall(false).put(10);
                       s = b.samples;
                       want = ";SDA2506 decoder\n" + at(read, "READ 65=37") +
                              at(erase, "ERASE 66") + at(write, "WRITE 66=01");
                   }},
        // The period at its enable rise, each line of bytes at its first bit,
        // the rest at its own first bit.
        NumberCase{"cxk101x_period", CXK,
                   [](Samples& s, std::string& want) {
                       Lines l;
                       l.put(2);
                       const size_t enable = l.samples.size();
                       l.set(0x04, true).put();
                       std::vector<size_t> rises;
                       for (int bit = 0; bit < 76; ++bit) {
                           l.set(0x01, false).set(0x02, bit % 3 == 0).put();
                           rises.push_back(l.samples.size());
                           l.set(0x01, true).put(2).set(0x01, false).put();
                       }
                       l.set(0x04, false).put(2);
                       s = l.samples;
                       want = ";CXK101X decoder\n" + at(enable, "EN 76 bits") +
                              at(rises[0], " 92 49 24 92 49 24 92 49") + at(rises[64], " 24") +
                              at(rises[72], " rest 1001");
                   }},
        NumberCase{
            "uart_at_a_baud", UART,
            [](Samples& s, std::string& want) { uart_lines(s, want, "; 1000 baud 8N1\n", true); },
            uart_1000_baud()},
        // The bit time found from the pulses is the header's: no number,
        // though the lines are written when the last edge has come.
        NumberCase{"uart_auto_baud", UART,
                   [](Samples& s, std::string& want) {
                       uart_lines(s, want, "; auto 10.00 samples a bit 8N1\n", false);
                   }},
        // A pair of word lines at its first word's first SCK rise (2 samples
        // into SpiBus::bit), a cut at the cut word's; CS changes where they
        // are; the end of the capture at its last sample.
        NumberCase{"spi_transfers", SPI,
                   [](Samples& s, std::string& want) {
                       SpiBus b;
                       const size_t on = b.samples.size();
                       b.select();
                       const size_t words = b.samples.size() + 2;
                       b.bytes({0x9F, 0x00}, {0xFF, 0xC2});
                       const size_t cut = b.samples.size() + 2;
                       b.word(0x5, 0x2, 3);
                       const size_t off = b.samples.size();
                       b.deselect();
                       const size_t on_again = b.samples.size();
                       b.select();
                       const size_t rest = b.samples.size() + 2;
                       b.word(0x1, 0x1, 2);
                       s = b.samples;
                       want = ";SPI decoder\n; mode 0, 8 bits MSB first, CS low\n" +
                              at(on, "CS on") + at(words, "MO 9F 00") + at(words, "MI FF C2") +
                              at(cut, " cut 3 bits") + at(off, "CS off, 2 words") +
                              at(on_again, "CS on") + at(rest, " cut 2 bits") +
                              at(s.size() - 1, "CS on at the end, 0 words");
                   }},
        // A reset and its presence at the reset's fall, a byte's line at its
        // first slot's fall, though each is written at a later rise.
        NumberCase{"onewire_transaction", ONEWIRE,
                   [](Samples& s, std::string& want) {
                       OneWireBus b;
                       const size_t reset = b.samples.size();
                       b.reset();
                       const size_t command = b.samples.size();
                       b.byte(0xCC);
                       const size_t data = b.samples.size();
                       b.bytes({0x44, 0x12});
                       const size_t cut = b.samples.size();
                       b.bit(true).bit(false).high(100);
                       const size_t again = b.samples.size();
                       b.reset(false);
                       s = b.samples;
                       want = ";1-Wire decoder\n" + at(reset, "RESET presence") +
                              at(command, "SKIP ROM CC") + at(data, " 44 12") +
                              at(cut, " cut 2 bits") + at(again, "RESET no presence");
                   },
                   one_sample_a_microsecond()},
        // Without a rate the timing found is the header's.
        NumberCase{"onewire_timing_from_the_reset", ONEWIRE,
                   [](Samples& s, std::string& want) {
                       OneWireBus b;
                       const size_t reset = b.samples.size();
                       b.reset();
                       const size_t command = b.samples.size();
                       b.byte(0x33);
                       const size_t rom = b.samples.size();
                       b.rom(0x3F000000C8CF9B28);
                       s = b.samples;
                       want = ";1-Wire decoder\n; no rate: timing from the reset\n" +
                              at(reset, "RESET presence") + at(command, "READ ROM 33") +
                              at(rom, " ROM 3F000000C8CF9B28");
                   }},
        // A command's lines at its command byte's first bit, its data at the
        // first byte's, " N more bytes" at the second byte's.
        NumberCase{"flash_commands", FLASH,
                   [](Samples& s, std::string& want) {
                       SpiBus b;
                       b.select();
                       const size_t read = b.samples.size() + 2;
                       b.bytes({0x03, 0x00, 0x10, 0x00}, {});
                       const size_t data = b.samples.size() + 2;
                       b.bytes({0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 2, 3, 4, 5, 6, 7, 8, 9});
                       b.deselect().select();
                       const size_t status = b.samples.size() + 2;
                       b.bytes({0x05, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 3, 3, 3, 3, 3, 3, 3, 0});
                       b.deselect().select();
                       const size_t unknown = b.samples.size() + 2;
                       b.bytes({0x7E}, {});
                       const size_t more = b.samples.size() + 2;
                       b.bytes({0x12, 0x34}, {});
                       b.deselect().select();
                       const size_t enable = b.samples.size() + 2;
                       b.bytes({0x06}, {});
                       const size_t cut = b.samples.size() + 2;
                       b.word(0x3, 0, 3);
                       b.deselect().select();
                       s = b.samples;
                       want = ";25xx Flash decoder\n" + at(read, "READ 001000") +
                              at(data, " 01 02 03 04 05 06 07 08") + at(data + 8 * 8 * 8, " 09") +
                              at(status, "RDSR 03*7 00") + at(unknown, "CMD 7E unknown") +
                              at(more, " 2 more bytes") + at(enable, "WREN") +
                              at(cut, " cut 3 bits") + at(s.size() - 1, "CS low at the end");
                   }}),
    [](const ::testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

// What is written before the first sample and after the last.
TEST(SampleNumbersAtTheEnds, TheHeaderHasNoneAndAnEventTheEndClosesItsStart) {
    EXPECT_EQ(numbered(I2C, {}), ";I2C decoder\n");
    // An enable period the capture ends in: numbered at its rise.
    Lines l;
    l.put(2).set(0x04, true).put().set(0x01, true).put(3);
    EXPECT_EQ(numbered(CXK, l.samples),
              ";CXK101X decoder\n" + at(4, "EN 1 bit") + at(6, " rest 0"));
}

}  // namespace
}  // namespace decode_test
