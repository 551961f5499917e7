#pragma once
// A serial memory's contents as the traffic showed them: the last value
// written to or read from each address, and which addresses were seen at all.
// The memory decoders end their logs with it.
#include <array>
#include <cstdint>

#include "decode/log_sink.h"

namespace decode {

class MemoryMap {
  public:
    static constexpr unsigned MAX_CELLS = 256;

    // `cells` addresses of `digits` hex digits each (2 for bytes, 4 for words).
    MemoryMap(unsigned cells, unsigned digits) : cells_(cells), digits_(digits) {}

    void set(unsigned address, uint16_t value) {
        if (address >= cells_) return;
        values_[address] = value;
        seen_[address] = true;
    }
    bool seen(unsigned address) const { return address < cells_ && seen_[address]; }
    uint16_t value(unsigned address) const { return address < cells_ ? values_[address] : 0; }
    unsigned cells() const { return cells_; }
    unsigned seen_count() const;

    // "; memory map", then `per_line` cells a line, each line headed by its
    // first address: "10: 55 AA -- -- -- -- -- --" ("--" where nothing was seen).
    void print(LogSink& log, unsigned per_line) const;

  private:
    unsigned cells_;
    unsigned digits_;
    std::array<uint16_t, MAX_CELLS> values_{};
    std::array<bool, MAX_CELLS> seen_{};
};

}  // namespace decode
