// The 93C46's row of the protocol table: its lines, its event rows and how its
// decoder and log are made (beside microwire_93c46.cpp, which is the decoder).
#include <memory>

#include "decode/microwire_93c46.h"
#include "decode/protocol_options.h"

namespace decode {

namespace {

std::unique_ptr<Decoder> make_events(EventSink& out, const ProtocolOptions& options) {
    return std::make_unique<Microwire93c46Decoder>(out, options.microwire93_part,
                                                   options.microwire93_org);
}

std::unique_ptr<EventSink> make_log(LogSink& log, const ProtocolOptions& options) {
    return std::make_unique<Microwire93c46Log>(log, options.microwire93_part,
                                               options.microwire93_org);
}

constexpr EventRow ROWS[] = {EventRow::bits, EventRow::address, EventRow::memory,
                             EventRow::warnings};

constexpr Direction MATCH_DIRECTIONS[] = {Direction::master, Direction::slave};

constexpr EventKind MATCH_KINDS[] = {EventKind::read,    EventKind::write,   EventKind::erase,
                                     EventKind::command, EventKind::warning, EventKind::status};

constexpr OptionWord PART_WORDS[] = {{"93c46", static_cast<uint64_t>(Microwire93Part::c46)},
                                     {"93c56", static_cast<uint64_t>(Microwire93Part::c56)},
                                     {"93c66", static_cast<uint64_t>(Microwire93Part::c66)},
                                     {"93c76", static_cast<uint64_t>(Microwire93Part::c76)},
                                     {"93c86", static_cast<uint64_t>(Microwire93Part::c86)}};

// The analyser's dialog has no room for them: kvtool's flags and kalvero.opt.
constexpr DecoderOption OPTIONS[] = {
    {.name = "part",
     .type = OptionType::choice,
     .help = "the part: 93c46, 93c56, 93c66, 93c76 or 93c86 (93c46)",
     .value_name = "PART",
     .words = PART_WORDS,
     .field = option_field<&ProtocolOptions::microwire93_part>(),
     .dialog = {}},
    {.name = "org",
     .type = OptionType::number,
     .help = "bits a word, the ORG pin: 16 or 8 (16)",
     .value_name = "8|16",
     .low = 8,
     .high = 16,
     .allowed = [](uint64_t n) { return n == 8 || n == 16; },
     .takes = "8 or 16 (bits a word)",
     .field = option_field<&ProtocolOptions::microwire93_org>(),
     .dialog = {}},
};

}  // namespace

const DecoderTable MICROWIRE_93C46_TABLE = {
    .menu_name = "93C46",
    .short_name = "93c46",
    .make_events = make_events,
    .make_log = make_log,
    .lines = {"CS", "SK", "DI", "DO"},
    .memory_map = true,
    .event_rows = ROWS,
    .options = OPTIONS,
    .match = {.address_bits = 11,
              .value_bits = 16,
              .directions = MATCH_DIRECTIONS,
              .kinds = MATCH_KINDS},
};

}  // namespace decode
