// 1-Wire's row of the protocol table: its lines and how its decoder is
// made (beside onewire.cpp, which is the decoder). It writes its log itself and gives
// no events yet, so its table names no event rows.
#include <memory>

#include "decode/onewire.h"
#include "decode/protocol_options.h"

namespace decode {

namespace {

std::unique_ptr<Decoder> make_log_decoder(LogSink& log, const ProtocolOptions& options) {
    return std::make_unique<OneWireDecoder>(log, OneWireOptions{options.sample_rate_hz});
}

}  // namespace

const DecoderTable ONEWIRE_TABLE = {
    .menu_name = "1-Wire",
    .short_name = "1wire",
    .make = make_log_decoder,
    .lines = {"DQ"},
    .memory_map = false,
};

}  // namespace decode
