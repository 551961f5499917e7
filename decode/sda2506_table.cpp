// The SDA2506's row of the protocol table: its lines, its event rows and how its
// decoder and log are made (beside sda2506.cpp, which is the decoder).
#include <memory>

#include "decode/protocol_options.h"
#include "decode/sda2506.h"

namespace decode {

namespace {

std::unique_ptr<Decoder> make_events(EventSink& out, const ProtocolOptions&) {
    return std::make_unique<Sda2506Decoder>(out);
}

std::unique_ptr<EventSink> make_log(LogSink& log, const ProtocolOptions&) {
    return std::make_unique<Sda2506Log>(log);
}

constexpr EventRow ROWS[] = {EventRow::address, EventRow::memory, EventRow::warnings};

constexpr Direction MATCH_DIRECTIONS[] = {Direction::master, Direction::slave};

constexpr EventKind MATCH_KINDS[] = {EventKind::read, EventKind::write, EventKind::erase,
                                     EventKind::command, EventKind::warning};

}  // namespace

const DecoderTable SDA2506_TABLE = {
    .menu_name = "SDA2506",
    .short_name = "sda2506",
    .make_events = make_events,
    .make_log = make_log,
    .lines = {"CLK", "DATA", "CE"},
    .memory_map = true,
    .event_rows = ROWS,
    .match = {.address_bits = 7,
              .value_bits = 8,
              .directions = MATCH_DIRECTIONS,
              .kinds = MATCH_KINDS},
};

}  // namespace decode
