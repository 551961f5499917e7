#pragma once
// The --until expression of `kvtool record` over the decoder's events: a
// sink that reports each match, its first and last sample, as the events
// come (decode/match's streaming matcher), so that the recording keeps the
// samples around it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "decode/event.h"
#include "decode/protocol_table.h"

namespace tools {

using MatchFound = std::function<void(uint64_t first, uint64_t last)>;

// The matcher of `expression` for `protocol`, handing each match to `found`;
// nullptr with the parser's one-line error (the word, and what was expected).
std::unique_ptr<decode::EventSink> make_until_matcher(const std::string& expression,
                                                      const decode::Protocol& protocol,
                                                      MatchFound found, std::string& error);

}  // namespace tools
