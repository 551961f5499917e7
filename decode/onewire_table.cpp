// 1-Wire's row of the protocol table: its line, its event rows and how its
// decoder and log are made (beside onewire.cpp, which is the decoder).
#include <memory>

#include "decode/onewire.h"
#include "decode/protocol_options.h"

namespace decode {

namespace {

// The decoder times its slots by the capture's rate, which ProtocolOptions
// keeps for every protocol.
std::unique_ptr<Decoder> make_events(EventSink& out, const ProtocolOptions& options) {
    return std::make_unique<OneWireDecoder>(out, OneWireOptions{options.sample_rate_hz});
}

std::unique_ptr<EventSink> make_log(LogSink& log, const ProtocolOptions&) {
    return std::make_unique<OneWireLog>(log);
}

constexpr EventRow ROWS[] = {EventRow::bits, EventRow::data, EventRow::address, EventRow::warnings};

constexpr Direction MATCH_DIRECTIONS[] = {Direction::master, Direction::slave};

constexpr EventKind MATCH_KINDS[] = {
    EventKind::reset,       EventKind::presence, EventKind::bit,        EventKind::byte,
    EventKind::rom_command, EventKind::rom_code, EventKind::crc_result, EventKind::warning};

}  // namespace

const DecoderTable ONEWIRE_TABLE = {
    .menu_name = "1-Wire",
    .short_name = "1wire",
    .make_events = make_events,
    .make_log = make_log,
    .lines = {"DQ"},
    .memory_map = false,
    .event_rows = ROWS,
    .match = {.address_bits = 64,
              .value_bits = 8,
              .directions = MATCH_DIRECTIONS,
              .kinds = MATCH_KINDS},
};

}  // namespace decode
