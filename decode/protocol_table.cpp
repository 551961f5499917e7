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

template <class D>
std::unique_ptr<Decoder> make(LogSink& log, const ProtocolOptions&) {
    return std::make_unique<D>(log);
}

// A decoder of events that takes no options, and its log writer.
template <class D>
std::unique_ptr<Decoder> make_events(EventSink& out, const ProtocolOptions&) {
    return std::make_unique<D>(out);
}

template <class W>
std::unique_ptr<EventSink> make_log(LogSink& log, const ProtocolOptions&) {
    return std::make_unique<W>(log);
}

std::unique_ptr<Decoder> make_i2c_events(EventSink& out, const ProtocolOptions&) {
    return std::make_unique<I2cDecoder>(out);
}

std::unique_ptr<EventSink> make_i2c_log(LogSink& log, const ProtocolOptions&) {
    return std::make_unique<I2cLogWriter>(log);
}

std::unique_ptr<Decoder> make_24c02_events(EventSink& out, const ProtocolOptions& options) {
    return std::make_unique<Eeprom24c02Decoder>(out, options.page_bytes);
}

// The log through the writer the decoder owns (as make_decoder composes it).
std::unique_ptr<Decoder> make_24c02(LogSink& log, const ProtocolOptions& options) {
    return std::make_unique<Eeprom24c02Decoder>(log, options.page_bytes);
}

std::unique_ptr<EventSink> make_24c02_log(LogSink& log, const ProtocolOptions&) {
    return std::make_unique<Eeprom24c02LogWriter>(log);
}

UartOptions uart_options(const ProtocolOptions& options) {
    UartOptions uart = options.uart;
    uart.sample_rate_hz = options.sample_rate_hz;
    return uart;
}

std::unique_ptr<Decoder> make_uart_events(EventSink& out, const ProtocolOptions& options) {
    return std::make_unique<UartDecoder>(out, uart_options(options));
}

std::unique_ptr<EventSink> make_uart_log(LogSink& log, const ProtocolOptions& options) {
    return std::make_unique<UartLog>(log, uart_options(options));
}

std::unique_ptr<Decoder> make_spi(EventSink& out, const ProtocolOptions& options) {
    return std::make_unique<SpiDecoder>(out, options.spi);
}

std::unique_ptr<EventSink> make_spi_log(LogSink& log, const ProtocolOptions& options) {
    return decode::make_spi_log(log, options.spi);
}

std::unique_ptr<Decoder> make_onewire_events(EventSink& out, const ProtocolOptions& options) {
    return std::make_unique<OneWireDecoder>(out, OneWireOptions{options.sample_rate_hz});
}

std::unique_ptr<EventSink> make_onewire_log(LogSink& log, const ProtocolOptions&) {
    return std::make_unique<OneWireLog>(log);
}

SpiFlash25Options flash25_options(const ProtocolOptions& options) {
    return SpiFlash25Options{options.flash_size_bytes, true};
}

std::unique_ptr<Decoder> make_flash25(EventSink& out, const ProtocolOptions& options) {
    return std::make_unique<SpiFlash25Decoder>(out, flash25_options(options));
}

std::unique_ptr<EventSink> make_flash25_log(LogSink& log, const ProtocolOptions& options) {
    return make_spi_flash_log(log, flash25_options(options));
}

constexpr Protocol PROTOCOL_TABLE[] = {
    {.number = core::PROTOCOL_I2C,
     .menu_name = "I2C",
     .short_name = "i2c",
     .make_events = make_i2c_events,
     .make_log = make_i2c_log,
     .make = make<I2cDecoder>,
     .lines = {"SCL", "SDA"},
     .memory_map = false},
    {.number = core::PROTOCOL_24C02,
     .menu_name = "24C02",
     .short_name = "24c02",
     .make_events = make_24c02_events,
     .make_log = make_24c02_log,
     .make = make_24c02,
     .lines = {"SCL", "SDA"},
     .memory_map = true},
    {.number = core::PROTOCOL_93C46,
     .menu_name = "93C46",
     .short_name = "93c46",
     .make_events = make_events<Microwire93c46Decoder>,
     .make_log = make_log<Microwire93c46Log>,
     .lines = {"CS", "SK", "DI", "DO"},
     .memory_map = true},
    {.number = core::PROTOCOL_SDA2506,
     .menu_name = "SDA2506",
     .short_name = "sda2506",
     .make_events = make_events<Sda2506Decoder>,
     .make_log = make_log<Sda2506Log>,
     .lines = {"CLK", "DATA", "CE"},
     .memory_map = true},
    {.number = core::PROTOCOL_CXK101X,
     .menu_name = "CXK101X",
     .short_name = "cxk101x",
     .make_events = make_events<Cxk101xDecoder>,
     .make_log = make_log<Cxk101xLog>,
     .lines = {"CLK", "DATA", "EN"},
     .memory_map = false},
    {.number = core::PROTOCOL_UART,
     .menu_name = "UART",
     .short_name = "uart",
     .make_events = make_uart_events,
     .make_log = make_uart_log,
     .lines = {"RX", "TX"},
     .memory_map = false},
    {.number = core::PROTOCOL_SPI,
     .menu_name = "SPI",
     .short_name = "spi",
     .make_events = make_spi,
     .make_log = make_spi_log,
     .lines = {"SCK", "MOSI", "MISO", "CS"},
     .memory_map = false},
    {.number = core::PROTOCOL_ONEWIRE,
     .menu_name = "1-Wire",
     .short_name = "1wire",
     .make_events = make_onewire_events,
     .make_log = make_onewire_log,
     .lines = {"DQ"},
     .memory_map = false},
    {.number = core::PROTOCOL_FLASH25,
     .menu_name = "25xx Flash",
     .short_name = "25flash",
     .make_events = make_flash25,
     .make_log = make_flash25_log,
     .lines = {"SCK", "MOSI", "MISO", "CS"},
     .memory_map = true},
};

// The settings keep a row's number: the rows are numbered 1, 2, ... in order.
constexpr bool numbered_in_order(std::span<const Protocol> table) {
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].number != i + 1) return false;
    return true;
}
static_assert(numbered_in_order(PROTOCOL_TABLE));

std::span<const Protocol> in_use = PROTOCOL_TABLE;

}  // namespace

std::span<const Protocol> protocols() {
    return in_use;
}

void use_protocols(std::span<const Protocol> table) {
    in_use = table;
    core::settings_set_protocol_count(static_cast<uint16_t>(table.size()));
}

void use_protocols() {
    use_protocols(PROTOCOL_TABLE);
}

const Protocol* protocol_by_number(uint16_t number) {
    for (const Protocol& p : in_use)
        if (p.number == number) return &p;
    return nullptr;
}

const Protocol* protocol_by_short_name(std::string_view name) {
    for (const Protocol& p : in_use)
        if (name == p.short_name) return &p;
    return nullptr;
}

std::string protocol_lines_text(const Protocol& protocol) {
    std::string text;
    for (size_t i = 0; i < protocol.lines.size() && protocol.lines[i] != nullptr; ++i) {
        if (!text.empty()) text += ", ";
        text += std::string(1, static_cast<char>('A' + i)) + " = " + protocol.lines[i];
    }
    return text;
}

std::unique_ptr<Decoder> make_decoder(uint16_t protocol, LogSink& log,
                                      const ProtocolOptions& options) {
    const Protocol* p = protocol_by_number(protocol);
    if (p == nullptr) return nullptr;
    if (p->make_events != nullptr && p->make_log != nullptr) {
        std::unique_ptr<EventSink> writer = p->make_log(log, options);
        std::unique_ptr<Decoder> decoder = p->make_events(*writer, options);
        decoder->adopt(std::move(writer));
        return decoder;
    }
    return p->make != nullptr ? p->make(log, options) : nullptr;
}

std::unique_ptr<Decoder> make_event_decoder(uint16_t protocol, EventSink& out,
                                            const ProtocolOptions& options) {
    const Protocol* p = protocol_by_number(protocol);
    return p != nullptr && p->make_events != nullptr ? p->make_events(out, options) : nullptr;
}

bool decode_samples(uint16_t protocol, const uint8_t* samples, size_t count, LogSink& log,
                    const ProtocolOptions& options) {
    std::unique_ptr<Decoder> decoder = make_decoder(protocol, log, options);
    if (decoder == nullptr) return false;
    decoder->feed(samples, count);
    decoder->finish();
    return true;
}

}  // namespace decode
