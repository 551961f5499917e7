#pragma once
// The sample of each line of a log, kept as the decoder writes the log: the
// viewer takes the user from a line to the traffic it tells of. A line takes
// the sample its writer named with LogSink::event_at before its first text
// (decode/log_sink.h), the same number `kvtool decode --samples` prints in
// front of it; a line of no event (the header, a memory map) has NO_SAMPLE.
#include <cstdint>
#include <string_view>
#include <vector>

#include "decode/log_sink.h"

namespace shell {

// Hands every text on to `out` as it stands and notes, for each line that
// begins in it, the sample of its event: one entry a line, in the log's
// order, so line i of the file is `samples[i]`.
class LineSampleSink final : public decode::LogSink {
  public:
    LineSampleSink(decode::LogSink& out, std::vector<uint64_t>& samples)
        : out_(out), samples_(samples) {}
    void flush() override { out_.flush(); }

  protected:
    void take(std::string_view text) override;

  private:
    decode::LogSink& out_;
    std::vector<uint64_t>& samples_;
    bool line_start_ = true;
};

// The sample of line `line` (from 0), NO_SAMPLE for one of no event or past
// the lines kept.
uint64_t line_sample(const std::vector<uint64_t>& samples, size_t line);

}  // namespace shell
