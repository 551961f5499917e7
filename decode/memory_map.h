#pragma once
// A serial memory's contents as the traffic showed them: the last value
// written to or read from each address, which addresses were seen at all, and
// what the traffic shows going wrong (a read that gives back another value
// than the last write, a write the memory refused, a programming command cut
// short). The memory decoders end their logs with the map, and kvtool's
// image is made from the same map, so the two never disagree.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "decode/log_sink.h"

namespace decode {

struct MemoryIssue {
    uint64_t sample = 0;  // where the traffic showed it
    std::string text;     // "read 12=33, written 55 at sample 900"
};

class MemoryMap {
  public:
    static constexpr unsigned MAX_CELLS = 256;
    static constexpr size_t MAX_ISSUES = 1000;  // more are counted, not kept

    // `cells` addresses of `digits` hex digits each (2 for bytes, 4 for words).
    MemoryMap(unsigned cells, unsigned digits) : cells_(cells), digits_(digits) {}

    // A value the traffic wrote at `sample`: what the memory holds from then on.
    void write(unsigned address, uint16_t value, uint64_t sample);
    // A value read back at `sample`: a conflict when it is not what was last written.
    void read(unsigned address, uint16_t value, uint64_t sample);
    // Anything else that went wrong.
    void issue(uint64_t sample, std::string text);

    bool seen(unsigned address) const { return address < cells_ && seen_[address]; }
    uint16_t value(unsigned address) const { return address < cells_ ? values_[address] : 0; }
    unsigned cells() const { return cells_; }
    unsigned digits() const { return digits_; }
    unsigned seen_count() const;
    const std::vector<MemoryIssue>& issues() const { return issues_; }
    uint64_t issue_count() const { return issue_count_; }

    // "; memory map, N of M seen" (with `label` after "map" when given), then
    // `per_line` cells a line, each line headed by its first address:
    // "10: 55 AA -- -- -- -- -- --" ("--" where nothing was seen).
    void print(LogSink& log, unsigned per_line, const std::string& label = "") const;

  private:
    void set(unsigned address, uint16_t value);

    unsigned cells_;
    unsigned digits_;
    std::array<uint16_t, MAX_CELLS> values_{};
    std::array<bool, MAX_CELLS> seen_{};
    std::array<bool, MAX_CELLS> written_{};
    std::array<uint16_t, MAX_CELLS> written_value_{};
    std::array<uint64_t, MAX_CELLS> written_at_{};
    std::vector<MemoryIssue> issues_;
    uint64_t issue_count_ = 0;
};

}  // namespace decode
