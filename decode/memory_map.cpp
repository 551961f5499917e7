#include "decode/memory_map.h"

#include <algorithm>
#include <cstdio>

namespace decode {

namespace {

// Counts from 1 so that zero still takes a digit: 0x7FF shifts to 0x7F, then 0x7, then 0, which
// gives 3.
unsigned hex_digits(unsigned value) {
    unsigned n = 1;
    while (value >>= 4) ++n;
    return n;
}

}  // namespace

MemoryMap::MemoryMap(unsigned cells, unsigned digits)
    : cells_(std::min(cells, MAX_CELLS)), digits_(digits) {
    resize(cells_);
}

MemoryMap::MemoryMap(const MemoryMap& other)
    : cells_(other.cells_),
      digits_(other.digits_),
      address_digits_(other.address_digits_),
      fills_(other.fills_),
      issues_(other.issues_),
      issue_count_(other.issue_count_) {
    // The page pointers are unique, so each page present is cloned; null entries stay null and
    // their state travels in fills_.
    pages_.resize(other.pages_.size());
    for (size_t p = 0; p < pages_.size(); ++p)
        if (other.pages_[p]) pages_[p] = std::make_unique<Page>(*other.pages_[p]);
}

MemoryMap& MemoryMap::operator=(const MemoryMap& other) {
    // The temporary selects the move assignment, so this doesn't call itself, and a copy that
    // throws leaves the map as it was.
    if (this != &other) *this = MemoryMap(other);
    return *this;
}

void MemoryMap::resize(unsigned cells) {
    cells_ = std::min(cells, MAX_CELLS);
    // The width comes from the highest address, not the size: 256 cells end at FF and need 2
    // digits, 257 end at 100 and need 3.
    address_digits_ = std::max(2u, cells_ > 1 ? hex_digits(cells_ - 1) : 1u);
    const size_t pages = (cells_ + PAGE_CELLS - 1) / PAGE_CELLS;
    pages_.resize(pages);
    fills_.resize(pages);
    // The cells past the end of a last page cut short are no longer seen.
    if (pages != 0 && cells_ % PAGE_CELLS != 0 && pages_.back()) {
        // With 300 cells the second page keeps its cells 0 to 43, and 44 to 255 are cleared.
        for (unsigned i = cells_ % PAGE_CELLS; i < PAGE_CELLS; ++i) {
            pages_.back()->seen[i] = false;
            pages_.back()->written[i] = false;
        }
    }
}

// The address must already be checked against cells_, as the callers do. A page filled whole is
// expanded into cells that each carry the fill's value and sample, so a later read can still
// conflict with the erase; clearing the fill flag then leaves the cells as the one record of that
// page.
MemoryMap::Page& MemoryMap::page_for_change(unsigned address) {
    const unsigned p = address / PAGE_CELLS;
    std::unique_ptr<Page>& page = pages_[p];
    if (!page) {
        page = std::make_unique<Page>();
        PageFill& f = fills_[p];
        if (f.filled) {
            page->values.fill(f.value);
            page->seen.fill(true);
            page->written.fill(true);
            page->written_value.fill(f.value);
            page->written_at.fill(f.at);
            f.filled = false;
        }
    }
    return *page;
}

bool MemoryMap::seen(unsigned address) const {
    if (address >= cells_) return false;
    const unsigned p = address / PAGE_CELLS;
    if (pages_[p]) return pages_[p]->seen[address % PAGE_CELLS];
    return fills_[p].filled;
}

uint16_t MemoryMap::value(unsigned address) const {
    if (address >= cells_) return 0;
    const unsigned p = address / PAGE_CELLS;
    if (pages_[p]) return pages_[p]->values[address % PAGE_CELLS];
    return fills_[p].filled ? fills_[p].value : 0;
}

void MemoryMap::write(unsigned address, uint16_t value, uint64_t sample) {
    if (address >= cells_) return;
    Page& page = page_for_change(address);
    const unsigned i = address % PAGE_CELLS;
    page.values[i] = value;
    page.seen[i] = true;
    page.written[i] = true;
    page.written_value[i] = value;
    page.written_at[i] = sample;
}

void MemoryMap::fill(unsigned first, unsigned count, uint16_t value, uint64_t sample) {
    if (first >= cells_) return;
    // Clipping the count to the cells left before adding keeps a huge count from wrapping round.
    const unsigned end = first + std::min(count, cells_ - first);
    for (unsigned a = first; a < end;) {
        const unsigned p = a / PAGE_CELLS;
        // Whole pages are replaced by a fill record, the ragged ends written singly: first 250 and
        // count 300 writes 250 to 255, records page 1 (256 to 511), then writes 512 to 549.
        if (a % PAGE_CELLS == 0 && a + PAGE_CELLS <= end) {
            pages_[p].reset();
            fills_[p] = PageFill{true, value, sample};
            a += PAGE_CELLS;
            continue;
        }
        write(a, value, sample);
        ++a;
    }
}

void MemoryMap::read(unsigned address, uint16_t value, uint64_t sample) {
    if (address >= cells_) return;
    Page& page = page_for_change(address);
    const unsigned i = address % PAGE_CELLS;
    if (page.written[i] && page.written_value[i] != value) {
        if (issues_.size() < MAX_ISSUES) {
            char text[112];
            std::snprintf(
                text, sizeof text, "read %0*X=%0*X at sample %llu, written %0*X at sample %llu",
                static_cast<int>(address_digits_), address, static_cast<int>(digits_), value,
                static_cast<unsigned long long>(sample), static_cast<int>(digits_),
                page.written_value[i], static_cast<unsigned long long>(page.written_at[i]));
            issue(sample, text);
        } else {
            // Counted, its text not made: a busy bus of random reads gives
            // one every few reads.
            ++issue_count_;
        }
        // What was read is what the memory holds now.
        page.written[i] = false;
    }
    page.values[i] = value;
    page.seen[i] = true;
}

void MemoryMap::issue(uint64_t sample, std::string text) {
    ++issue_count_;
    // The count goes on past the limit, so issue_count can exceed the size of the list.
    if (issues_.size() < MAX_ISSUES) issues_.push_back({sample, std::move(text)});
}

unsigned MemoryMap::seen_count() const {
    unsigned n = 0;
    for (size_t p = 0; p < pages_.size(); ++p) {
        const unsigned base = static_cast<unsigned>(p) * PAGE_CELLS;
        // The last page counts only the cells inside the map: of 300 cells, page 1 starts at 256
        // and adds at most 44.
        const unsigned in_page = std::min(PAGE_CELLS, cells_ - base);
        if (pages_[p]) {
            for (unsigned i = 0; i < in_page; ++i) n += pages_[p]->seen[i];
        } else if (fills_[p].filled) {
            n += in_page;
        }
    }
    return n;
}

std::string MemoryMap::line_text(unsigned first, unsigned per_line) const {
    std::string text;
    char cell[8];
    const std::string unseen(digits_, '-');
    // The second bound makes the last line shorter when per_line doesn't divide the size.
    for (unsigned a = first; a < first + per_line && a < cells_; ++a) {
        if (seen(a)) {
            std::snprintf(cell, sizeof cell, " %0*X", static_cast<int>(digits_), value(a));
            text += cell;
        } else {
            text += " " + unseen;
        }
    }
    return text;
}

// The map is no event: its lines carry no sample.
void MemoryMap::print(LogSink& log, unsigned per_line, const std::string& label) const {
    log.event_at(LogSink::NO_SAMPLE);
    const int width = static_cast<int>(address_digits_);
    if (cells_ <= PAGE_CELLS) {
        log_printf(log, "; memory map%s%s, %u of %u seen\n", label.empty() ? "" : " ",
                   label.c_str(), seen_count(), cells_);
        // Zero asks for the heading alone; the loop below would never advance with it.
        if (per_line == 0) return;
        for (unsigned line = 0; line < cells_; line += per_line)
            log_printf(log, "%0*X:%s\n", width, line, line_text(line, per_line).c_str());
        return;
    }
    // The size in KiB or MiB, so the line fits the viewer.
    char size[24];
    if (cells_ % (1u << 20) == 0) {
        std::snprintf(size, sizeof size, "%u MiB", cells_ >> 20);
    } else if (cells_ % 1024 == 0) {
        std::snprintf(size, sizeof size, "%u KiB", cells_ >> 10);
    } else {
        std::snprintf(size, sizeof size, "%u", cells_);
    }
    log_printf(log, "; map%s%s, %u of %s seen\n", label.empty() ? "" : " ", label.c_str(),
               seen_count(), size);
    if (per_line == 0) return;
    // Only the lines with something seen; of a run of equal lines the first,
    // a "*" and the last.
    std::string run_text;
    unsigned run_first = 0, run_last = 0;
    bool in_run = false;
    // Closes a run whose first line is already in the log. With 16 cells a line, equal lines at
    // 00, 10, 20 and 30 give 00, "*" and 30; a run of two gives both without a "*", and a single
    // line adds nothing.
    const auto end_run = [&] {
        if (!in_run) return;
        if (run_last != run_first) {
            if (run_last - run_first > per_line) log.write("*\n");
            log_printf(log, "%0*X:%s\n", width, run_last, run_text.c_str());
        }
        in_run = false;
    };
    for (unsigned line = 0; line < cells_; line += per_line) {
        const unsigned p = line / PAGE_CELLS;
        // An untouched page is skipped in one step, but only when per_line divides the page size,
        // since otherwise a line could straddle two pages and show cells of a neighbour.
        if (!pages_[p] && !fills_[p].filled && PAGE_CELLS % per_line == 0) {
            end_run();
            // One line short of the next page, because the loop's own increment adds per_line:
            // from page 0 with 16 a line, 240 becomes 256.
            line = (p + 1) * PAGE_CELLS - per_line;  // the next page
            continue;
        }
        bool any = false;
        for (unsigned a = line; a < line + per_line && a < cells_ && !any; ++a) any = seen(a);
        if (!any) {
            end_run();
            continue;
        }
        std::string text = line_text(line, per_line);
        // A repeated line only moves the end of the run; its text is kept in run_text, from which
        // end_run prints the last line.
        if (in_run && text == run_text && line == run_last + per_line) {
            run_last = line;
            continue;
        }
        end_run();
        log_printf(log, "%0*X:%s\n", width, line, text.c_str());
        run_text = std::move(text);
        run_first = run_last = line;
        in_run = true;
    }
    // A run that reaches the end of the map has no later line to close it.
    end_run();
}

}  // namespace decode
