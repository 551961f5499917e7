// The 25-series EEPROM's row of the protocol table: its lines, its event
// rows, its options (the part and its page) and how its decoder and log are
// made (beside spi_eeprom_25.cpp, which is the decoder).
#include <memory>

#include "decode/protocol_options.h"
#include "decode/spi_eeprom_25.h"

namespace decode {

namespace {

SpiEeprom25Options eeprom25_options(const ProtocolOptions& options) {
    return SpiEeprom25Options{options.eeprom25_part, options.eeprom25_page_bytes};
}

std::unique_ptr<Decoder> make_events(EventSink& out, const ProtocolOptions& options) {
    return std::make_unique<SpiEeprom25Decoder>(out, eeprom25_options(options));
}

std::unique_ptr<EventSink> make_log(LogSink& log, const ProtocolOptions& options) {
    return make_spi_eeprom_log(log, eeprom25_options(options));
}

constexpr EventRow ROWS[] = {EventRow::data, EventRow::address, EventRow::memory,
                             EventRow::warnings};

constexpr uint64_t part_value(Eeprom25Part part) {
    return static_cast<uint64_t>(part);
}

// The words in the order of Eeprom25Part, as the parts' names read.
constexpr OptionWord PART_WORDS[] = {
    {"25x010", part_value(Eeprom25Part::x010)},   {"25x020", part_value(Eeprom25Part::x020)},
    {"25x040", part_value(Eeprom25Part::x040)},   {"25x080", part_value(Eeprom25Part::x080)},
    {"25x160", part_value(Eeprom25Part::x160)},   {"25x320", part_value(Eeprom25Part::x320)},
    {"25x640", part_value(Eeprom25Part::x640)},   {"25x128", part_value(Eeprom25Part::x128)},
    {"25x256", part_value(Eeprom25Part::x256)},   {"25x512", part_value(Eeprom25Part::x512)},
    {"25x1024", part_value(Eeprom25Part::x1024)},
};
static_assert(std::size(PART_WORDS) == EEPROM25_PART_COUNT);

// 0 is the part's own page; any other a power of two a page write wraps in.
constexpr bool page_allowed(uint64_t n) {
    return n == 0 || (n >= 8 && n <= SpiEeprom25Decoder::MAX_PAGE && (n & (n - 1)) == 0);
}

constexpr DecoderOption OPTIONS[] = {
    {.name = "part",
     .type = OptionType::choice,
     .help = "the part, its size, address bytes and page: 25x010, 25x020, 25x040, 25x080, "
             "25x160, 25x320, 25x640, 25x128, 25x256, 25x512 or 25x1024 (25x640)",
     .value_name = "PART",
     .words = PART_WORDS,
     // Not in the dialog: "Параметры протокола" shows every protocol's
     // options in one box, and a section more would take it past the
     // screen's bottom; kalvero.opt's 25eeprom.part sets it for the analyser.
     .field = option_field<&ProtocolOptions::eeprom25_part>(),
     .dialog = {}},
    {.name = "page",
     .type = OptionType::number,
     .help = "the page in bytes, a power of two from 8 to 256 (0, the default: the part's)",
     .value_name = "BYTES",
     .low = 0,
     .high = SpiEeprom25Decoder::MAX_PAGE,
     .multiples = core::Multiples::binary,
     .allowed = page_allowed,
     .takes = "bytes, a power of two from 8 to 256, or 0 for the part's page",
     // Not in the dialog, as the part.
     .field = option_field<&ProtocolOptions::eeprom25_page_bytes>(),
     .dialog = {}},
};

// What a match expression may ask of the traffic: the bus bytes each way, the
// commands and the status they read, what the part did, the oddities.
constexpr Direction MATCH_DIRECTIONS[] = {Direction::mosi, Direction::miso};
constexpr EventKind MATCH_KINDS[] = {EventKind::command,  EventKind::data,   EventKind::status,
                                     EventKind::read,     EventKind::write,  EventKind::erase,
                                     EventKind::cut_word, EventKind::warning};

}  // namespace

const DecoderTable EEPROM25_TABLE = {
    .menu_name = "25xx EEPROM",
    .short_name = "25eeprom",
    .make_events = make_events,
    .make_log = make_log,
    .lines = {"SCK", "MOSI", "MISO", "CS"},
    .memory_map = true,
    .event_rows = ROWS,
    .options = OPTIONS,
    .match = {.address_bits = 24,
              .value_bits = 8,
              .directions = MATCH_DIRECTIONS,
              .kinds = MATCH_KINDS},
};

}  // namespace decode
