#pragma once
// The decoded log of a whole recording (`kvtool record --log FILE`), written
// as the decoder gives it: each line of the protocol's log begins with the
// sample where its event starts and the wall-clock time the line was
// decoded, in UTC to the microsecond, then a space each:
//     1234567 2027-01-05T05:12:06.123456Z READ 65=37
// A line of no event (the header, the memory map) has "-" for its sample.
// What follows the two fields is the line `kvtool decode` writes of the same
// traffic.
#include <cstdio>
#include <string_view>

#include "decode/log_sink.h"

namespace tools {

// The log's file, written past stdio straight to its descriptor a buffer at a
// time: when the disk fills, the file keeps every byte written before, and
// nothing of the failure stays buffered to fail again at the close (a
// stream's error would drop the whole night's log there).
class DescriptorSink final : public decode::LogSink {
  public:
    explicit DescriptorSink(int fd) : fd_(fd) { hold_in(buffer_, sizeof buffer_); }
    // The errno of the first write that failed; 0 while none has.
    int failure() const { return failure_; }

  protected:
    void take(std::string_view text) override;

  private:
    int fd_;
    int failure_ = 0;
    char buffer_[32 << 10];
};

class SessionLogSink final : public decode::LogSink {
  public:
    // Into `out` (a LogSink that holds its text, a file's).
    explicit SessionLogSink(decode::LogSink& out) : out_(out) {}
    void flush() override { out_.flush(); }

  protected:
    void take(std::string_view text) override;

  private:
    decode::LogSink& out_;
    bool line_start_ = true;
};

}  // namespace tools
