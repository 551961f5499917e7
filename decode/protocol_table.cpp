/*
 * Maps a protocol number or short name to its row, and through the row's factory function to a
 * decoder built with the options that concern it. The lookups all read in_use, so a table swapped
 * in by use_protocols takes effect for them and for whatever is built through them. make_decoder
 * finds the row and calls its factory; decode_samples does the same, then drives the decoder
 * through feed and finish.
 */
#include "decode/protocol_table.h"

#include <string>

#include "core/settings.h"
#include "decode/cxk101x.h"
#include "decode/eeprom_24c02.h"
#include "decode/i2c_decoder.h"
#include "decode/microwire_93c46.h"
#include "decode/onewire.h"
#include "decode/sda2506.h"
#include "decode/spi.h"
#include "decode/spi_flash_25.h"
#include "decode/uart.h"

namespace decode {

namespace {

// The options are left unnamed because these decoders take none; the parameter stays so that the
// function fits the pointer type of Protocol::make.
template <class D>
std::unique_ptr<Decoder> make(LogSink& log, const ProtocolOptions&) {
    return std::make_unique<D>(log);
}

std::unique_ptr<Decoder> make_24c02(LogSink& log, const ProtocolOptions& options) {
    return std::make_unique<Eeprom24c02Decoder>(log, options.page_bytes);
}

std::unique_ptr<Decoder> make_uart(LogSink& log, const ProtocolOptions& options) {
    // Works on a copy since the options are const. The shared rate replaces whatever
    // uart.sample_rate_hz held, so UART and 1-Wire time their bits by the same figure.
    UartOptions uart = options.uart;
    uart.sample_rate_hz = options.sample_rate_hz;
    return std::make_unique<UartDecoder>(log, uart);
}

std::unique_ptr<Decoder> make_spi(LogSink& log, const ProtocolOptions& options) {
    return std::make_unique<SpiDecoder>(log, options.spi);
}

std::unique_ptr<Decoder> make_onewire(LogSink& log, const ProtocolOptions& options) {
    return std::make_unique<OneWireDecoder>(log, OneWireOptions{options.sample_rate_hz});
}

std::unique_ptr<Decoder> make_flash25(LogSink& log, const ProtocolOptions& options) {
    return std::make_unique<SpiFlash25Decoder>(log,
                                               SpiFlash25Options{options.flash_size_bytes, true});
}

constexpr Protocol PROTOCOL_TABLE[] = {
    {core::PROTOCOL_I2C, "I2C", "i2c", make<I2cDecoder>, {"SCL", "SDA"}, false},
    {core::PROTOCOL_24C02, "24C02", "24c02", make_24c02, {"SCL", "SDA"}, true},
    {core::PROTOCOL_93C46,
     "93C46",
     "93c46",
     make<Microwire93c46Decoder>,
     {"CS", "SK", "DI", "DO"},
     true},
    {core::PROTOCOL_SDA2506,
     "SDA2506",
     "sda2506",
     make<Sda2506Decoder>,
     {"CLK", "DATA", "CE"},
     true},
    {core::PROTOCOL_CXK101X,
     "CXK101X",
     "cxk101x",
     make<Cxk101xDecoder>,
     {"CLK", "DATA", "EN"},
     false},
    {core::PROTOCOL_UART, "UART", "uart", make_uart, {"RX", "TX"}, false},
    {core::PROTOCOL_SPI, "SPI", "spi", make_spi, {"SCK", "MOSI", "MISO", "CS"}, false},
    {core::PROTOCOL_ONEWIRE, "1-Wire", "1wire", make_onewire, {"DQ"}, false},
    {core::PROTOCOL_FLASH25,
     "25xx Flash",
     "25flash",
     make_flash25,
     {"SCK", "MOSI", "MISO", "CS"},
     true},
};

// The settings keep a row's number: the rows are numbered 1, 2, ... in order.
constexpr bool numbered_in_order(std::span<const Protocol> table) {
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].number != i + 1) return false;
    return true;
}
// Checks the built-in table alone, at compile time; a table handed to use_protocols at run time is
// not checked.
static_assert(numbered_in_order(PROTOCOL_TABLE));

std::span<const Protocol> in_use = PROTOCOL_TABLE;

}  // namespace

std::span<const Protocol> protocols() {
    return in_use;
}

void use_protocols(std::span<const Protocol> table) {
    in_use = table;
    // The settings learn just the row count, so a gap in the numbering would let them accept a
    // number that has no row.
    core::settings_set_protocol_count(static_cast<uint16_t>(table.size()));
}

void use_protocols() {
    use_protocols(PROTOCOL_TABLE);
}

const Protocol* protocol_by_number(uint16_t number) {
    // Compares the stored number, not the position, so 0 or a number past the last row simply
    // finds nothing.
    for (const Protocol& p : in_use)
        if (p.number == number) return &p;
    return nullptr;
}

const Protocol* protocol_by_short_name(std::string_view name) {
    // The match is exact and case-sensitive: "i2c" finds a row, "I2C" does not.
    for (const Protocol& p : in_use)
        if (name == p.short_name) return &p;
    return nullptr;
}

std::string protocol_lines_text(const Protocol& protocol) {
    std::string text;
    // The size test is needed as well as the nullptr test: a row with four lines, such as SPI, has
    // no nullptr to stop at.
    for (size_t i = 0; i < protocol.lines.size() && protocol.lines[i] != nullptr; ++i) {
        if (!text.empty()) text += ", ";
        text += std::string(1, static_cast<char>('A' + i)) + " = " + protocol.lines[i];
    }
    return text;
}

std::unique_ptr<Decoder> make_decoder(uint16_t protocol, LogSink& log,
                                      const ProtocolOptions& options) {
    const Protocol* p = protocol_by_number(protocol);
    // A row without a factory gives nullptr just as an unknown number does.
    return p != nullptr && p->make != nullptr ? p->make(log, options) : nullptr;
}

bool decode_samples(uint16_t protocol, const uint8_t* samples, size_t count, LogSink& log,
                    const ProtocolOptions& options) {
    std::unique_ptr<Decoder> decoder = make_decoder(protocol, log, options);
    if (decoder == nullptr) return false;
    decoder->feed(samples, count);
    // finish comes after the last sample because decoders write there what they still hold, such
    // as a half-filled line or the memory map.
    decoder->finish();
    return true;
}

}  // namespace decode
