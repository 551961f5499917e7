// Any bytes as a capture, for every decoder of the protocol table, with
// their defaults and with options from the input's second byte, fed whole
// and in chunks whose lengths come from the input too: no decoder may crash
// or hang; the log is the same however the samples are chunked, plain ASCII,
// and begins with the decoder's header. A decoder that gives events gives
// the same events for any chunking (kept whole in an EventList), each within
// the capture (start <= end <= the last sample) and in time order of their
// starts (an event that encloses others after them, but not before the one
// before it began), and so the same CSV and JSON Lines to the byte.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "decode/event.h"
#include "decode/event_writers.h"
#include "decode/log_sink.h"
#include "decode/protocol_table.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

// The options a user may set, from one byte (some out of range too, as a
// damaged kalvero.opt could hold them): the bus decoders' frames, modes and
// sizes, a 24C02's page, and a rate or none.
decode::ProtocolOptions options_from(uint8_t o) {
    decode::ProtocolOptions p;
    p.uart.baud = (o & 1) ? 9600 : 0;
    p.uart.data_bits = static_cast<uint8_t>(4 + (o >> 2) % 7);  // 4-10
    p.uart.parity = static_cast<decode::UartParity>((o >> 5) % 5);
    p.uart.stop = static_cast<decode::UartStop>((o >> 3) % 3);
    p.uart.invert = (o & 0x80) != 0;
    p.spi.mode = o & 3;
    p.spi.lsb_first = (o & 4) != 0;
    p.spi.bits = static_cast<uint8_t>(o >> 3);  // 0-31
    p.spi.cs = static_cast<decode::SpiCs>((o >> 6) % 3);
    p.page_bytes = (o & 8) ? 16 : 8;
    p.flash_size_bytes = (o & 1) ? 0u : 1u << (o % 26);
    // 4 kHz: too slow for the IR remote's bits, and for a UART at 9600 baud.
    p.sample_rate_hz = (o & 2) ? 10000u * (1 + (o >> 2)) : (o & 0x40) ? 4000 : 0;
    return p;
}

void feed(decode::Decoder& decoder, const uint8_t* samples, size_t count, size_t chunk) {
    for (size_t i = 0; i < count; i += chunk)
        decoder.feed(samples + i, count - i < chunk ? count - i : chunk);
    decoder.finish();
}

void check_log(const decode::Protocol& p, const decode::ProtocolOptions& options,
               const uint8_t* samples, size_t count, size_t chunk) {
    decode::StringSink whole;
    require(decode::decode_samples(p.number, samples, count, whole, options));
    decode::StringSink chunked;
    auto decoder = decode::make_decoder(p.number, chunked, options);
    require(decoder != nullptr);
    feed(*decoder, samples, count, chunk);
    require(chunked.text() == whole.text());
    require(whole.text().rfind(std::string(";") + decode::protocol_log_name(p) + " decoder\n", 0) ==
            0);
    for (char c : whole.text()) require(c == '\n' || (c >= 0x20 && c < 0x7F));
}

// Every format of the events of one run of the decoder.
struct EventRun {
    decode::EventList list;
    decode::StringSink csv_text, json_text;
    decode::CsvEventWriter csv{csv_text, 8000000};
    decode::JsonLinesEventWriter json{json_text};
    decode::EventTee writers{csv, json};
    decode::EventTee all{list, writers};
};

bool same_events(const decode::EventList& a, const decode::EventList& b) {
    if (a.kept().size() != b.kept().size()) return false;
    for (size_t i = 0; i < a.kept().size(); ++i) {
        const decode::KeptEvent &x = a.kept()[i], &y = b.kept()[i];
        const decode::Event &e = x.event, &f = y.event;
        if (e.start != f.start || e.end != f.end || e.kind != f.kind || e.row != f.row ||
            e.direction != f.direction || e.cut != f.cut || e.value != f.value ||
            e.value_bits != f.value_bits || e.address != f.address ||
            e.address_bits != f.address_bits || x.bytes != y.bytes || x.text != y.text)
            return false;
    }
    return a.info_text() == b.info_text();
}

void check_events(const decode::Protocol& p, const decode::ProtocolOptions& options,
                  const uint8_t* samples, size_t count, size_t chunk) {
    auto whole = std::make_unique<EventRun>();
    auto decoder = decode::make_event_decoder(p.number, whole->all, options);
    if (decoder == nullptr) return;  // a decoder that writes only its log
    feed(*decoder, samples, count, count == 0 ? 1 : count);
    auto chunked = std::make_unique<EventRun>();
    decoder = decode::make_event_decoder(p.number, chunked->all, options);
    feed(*decoder, samples, count, chunk);
    require(same_events(whole->list, chunked->list));
    require(whole->csv_text.text() == chunked->csv_text.text());
    require(whole->json_text.text() == chunked->json_text.text());
    uint64_t last_start = 0;
    for (const decode::KeptEvent& k : whole->list.kept()) {
        require(k.event.start <= k.event.end && k.event.end < count);
        if (decode::encloses_others(k.event.kind)) {
            require(k.event.end >= last_start);
            continue;
        }
        require(k.event.start >= last_start);
        last_start = k.event.start;
    }
    require(whole->csv_text.text().rfind(decode::csv_event_header(), 0) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t chunk = 1 + data[0] % 61;
    const uint8_t* samples = data + 1;
    const size_t count = size - 1;
    const decode::ProtocolOptions given = options_from(size > 1 ? data[1] : 0);
    for (const decode::Protocol& p : decode::protocols()) {
        for (const decode::ProtocolOptions& options : {decode::ProtocolOptions{}, given}) {
            check_log(p, options, samples, count, chunk);
            check_events(p, options, samples, count, chunk);
        }
    }
    return 0;
}
