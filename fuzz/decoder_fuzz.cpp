// Any bytes as a capture, for every decoder (the bus decoders with options
// from the input too), fed in chunks whose lengths come
// from the input too: no decoder may crash or hang, the log is the same
// however the samples are chunked, every line of it is plain ASCII, and it
// begins with the decoder's header.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "decode/log_sink.h"
#include "decode/onewire.h"
#include "decode/protocol_table.h"
#include "decode/spi.h"
#include "decode/spi_flash_25.h"
#include "decode/uart.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

// The bus decoders, with options from the input's second byte too.
struct BusDecoder {
    const char* header;
    std::function<std::unique_ptr<decode::Decoder>(decode::LogSink&, uint8_t)> make;
};

const BusDecoder BUS_DECODERS[] = {
    {";UART decoder\n",
     [](decode::LogSink& log, uint8_t o) {
         decode::UartOptions u;
         u.baud = (o & 1) ? 9600 : 0;
         u.sample_rate_hz = (o & 2) ? 100000 : 0;
         u.data_bits = static_cast<uint8_t>(4 + (o >> 2) % 7);  // 4-10: out of range too
         u.parity = static_cast<decode::UartParity>((o >> 5) % 5);
         u.stop = static_cast<decode::UartStop>((o >> 3) % 3);
         u.invert = (o & 0x80) != 0;
         return std::make_unique<decode::UartDecoder>(log, u);
     }},
    {";SPI decoder\n",
     [](decode::LogSink& log, uint8_t o) {
         decode::SpiOptions s;
         s.mode = o & 3;
         s.lsb_first = (o & 4) != 0;
         s.bits = static_cast<uint8_t>(o >> 3);  // 0-31: out of range too
         s.cs = static_cast<decode::SpiCs>((o >> 6) % 3);
         return std::make_unique<decode::SpiDecoder>(log, s);
     }},
    {";1-Wire decoder\n",
     [](decode::LogSink& log, uint8_t o) {
         return std::make_unique<decode::OneWireDecoder>(
             log, decode::OneWireOptions{(o & 1) ? 0u : 10000u * (o >> 1)});
     }},
    {";25xx Flash decoder\n",
     [](decode::LogSink& log, uint8_t o) {
         return std::make_unique<decode::SpiFlash25Decoder>(
             log, decode::SpiFlash25Options{o & 1 ? 0u : 1u << (o % 26)});
     }},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t chunk = 1 + data[0] % 61;
    const uint8_t* samples = data + 1;
    const size_t count = size - 1;
    for (const decode::Protocol& p : decode::protocols()) {
        decode::StringSink whole;
        require(decode::decode_samples(p.number, samples, count, whole));
        decode::StringSink chunked;
        auto decoder = decode::make_decoder(p.number, chunked);
        for (size_t i = 0; i < count; i += chunk)
            decoder->feed(samples + i, count - i < chunk ? count - i : chunk);
        decoder->finish();
        require(chunked.text() == whole.text());
        require(whole.text().rfind(std::string(";") + p.menu_name + " decoder\n", 0) == 0);
        for (char c : whole.text()) require(c == '\n' || (c >= 0x20 && c < 0x7F));
    }
    const uint8_t options = size > 1 ? data[1] : 0;
    for (const BusDecoder& b : BUS_DECODERS) {
        decode::StringSink whole;
        auto one = b.make(whole, options);
        one->feed(samples, count);
        one->finish();
        decode::StringSink chunked;
        auto decoder = b.make(chunked, options);
        for (size_t i = 0; i < count; i += chunk)
            decoder->feed(samples + i, count - i < chunk ? count - i : chunk);
        decoder->finish();
        require(chunked.text() == whole.text());
        require(whole.text().rfind(b.header, 0) == 0);
        for (char c : whole.text()) require(c == '\n' || (c >= 0x20 && c < 0x7F));
    }
    return 0;
}
