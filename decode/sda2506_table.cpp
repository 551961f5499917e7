// The SDA2506's row of the protocol table: its lines and how its decoder is
// made (beside sda2506.cpp, which is the decoder). It writes its log itself and gives
// no events yet, so its table names no event rows.
#include <memory>

#include "decode/protocol_options.h"
#include "decode/sda2506.h"

namespace decode {

namespace {

std::unique_ptr<Decoder> make_log_decoder(LogSink& log, const ProtocolOptions&) {
    return std::make_unique<Sda2506Decoder>(log);
}

}  // namespace

const DecoderTable SDA2506_TABLE = {
    .menu_name = "SDA2506",
    .short_name = "sda2506",
    .make = make_log_decoder,
    .lines = {"CLK", "DATA", "CE"},
    .memory_map = true,
};

}  // namespace decode
