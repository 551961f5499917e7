#pragma once
// The decoders by protocol number (core/protocols.h gives the numbers and
// the names), and the one call that runs a protocol over a run of samples.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "decode/decoder.h"
#include "decode/log_sink.h"

namespace decode {

// A new decoder for `protocol` writing into `log`, or nullptr when the
// number is none of the table's.
std::unique_ptr<Decoder> make_decoder(uint16_t protocol, LogSink& log);

// The protocol whose short name ("i2c", "24c02", ...) is `name`, or 0.
uint16_t protocol_by_short_name(const char* name);

// Runs `protocol` over `count` samples into `log`, header to memory map.
// False, with nothing written, when there is no such protocol.
bool decode_samples(uint16_t protocol, const uint8_t* samples, size_t count, LogSink& log);

}  // namespace decode
