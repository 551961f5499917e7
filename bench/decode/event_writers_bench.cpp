// The event writers in the process, without its start-up and file: 10^7
// samples of dense I2C decoded into the log, into events nobody keeps, and
// into CSV and JSON Lines, each into a sink that counts what it is given and
// keeps nothing; the cost of a writer is its figure less that of the events
// alone. And the writers alone on a table of made events.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/tools/dense_captures.h"
#include "decode/event_writers.h"
#include "decode/log_sink.h"
#include "decode/protocol_table.h"

namespace {

constexpr size_t SAMPLES = 10000000;

class NullSink final : public decode::LogSink {
  public:
    NullSink() { hold_in(buffer_, sizeof buffer_); }
    size_t bytes = 0;

  protected:
    void take(std::string_view text) override { bytes += text.size(); }

  private:
    char buffer_[32 << 10];
};

class CountingEvents final : public decode::EventSink {
  public:
    size_t events = 0;
    void event(const decode::Event&) override { ++events; }
};

const std::vector<uint8_t>& dense_i2c() {
    static const std::vector<uint8_t> samples = [] {
        const auto f = bench_tools::dense_i2c(SAMPLES);
        std::vector<uint8_t> s(SAMPLES);
        std::FILE* in = std::fopen(f.c_str(), "rb");
        if (in != nullptr) {
            s.resize(std::fread(s.data(), 1, s.size(), in));
            std::fclose(in);
        }
        return s;
    }();
    return samples;
}

// arg 0: 0 the log, 1 events only, 2 CSV, 3 JSON Lines.
void BM_DenseI2cInProcess(benchmark::State& state) {
    const std::vector<uint8_t>& s = dense_i2c();
    const int to = static_cast<int>(state.range(0));
    const uint16_t i2c = decode::protocol_by_short_name("i2c")->number;
    size_t bytes = 0;
    for (auto _ : state) {
        NullSink sink;
        CountingEvents counted;
        std::unique_ptr<decode::EventSink> writer;
        if (to == 2) writer = std::make_unique<decode::CsvEventWriter>(sink, 1000000);
        if (to == 3) writer = std::make_unique<decode::JsonLinesEventWriter>(sink, 1000000);
        std::unique_ptr<decode::Decoder> d =
            to == 0 ? decode::make_decoder(i2c, sink)
                    : decode::make_event_decoder(i2c, writer ? *writer : counted);
        if (d == nullptr) {
            state.SkipWithError("the i2c decoder gives no events");
            return;
        }
        d->feed(s.data(), s.size());
        d->finish();
        bytes = sink.bytes + counted.events;
        benchmark::DoNotOptimize(bytes);
    }
    static const char* const LABELS[] = {"log", "events only", "csv", "jsonl"};
    state.SetLabel(LABELS[to]);
    state.counters["output_bytes"] = static_cast<double>(bytes);
    state.counters["samples_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * s.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DenseI2cInProcess)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// A writer alone on an I2C-like run of made events: START, address, ACK,
// bytes and ACKs, STOP. arg 0: 0 CSV, 1 JSON Lines; arg 1: with the times.
void BM_WriterAlone(benchmark::State& state) {
    std::vector<decode::Event> events;
    uint64_t at = 1000;
    for (int i = 0; i < 100000; ++i) {
        decode::Event e;
        e.start = at;
        e.end = at + 35;
        at += 36;
        e.row = decode::EventRow::data;
        e.kind = decode::EventKind::data;
        e.direction = decode::Direction::master;
        if (i % 2) {
            e.kind = decode::EventKind::ack;
            e.row = decode::EventRow::bits;
            e.direction = decode::Direction::slave;
        } else {
            e.value = static_cast<uint64_t>(i & 0xFF);
            e.value_bits = 8;
        }
        events.push_back(e);
    }
    const uint64_t rate = state.range(1) ? 1000000 : 0;
    for (auto _ : state) {
        NullSink sink;
        std::unique_ptr<decode::EventSink> writer;
        if (state.range(0) == 0)
            writer = std::make_unique<decode::CsvEventWriter>(sink, rate);
        else
            writer = std::make_unique<decode::JsonLinesEventWriter>(sink, rate);
        writer->begin();
        for (const decode::Event& e : events) writer->event(e);
        writer->finish();
        benchmark::DoNotOptimize(sink.bytes);
    }
    state.SetLabel(std::string(state.range(0) ? "jsonl" : "csv") +
                   (state.range(1) ? ", times" : ""));
    state.counters["events_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * events.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WriterAlone)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace
