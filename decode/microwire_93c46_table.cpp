// The 93C46's row of the protocol table: its lines, its event rows and how its
// decoder and log are made (beside microwire_93c46.cpp, which is the decoder).
#include <memory>

#include "decode/microwire_93c46.h"
#include "decode/protocol_options.h"

namespace decode {

namespace {

std::unique_ptr<Decoder> make_events(EventSink& out, const ProtocolOptions&) {
    return std::make_unique<Microwire93c46Decoder>(out);
}

std::unique_ptr<EventSink> make_log(LogSink& log, const ProtocolOptions&) {
    return std::make_unique<Microwire93c46Log>(log);
}

constexpr EventRow ROWS[] = {EventRow::bits, EventRow::address, EventRow::memory,
                             EventRow::warnings};

constexpr Direction MATCH_DIRECTIONS[] = {Direction::master, Direction::slave};

constexpr EventKind MATCH_KINDS[] = {EventKind::read,    EventKind::write,   EventKind::erase,
                                     EventKind::command, EventKind::warning, EventKind::status};

}  // namespace

const DecoderTable MICROWIRE_93C46_TABLE = {
    .menu_name = "93C46",
    .short_name = "93c46",
    .make_events = make_events,
    .make_log = make_log,
    .lines = {"CS", "SK", "DI", "DO"},
    .memory_map = true,
    .event_rows = ROWS,
    .match = {.address_bits = 6,
              .value_bits = 16,
              .directions = MATCH_DIRECTIONS,
              .kinds = MATCH_KINDS},
};

}  // namespace decode
