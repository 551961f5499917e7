#include "decode/memory_map.h"

#include <cstdio>

namespace decode {

void MemoryMap::set(unsigned address, uint16_t value) {
    if (address >= cells_) return;
    values_[address] = value;
    seen_[address] = true;
}

void MemoryMap::write(unsigned address, uint16_t value, uint64_t sample) {
    if (address >= cells_) return;
    set(address, value);
    written_[address] = true;
    written_value_[address] = value;
    written_at_[address] = sample;
}

void MemoryMap::read(unsigned address, uint16_t value, uint64_t sample) {
    if (address >= cells_) return;
    if (written_[address] && written_value_[address] != value) {
        char text[96];
        std::snprintf(text, sizeof text,
                      "read %0*X=%0*X at sample %llu, written %0*X at sample %llu", 2, address,
                      static_cast<int>(digits_), value, static_cast<unsigned long long>(sample),
                      static_cast<int>(digits_), written_value_[address],
                      static_cast<unsigned long long>(written_at_[address]));
        issue(sample, text);
        // What was read is what the memory holds now.
        written_[address] = false;
    }
    set(address, value);
}

void MemoryMap::issue(uint64_t sample, std::string text) {
    ++issue_count_;
    if (issues_.size() < MAX_ISSUES) issues_.push_back({sample, std::move(text)});
}

unsigned MemoryMap::seen_count() const {
    unsigned n = 0;
    for (unsigned a = 0; a < cells_; ++a) n += seen_[a];
    return n;
}

void MemoryMap::print(LogSink& log, unsigned per_line, const std::string& label) const {
    log_printf(log, "; memory map%s%s, %u of %u seen\n", label.empty() ? "" : " ", label.c_str(),
               seen_count(), cells_);
    const std::string unseen(digits_, '-');
    for (unsigned line = 0; line < cells_; line += per_line) {
        log_printf(log, "%02X:", line);
        for (unsigned a = line; a < line + per_line && a < cells_; ++a) {
            if (seen_[a]) {
                log_printf(log, " %0*X", static_cast<int>(digits_), values_[a]);
            } else {
                log_printf(log, " %s", unseen.c_str());
            }
        }
        log.write("\n");
    }
}

}  // namespace decode
