#pragma once
// A serial memory's contents as the traffic showed them: the last value
// written to or read from each address, which addresses were seen at all, and
// what the traffic shows going wrong (a read that gives back another value
// than the last write, a write the memory refused, a programming command cut
// short). The memory decoders end their logs with the map, and kvtool's
// image is made from the same map, so the two never disagree.
//
// The map is kept in pages of 256 cells made when the traffic first reaches
// them, so a flash part of megabytes costs only what its traffic touched; an
// erase of whole pages keeps one value for each page.
#include <array>
#include <cstdint>
#include <memory>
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
    static constexpr unsigned MAX_CELLS = 1u << 24;
    static constexpr unsigned PAGE_CELLS = 256;
    static constexpr size_t MAX_ISSUES = 1000;  // more are counted, not kept

    // `cells` addresses (at most MAX_CELLS) of `digits` hex digits each (2
    // for bytes, 4 for words).
    MemoryMap(unsigned cells, unsigned digits);
    MemoryMap(const MemoryMap& other);
    MemoryMap& operator=(const MemoryMap& other);
    MemoryMap(MemoryMap&&) = default;
    MemoryMap& operator=(MemoryMap&&) = default;

    // A value the traffic wrote at `sample`: what the memory holds from then on.
    void write(unsigned address, uint16_t value, uint64_t sample);
    // `count` cells from `first` on written with one value (an erase).
    void fill(unsigned first, unsigned count, uint16_t value, uint64_t sample);
    // A value read back at `sample`: a conflict when it is not what was last
    // written. Inline where nothing is to be said: a busy bus reads a cell
    // every few dozen samples.
    void read(unsigned address, uint16_t value, uint64_t sample) {
        if (address >= cells_) return;
        Page* page = pages_[address / PAGE_CELLS].get();
        const unsigned i = address % PAGE_CELLS;
        // One test, which a busy bus hardly ever passes: whether a cell was
        // written is no pattern a branch could follow.
        if (page == nullptr || (page->written[i] & (page->written_value[i] != value))) {
            read_new(address, value, sample);
            return;
        }
        page->values[i] = value;
        page->seen[i] = true;
    }
    // Anything else that went wrong.
    void issue(uint64_t sample, std::string text);
    // The memory is `cells` large after all (a flash part's identification
    // came later than its first traffic): cells beyond are forgotten.
    void resize(unsigned cells);

    bool seen(unsigned address) const;
    uint16_t value(unsigned address) const;
    unsigned cells() const { return cells_; }
    unsigned digits() const { return digits_; }
    unsigned seen_count() const;
    const std::vector<MemoryIssue>& issues() const { return issues_; }
    uint64_t issue_count() const { return issue_count_; }

    // "; memory map, N of M seen" (with `label` after "map" when given), then
    // `per_line` cells a line, each line headed by its first address:
    // "10: 55 AA -- -- -- -- -- --" ("--" where nothing was seen). A map of
    // more than 256 cells says "; map, N of 2 MiB seen" and shows only the
    // lines with something seen, and of a run of equal lines the first, a "*"
    // and the last.
    void print(LogSink& log, unsigned per_line, const std::string& label = "") const;

  private:
    struct Page {
        std::array<uint16_t, PAGE_CELLS> values{};
        std::array<bool, PAGE_CELLS> seen{};
        std::array<bool, PAGE_CELLS> written{};
        std::array<uint16_t, PAGE_CELLS> written_value{};
        std::array<uint64_t, PAGE_CELLS> written_at{};
    };
    // A page no single cell of has been touched since it was filled whole.
    struct PageFill {
        bool filled = false;
        uint16_t value = 0;
        uint64_t at = 0;
    };

    Page& page_for_change(unsigned address);
    // A read of a page not made yet, or of another value than was written.
    void read_new(unsigned address, uint16_t value, uint64_t sample);
    size_t line_text(char* out, unsigned first, unsigned per_line) const;

    unsigned cells_;
    unsigned digits_;
    unsigned address_digits_;
    std::vector<std::unique_ptr<Page>> pages_;
    std::vector<PageFill> fills_;
    std::vector<MemoryIssue> issues_;
    uint64_t issue_count_ = 0;
};

}  // namespace decode
