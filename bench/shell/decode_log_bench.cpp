// The analyser's decode of a full buffer (60000 samples) of the densest I2C:
// the log from the events, the events kept, as " Декодер " runs it, with and
// without the sample of each line kept beside the log (LineSampleSink), side
// by side in one run. Without the line samples the decoder writes into the
// file sink's buffer straight; with them every write goes through the sink
// that notes each line's sample.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench/tools/dense_captures.h"
#include "decode/decoder.h"
#include "decode/event.h"
#include "decode/log_sink.h"
#include "decode/protocol_table.h"
#include "shell/line_samples.h"

namespace {

constexpr size_t SAMPLES = 60000;

class NullSink final : public decode::LogSink {
  public:
    NullSink() { hold_in(buffer_, sizeof buffer_); }
    size_t bytes = 0;

  protected:
    void take(std::string_view text) override { bytes += text.size(); }

  private:
    char buffer_[32 << 10];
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

// arg 0: the log alone; 1: with each line's sample kept.
void BM_AnalyserDecodeDenseI2c(benchmark::State& state) {
    const std::vector<uint8_t>& s = dense_i2c();
    const decode::Protocol* row = decode::protocol_by_short_name("i2c");
    const bool lines = state.range(0) == 1;
    size_t kept_lines = 0;
    for (auto _ : state) {
        NullSink file;
        shell::LineSamples samples;
        shell::LineSampleSink numbered(file, samples);
        decode::LogSink& sink = lines ? static_cast<decode::LogSink&>(numbered) : file;
        decode::EventList events;
        const decode::ProtocolOptions options;
        std::unique_ptr<decode::EventSink> log = row->make_log(sink, options);
        decode::EventTee both(*log, events);
        std::unique_ptr<decode::Decoder> decoder = row->make_events(both, options);
        decoder->feed(s.data(), s.size());
        decoder->finish();
        benchmark::DoNotOptimize(file.bytes);
        kept_lines = samples.size();
    }
    state.counters["lines"] = static_cast<double>(kept_lines);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_AnalyserDecodeDenseI2c)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
