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
