/*
 * Keeps the last decode's events in one global, which the accessors hide once it is stale, and
 * implements the store that holds a long capture's events on disk. Events gather in memory until a
 * block is full, then go to two temporary files, while a small index of each block's bounds stays
 * in memory. The searches use that index to choose the blocks they read back. finish() has to
 * follow the last event, because the searches by start rely on the running maxima it builds. One
 * failed write marks the whole store as failed, and no block can be read from it afterwards.
 */
#include "shell/decoded_traffic.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "core/capture_io.h"
#include "core/file_replace.h"

namespace shell {

DecodedTraffic decoded_traffic;

const decode::EventList* current_events() {
    if (decoded_traffic.stale) return nullptr;
    return decoded_traffic.events.get();
}

const EventStore* current_store() {
    if (decoded_traffic.stale) return nullptr;
    return decoded_traffic.store.get();
}

// Frees both kinds of events, so a pointer taken earlier from current_events or current_store
// dangles after this.
void decoded_traffic_reset() {
    decoded_traffic = DecodedTraffic{};
}

EventStore::~EventStore() {
    if (records_ >= 0) ::close(records_);
    if (extra_ >= 0) ::close(extra_);
}

void EventStore::event(const decode::Event& e) {
    if (failed_) return;
    // The index entry is opened with a block's first event, so index_ counts the unfinished block
    // too: 5000 events give two entries, with 904 records still in recent_.
    if (recent_.empty()) index_.emplace_back();
    Record r{};
    r.start = e.start;
    // An end before the start is raised to the start, so a block's max_end is never less than the
    // start of an event in it.
    r.end = std::max(e.end, e.start);
    r.value = e.value;
    // An offset in the whole second file, taken before this event's bytes are appended: with 1000
    // bytes written and 50 waiting it is 1050.
    r.extra_at = extra_written_ + recent_extra_.size();
    r.address = e.address;
    r.bytes_size = static_cast<uint32_t>(e.bytes.size());
    r.text_size = static_cast<uint32_t>(e.text.size());
    r.kind = static_cast<uint8_t>(e.kind);
    r.row = static_cast<uint8_t>(e.row);
    r.direction = static_cast<uint8_t>(e.direction);
    r.cut = e.cut ? 1 : 0;
    r.value_bits = e.value_bits;
    r.address_bits = e.address_bits;
    recent_extra_.append(reinterpret_cast<const char*>(e.bytes.data()), e.bytes.size());
    recent_extra_.append(e.text);
    recent_.push_back(r);
    BlockIndex& b = index_.back();
    b.min_start = std::min(b.min_start, r.start);
    b.max_start = std::max(b.max_start, r.start);
    b.max_end = std::max(b.max_end, r.end);
    ++count_;
    if (recent_.size() == BLOCK_EVENTS) write_block();
}

void EventStore::write_block() {
    // Unnamed: nothing is left of them however the program ends.
    if (records_ < 0) records_ = core::temporary_file();
    if (extra_ < 0) extra_ = core::temporary_file();
    if (records_ < 0 || extra_ < 0 ||
        !core::write_all(records_, reinterpret_cast<const uint8_t*>(recent_.data()),
                         recent_.size() * sizeof(Record)) ||
        !core::write_all(extra_, reinterpret_cast<const uint8_t*>(recent_extra_.data()),
                         recent_extra_.size())) {
        // From here event() ignores what comes and read_block refuses, so no caller gets a part of
        // the run as if it were all.
        failed_ = true;
        recent_.clear();
        recent_extra_.clear();
        return;
    }
    // The counts move only after both writes succeed; read_block tells by written_ whether a block
    // is in the file or in memory.
    written_ += recent_.size();
    extra_written_ += recent_extra_.size();
    recent_.clear();
    recent_extra_.clear();
}

// Builds the running maximum of the starts: block maxima 100, 90, 300 become 100, 100, 300. This
// never decreases, as the binary searches need, while the block maxima themselves may. The last,
// partly filled block is not written and goes on being read from memory.
void EventStore::finish() {
    prefix_max_start_.resize(index_.size());
    uint64_t most = 0;
    for (size_t b = 0; b < index_.size(); ++b) {
        most = std::max(most, index_[b].max_start);
        prefix_max_start_[b] = most;
    }
}

// Copies the bytes and text but leaves the event's own views of them unset, since the result is
// still to be moved; the caller runs point_at_own once the events lie in their final vector.
decode::KeptEvent EventStore::kept_of(const Record& r, const uint8_t* extra) {
    decode::KeptEvent k;
    decode::Event& e = k.event;
    e.start = r.start;
    e.end = r.end;
    e.value = r.value;
    e.address = r.address;
    e.kind = static_cast<decode::EventKind>(r.kind);
    e.row = static_cast<decode::EventRow>(r.row);
    e.direction = static_cast<decode::Direction>(r.direction);
    e.cut = r.cut != 0;
    e.value_bits = r.value_bits;
    e.address_bits = r.address_bits;
    k.bytes.assign(extra, extra + r.bytes_size);
    k.text.assign(reinterpret_cast<const char*>(extra) + r.bytes_size, r.text_size);
    return k;
}

namespace {

// A kept event's spans at its own bytes and text (after it was moved: a
// short text lives in the string itself).
void point_at_own(std::vector<decode::KeptEvent>& events) {
    for (decode::KeptEvent& k : events) {
        k.event.bytes = k.bytes;
        k.event.text = k.text;
    }
}

}  // namespace

bool EventStore::read_block(size_t block, std::vector<decode::KeptEvent>& out) const {
    out.clear();
    if (failed_ || block >= index_.size()) return false;
    const uint64_t first = uint64_t{block} * BLOCK_EVENTS;
    // After 5000 events written_ is 4096: block 1 begins at 4096 and comes from memory, block 0
    // from the file.
    if (first >= written_) {
        for (const Record& r : recent_) {
            const auto* extra = reinterpret_cast<const uint8_t*>(recent_extra_.data()) +
                                (r.extra_at - extra_written_);
            out.push_back(kept_of(r, extra));
        }
        point_at_own(out);
        return true;
    }
    // Only full blocks are written, so a block in the file has exactly BLOCK_EVENTS records and a
    // shorter read is a failure.
    std::vector<Record> records(BLOCK_EVENTS);
    const size_t bytes = BLOCK_EVENTS * sizeof(Record);
    if (::pread(records_, records.data(), bytes, static_cast<off_t>(first * sizeof(Record))) !=
        static_cast<ssize_t>(bytes))
        return false;
    // Extras are appended in record order without gaps, so one read from the first record's offset
    // to the end of the last one's text covers the block.
    const uint64_t from = records.front().extra_at;
    const Record& last = records.back();
    const uint64_t to = last.extra_at + last.bytes_size + last.text_size;
    std::vector<uint8_t> extra(to - from);
    if (!extra.empty() && ::pread(extra_, extra.data(), extra.size(), static_cast<off_t>(from)) !=
                              static_cast<ssize_t>(extra.size()))
        return false;
    out.reserve(records.size());
    for (const Record& r : records) out.push_back(kept_of(r, extra.data() + (r.extra_at - from)));
    point_at_own(out);
    return true;
}

std::optional<uint64_t> EventStore::next_start_after(uint64_t from) const {
    // No block before the first whose starts reach past `from` has one.
    const size_t b0 =
        static_cast<size_t>(std::partition_point(prefix_max_start_.begin(), prefix_max_start_.end(),
                                                 [from](uint64_t most) { return most <= from; }) -
                            prefix_max_start_.begin());
    std::optional<uint64_t> best;
    std::vector<decode::KeptEvent> block;
    for (size_t b = b0; b < index_.size(); ++b) {
        const BlockIndex& i = index_[b];
        // A block is passed over when it has no start after `from` or none that can beat the best.
        // The walk goes on after a hit, because a later block may hold an enclosing event with an
        // earlier start.
        if (i.max_start <= from || (best && i.min_start >= *best)) continue;
        if (!read_block(b, block)) continue;
        for (const decode::KeptEvent& k : block) {
            const uint64_t s = k.event.start;
            if (s > from && (!best || s < *best)) best = s;
        }
    }
    return best;
}

std::optional<uint64_t> EventStore::last_start_before(uint64_t from) const {
    std::optional<uint64_t> best;
    std::vector<decode::KeptEvent> block;
    // Walks from the last block down, so the running maximum of a block bounds all those still to
    // come. With maxima 100, 100, 300 and a best of 200 from block 2, block 1 ends the search.
    for (size_t b = index_.size(); b-- > 0;) {
        // Nothing up to this block begins after the best one found.
        if (best && prefix_max_start_[b] <= *best) break;
        const BlockIndex& i = index_[b];
        if (i.min_start >= from || (best && i.max_start <= *best)) continue;
        if (!read_block(b, block)) continue;
        for (const decode::KeptEvent& k : block) {
            const uint64_t s = k.event.start;
            if (s < from && (!best || s > *best)) best = s;
        }
    }
    return best;
}

std::vector<decode::KeptEvent> EventStore::events_near(uint64_t first, uint64_t last) const {
    // Flags rather than a list: a block wanted both for itself and as its neighbour's predecessor
    // is read once, and the order of the run is kept.
    std::vector<bool> wanted(index_.size(), false);
    for (size_t b = 0; b < index_.size(); ++b) {
        const BlockIndex& i = index_[b];
        if (i.min_start > last || i.max_end < first) continue;
        wanted[b] = true;
        if (b > 0) wanted[b - 1] = true;
    }
    std::vector<decode::KeptEvent> events, block;
    for (size_t b = 0; b < index_.size(); ++b) {
        if (!wanted[b] || !read_block(b, block)) continue;
        // Only events that begin after the window are dropped; those that end before it stay, as
        // the rows' earlier state.
        for (decode::KeptEvent& k : block)
            if (k.event.start <= last) events.push_back(std::move(k));
    }
    // Has to come after the last push_back, since growth of the vector moves the strings the views
    // point into.
    point_at_own(events);
    return events;
}

std::optional<decode::KeptMatch> EventStore::find_match(const decode::MatchExpression& expression,
                                                        uint64_t from) const {
    std::optional<decode::KeptMatch> found;
    uint64_t base = 0;  // the ordinal of the block's first event in the run
    decode::MatchCallback first([&](const decode::Match& m) {
        if (!found)
            found = decode::KeptMatch{m.start, m.end, static_cast<size_t>(base + m.first_event),
                                      static_cast<size_t>(base + m.last_event)};
    });
    decode::Matcher matcher(expression, first);
    matcher.set_first_sample(from);
    // Compares with < where next_start_after has <=, because an event that begins exactly at
    // `from` counts here.
    const size_t b0 =
        static_cast<size_t>(std::partition_point(prefix_max_start_.begin(), prefix_max_start_.end(),
                                                 [from](uint64_t most) { return most < from; }) -
                            prefix_max_start_.begin());
    const size_t begin = b0 > 0 ? b0 - 1 : 0;
    // The matcher numbers events from the first one it is fed. Beginning at block 2 makes base
    // 8192, so its event 5 is event 8197 of the run.
    base = uint64_t{begin} * BLOCK_EVENTS;
    std::vector<decode::KeptEvent> block;
    for (size_t b = begin; b < index_.size() && !found; ++b) {
        // A block cannot be skipped here as in the other searches: the ordinals after the gap
        // would be wrong. An empty result therefore means either no match or a failed read.
        if (!read_block(b, block)) return std::nullopt;
        for (const decode::KeptEvent& k : block) {
            matcher.event(k.event);
            if (found) break;
        }
    }
    return found;
}

}  // namespace shell
