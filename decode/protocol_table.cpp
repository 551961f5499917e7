#include "decode/protocol_table.h"

#include <cstring>
#include <iterator>

#include "core/protocols.h"
#include "decode/cxk101x.h"
#include "decode/eeprom_24c02.h"
#include "decode/i2c_decoder.h"
#include "decode/microwire_93c46.h"
#include "decode/sda2506.h"

namespace decode {

namespace {

template <class D>
std::unique_ptr<Decoder> make(LogSink& log) {
    return std::make_unique<D>(log);
}

struct Entry {
    uint16_t number;
    std::unique_ptr<Decoder> (*make)(LogSink& log);
};

// In the order of core::PROTOCOL_NAMES.
constexpr Entry DECODERS[] = {
    {1, make<I2cDecoder>},     {2, make<Eeprom24c02Decoder>}, {3, make<Microwire93c46Decoder>},
    {4, make<Sda2506Decoder>}, {5, make<Cxk101xDecoder>},
};
static_assert(std::size(DECODERS) == std::size(core::PROTOCOL_NAMES));

}  // namespace

std::unique_ptr<Decoder> make_decoder(uint16_t protocol, LogSink& log) {
    for (const Entry& e : DECODERS)
        if (e.number == protocol) return e.make(log);
    return nullptr;
}

uint16_t protocol_by_short_name(const char* name) {
    if (name == nullptr) return 0;
    for (const core::ProtocolName& p : core::PROTOCOL_NAMES)
        if (std::strcmp(p.short_name, name) == 0) return p.number;
    return 0;
}

bool decode_samples(uint16_t protocol, const uint8_t* samples, size_t count, LogSink& log) {
    std::unique_ptr<Decoder> decoder = make_decoder(protocol, log);
    if (decoder == nullptr) return false;
    decoder->feed(samples, count);
    decoder->finish();
    return true;
}

}  // namespace decode
