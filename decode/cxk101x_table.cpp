// The CXK101X's row of the protocol table: its lines, its event rows and how its
// decoder and log are made (beside cxk101x.cpp, which is the decoder).
#include <memory>

#include "decode/cxk101x.h"
#include "decode/protocol_options.h"

namespace decode {

namespace {

std::unique_ptr<Decoder> make_events(EventSink& out, const ProtocolOptions&) {
    return std::make_unique<Cxk101xDecoder>(out);
}

std::unique_ptr<EventSink> make_log(LogSink& log, const ProtocolOptions&) {
    return std::make_unique<Cxk101xLog>(log);
}

constexpr EventRow ROWS[] = {EventRow::address, EventRow::data};

constexpr EventKind MATCH_KINDS[] = {EventKind::command, EventKind::data};

}  // namespace

const DecoderTable CXK101X_TABLE = {
    .menu_name = "CXK101X",
    .short_name = "cxk101x",
    .make_events = make_events,
    .make_log = make_log,
    .lines = {"CLK", "DATA", "EN"},
    .memory_map = false,
    .event_rows = ROWS,
    .match = {.address_bits = 0, .value_bits = 8, .kinds = MATCH_KINDS},
};

}  // namespace decode
