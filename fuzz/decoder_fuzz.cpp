// Any bytes as a capture, for every decoder, fed in chunks whose lengths come
// from the input too: no decoder may crash or hang, the log is the same
// however the samples are chunked, every line of it is plain ASCII, and it
// begins with the decoder's header.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "decode/log_sink.h"
#include "decode/protocol_table.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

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
    return 0;
}
