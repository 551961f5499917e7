/*
 * Numbers the decoders' tables and finds, by number or name, the row a decoder is built from. The
 * rows are copies made once by built_in(); the lookups go through protocols(), which gives the
 * span use_protocols last set, or the built-in rows when none is set. The make functions look the
 * number up and call the row's factories, and decode_samples() runs such a decoder from first
 * sample to finish. Row pointers handed out point into the table in use and last as long as it
 * does.
 */
#include "decode/protocol_table.h"

#include <string>

#include "core/settings.h"
#include "decode/cxk101x.h"
#include "decode/eeprom_24c02.h"
#include "decode/i2c_decoder.h"
#include "decode/ir_remote.h"
#include "decode/microwire_93c46.h"
#include "decode/onewire.h"
#include "decode/sda2506.h"
#include "decode/spi.h"
#include "decode/spi_flash_25.h"
#include "decode/uart.h"

namespace decode {

namespace {

// The decoders in the order of the " Протокол " menu; each row's number is
// its place from 1, which the settings keep (core/settings.h names them).
constexpr const DecoderTable* DECODERS[] = {
    &I2C_TABLE,  &EEPROM_24C02_TABLE, &MICROWIRE_93C46_TABLE, &SDA2506_TABLE, &CXK101X_TABLE,
    &UART_TABLE, &SPI_TABLE,          &ONEWIRE_TABLE,         &FLASH25_TABLE, &IR_TABLE,
};

// The settings' names of the numbers keep to the places.
static_assert(DECODERS[core::PROTOCOL_I2C - 1] == &I2C_TABLE);
static_assert(DECODERS[core::PROTOCOL_24C02 - 1] == &EEPROM_24C02_TABLE);
static_assert(DECODERS[core::PROTOCOL_93C46 - 1] == &MICROWIRE_93C46_TABLE);
static_assert(DECODERS[core::PROTOCOL_SDA2506 - 1] == &SDA2506_TABLE);
static_assert(DECODERS[core::PROTOCOL_CXK101X - 1] == &CXK101X_TABLE);
static_assert(DECODERS[core::PROTOCOL_UART - 1] == &UART_TABLE);
static_assert(DECODERS[core::PROTOCOL_SPI - 1] == &SPI_TABLE);
static_assert(DECODERS[core::PROTOCOL_ONEWIRE - 1] == &ONEWIRE_TABLE);
static_assert(DECODERS[core::PROTOCOL_FLASH25 - 1] == &FLASH25_TABLE);
static_assert(DECODERS[core::PROTOCOL_IR - 1] == &IR_TABLE);

// Made at the first use: the tables are constants of their own files, whose
// values are there before any code runs.
const std::vector<Protocol>& built_in() {
    static const std::vector<Protocol> rows = [] {
        std::vector<Protocol> numbered;
        for (const DecoderTable* table : DECODERS) {
            Protocol row = *table;
            // The size before the push gives the place from 1: the first row gets 1, and
            // UART_TABLE, sixth in the list, gets 6. The number goes into the copy; the decoder's
            // own constant stays as it was.
            row.number = static_cast<uint16_t>(numbered.size() + 1);
            numbered.push_back(row);
        }
        return numbered;
    }();
    return rows;
}

std::span<const Protocol> in_use;
uint64_t changes = 0;

}  // namespace

std::span<const Protocol> protocols() {
    // Falling back on the built-in rows neither raises the change count nor tells the settings how
    // many protocols there are; use_protocols does both.
    if (in_use.empty()) in_use = built_in();
    return in_use;
}

void use_protocols(std::span<const Protocol> table) {
    in_use = table;
    ++changes;
    core::settings_set_protocol_count(static_cast<uint16_t>(table.size()));
}

void use_protocols() {
    use_protocols(built_in());
}

uint64_t protocol_table_changes() {
    return changes;
}

const Protocol* protocol_by_number(uint16_t number) {
    // Compares the stored numbers instead of indexing, so 0 or a number past the end is simply not
    // found.
    for (const Protocol& p : protocols())
        if (p.number == number) return &p;
    return nullptr;
}

const Protocol* protocol_by_short_name(std::string_view name) {
    for (const Protocol& p : protocols())
        if (name == p.short_name) return &p;
    return nullptr;
}

std::string protocol_lines_text(const Protocol& protocol) {
    std::string text;
    // A null name ends the list, so a decoder with fewer lines than there is room for needs no
    // count.
    for (size_t i = 0; i < protocol.lines.size() && protocol.lines[i] != nullptr; ++i) {
        if (!text.empty()) text += ", ";
        text += std::string(1, static_cast<char>('A' + i)) + " = " + protocol.lines[i];
    }
    return text;
}

const char* protocol_log_name(const Protocol& protocol) {
    return protocol.log_name != nullptr ? protocol.log_name : protocol.menu_name;
}

std::unique_ptr<Decoder> make_decoder(uint16_t protocol, LogSink& log,
                                      const ProtocolOptions& options) {
    const Protocol* p = protocol_by_number(protocol);
    if (p == nullptr) return nullptr;
    // Here the events pass from the decoder through the writer to the log. A row lacking either
    // factory falls to its plain make, and one without that gives nullptr.
    if (p->make_events != nullptr && p->make_log != nullptr) {
        std::unique_ptr<EventSink> writer = p->make_log(log, options);
        std::unique_ptr<Decoder> decoder = p->make_events(*writer, options);
        // Moving the pointer leaves the writer at its address, so the reference given to
        // make_events stays valid; without this handover the writer would be destroyed on return.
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
    // Needed after the last sample: the SDA2506 decoder, for one, closes an open read and hands
    // over its memory map only here.
    decoder->finish();
    return true;
}

}  // namespace decode
