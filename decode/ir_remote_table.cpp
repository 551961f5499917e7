// The IR remote's row of the protocol table: its line, its event rows and
// how its decoder and log are made (beside ir_remote.cpp, which is the
// decoder).
#include <memory>

#include "decode/ir_remote.h"
#include "decode/protocol_options.h"
#include "platform/text.h"

namespace decode {

namespace {

using platform::operator""_cp866;

// The decoder times its bits by the capture's rate, which ProtocolOptions
// keeps for every protocol.
std::unique_ptr<Decoder> make_events(EventSink& out, const ProtocolOptions& options) {
    return std::make_unique<IrDecoder>(out, IrOptions{options.sample_rate_hz});
}

std::unique_ptr<EventSink> make_log(LogSink& log, const ProtocolOptions&) {
    return std::make_unique<IrLog>(log);
}

constexpr EventRow ROWS[] = {EventRow::bits, EventRow::data, EventRow::warnings};

}  // namespace

const DecoderTable IR_TABLE = {
    .menu_name = "ИК-пульт"_cp866,
    .short_name = "ir",
    .log_name = "IR",
    .make_events = make_events,
    .make_log = make_log,
    .lines = {"IR"},
    .memory_map = false,
    .event_rows = ROWS,
};

}  // namespace decode
