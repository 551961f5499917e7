/*
 * Turns an expression into an event sink that passes the start and end of each match to a
 * callback. The text is parsed first, and a sink is made only if that succeeds; events and the
 * final finish then go straight on to the decoder's matcher.
 */
#include "tools/until_matcher.h"

#include <utility>

#include "decode/match.h"

namespace tools {

namespace {

// The matcher with the callback it reports to, as one sink.
class UntilMatcher final : public decode::EventSink {
  public:
    UntilMatcher(const decode::MatchExpression& expression, MatchFound found)
        : found_([found = std::move(found)](const decode::Match& m) { found(m.start, m.end); }),
          matcher_(expression, found_) {}
    void event(const decode::Event& e) override { matcher_.event(e); }
    void finish() override { matcher_.finish(); }

  private:
    // Must stay declared above matcher_: members are built in this order, and matcher_'s
    // constructor is given found_.
    decode::MatchCallback found_;
    decode::Matcher matcher_;
};

}  // namespace

std::unique_ptr<decode::EventSink> make_until_matcher(const std::string& expression,
                                                      const decode::Protocol& protocol,
                                                      MatchFound found, std::string& error) {
    decode::MatchExpression parsed;
    std::string parse_error;
    if (!decode::parse_match(expression, protocol, parsed, parse_error)) {
        error = "--until: " + parse_error;
        return nullptr;
    }
    return std::make_unique<UntilMatcher>(parsed, std::move(found));
}

}  // namespace tools
