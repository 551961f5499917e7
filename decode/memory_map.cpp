#include "decode/memory_map.h"

#include <string>

namespace decode {

unsigned MemoryMap::seen_count() const {
    unsigned n = 0;
    for (unsigned a = 0; a < cells_; ++a) n += seen_[a];
    return n;
}

void MemoryMap::print(LogSink& log, unsigned per_line) const {
    log_printf(log, "; memory map, %u of %u seen\n", seen_count(), cells_);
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
