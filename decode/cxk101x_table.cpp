// The CXK101X's row of the protocol table: its lines and how its decoder is
// made (beside cxk101x.cpp, which is the decoder). It writes its log itself and gives
// no events yet, so its table names no event rows.
#include <memory>

#include "decode/cxk101x.h"
#include "decode/protocol_options.h"

namespace decode {

namespace {

std::unique_ptr<Decoder> make_log_decoder(LogSink& log, const ProtocolOptions&) {
    return std::make_unique<Cxk101xDecoder>(log);
}

}  // namespace

const DecoderTable CXK101X_TABLE = {
    .menu_name = "CXK101X",
    .short_name = "cxk101x",
    .make = make_log_decoder,
    .lines = {"CLK", "DATA", "EN"},
    .memory_map = false,
};

}  // namespace decode
