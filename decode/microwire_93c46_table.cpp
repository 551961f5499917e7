// The 93C46's row of the protocol table: its lines and how its decoder is
// made (beside microwire_93c46.cpp, which is the decoder). It writes its log itself and gives
// no events yet, so its table names no event rows.
#include <memory>

#include "decode/microwire_93c46.h"
#include "decode/protocol_options.h"

namespace decode {

namespace {

std::unique_ptr<Decoder> make_log_decoder(LogSink& log, const ProtocolOptions&) {
    return std::make_unique<Microwire93c46Decoder>(log);
}

}  // namespace

const DecoderTable MICROWIRE_93C46_TABLE = {
    .menu_name = "93C46",
    .short_name = "93c46",
    .make = make_log_decoder,
    .lines = {"CS", "SK", "DI", "DO"},
    .memory_map = true,
};

}  // namespace decode
