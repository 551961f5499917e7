#include "tools/until_matcher.h"

// INTERIM until decode/match (branch match-core) is merged: one event kind
// by its CSV name. Replaced by the real matcher.
namespace tools {

namespace {

class KindMatcher final : public decode::EventSink {
  public:
    KindMatcher(std::string kind, MatchFound found) : kind_(std::move(kind)), found_(found) {}
    void event(const decode::Event& e) override {
        if (decode::event_kind_name(e.kind) == kind_) found_(e.start, e.end);
    }

  private:
    std::string kind_;
    MatchFound found_;
};

}  // namespace

std::unique_ptr<decode::EventSink> make_until_matcher(const std::string& expression,
                                                      const decode::Protocol&, MatchFound found,
                                                      std::string& error) {
    if (expression.empty()) {
        error = "empty expression";
        return nullptr;
    }
    return std::make_unique<KindMatcher>(expression, std::move(found));
}

}  // namespace tools
