#pragma once
// The sample of each line of a log, kept as the decoder writes the log: the
// viewer takes the user from a line to the traffic it tells of. A line takes
// the sample its writer named with LogSink::event_at before its first text
// (decode/log_sink.h), the same number `kvtool decode --samples` prints in
// front of it; a line of no event (the header, a memory map) has NO_SAMPLE.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "decode/log_sink.h"

namespace shell {

// One sample a line, in the log's order, in constant memory: the last lines
// in memory, the earlier ones (a long capture's log has tens of millions) in
// an unnamed temporary file, read back one at a time when a line is chosen.
class LineSamples {
  public:
    LineSamples() = default;
    ~LineSamples();
    LineSamples(LineSamples&& other) noexcept;
    LineSamples& operator=(LineSamples&& other) noexcept;
    LineSamples(const LineSamples&) = delete;
    LineSamples& operator=(const LineSamples&) = delete;

    void push(uint64_t sample);
    // The sample of line `line` (from 0): NO_SAMPLE for a line of no event,
    // past the lines kept, or where the file cannot be read.
    uint64_t at(size_t line) const;
    size_t size() const { return in_file_ + recent_.size(); }
    void clear();

    // How many lines stay in memory before they go to the file.
    static constexpr size_t LINES_IN_MEMORY = 65536;

  private:
    std::vector<uint64_t> recent_;  // the lines from in_file_ on
    int file_ = -1;                 // the earlier lines; -1: none yet
    size_t in_file_ = 0;
};

// Hands every text on to `out` as it stands and notes, for each line that
// begins in it, the sample of its event: one entry a line, in the log's
// order, so line i of the file is `samples.at(i)`.
class LineSampleSink final : public decode::LogSink {
  public:
    LineSampleSink(decode::LogSink& out, LineSamples& samples) : out_(out), samples_(samples) {}
    void flush() override { out_.flush(); }

  protected:
    void take(std::string_view text) override;

  private:
    decode::LogSink& out_;
    LineSamples& samples_;
    bool line_start_ = true;
};

}  // namespace shell
