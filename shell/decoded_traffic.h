#pragma once
// What the last decode of the buffer found, as events: kept beside the log so
// that the program can show the traffic where it happened (the traces'
// annotation rows), take the user from a log line to its samples, and search
// it. A change of the buffer's samples makes it stale until the next decode.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "decode/event.h"
#include "decode/match.h"

namespace shell {

// The events of a long capture's whole decode, in constant memory: a dense
// capture of any length has more of them than memory should hold. They go,
// in the order the decoder gave them, as fixed-size records to an unnamed
// temporary file, their bytes and texts to a second one; the last block
// stays in memory, and each block's first and last starts and last end are
// kept to find the blocks a question needs, which alone are read back.
class EventStore final : public decode::EventSink {
  public:
    // Events a block: read back whole (some 230 kB of records).
    static constexpr size_t BLOCK_EVENTS = 4096;

    EventStore() = default;
    ~EventStore() override;

    void event(const decode::Event& e) override;
    // The index the questions below walk; the events go on being taken.
    void finish() override;

    // False when a file could not be made or written: the events are not
    // all there, and none should be shown (a search would miss the rest).
    bool ok() const { return !failed_; }
    uint64_t size() const { return count_; }
    size_t blocks() const { return index_.size(); }

    // The events of block `block`, in order, with their bytes and texts;
    // false where the file cannot be read.
    bool read_block(size_t block, std::vector<decode::KeptEvent>& out) const;

    // The first sample of the event that begins first after `from`, and of
    // the one that begins last before it.
    std::optional<uint64_t> next_start_after(uint64_t from) const;
    std::optional<uint64_t> last_start_before(uint64_t from) const;

    // The events of every block that holds one covering a sample from
    // `first` to `last`, and of the block before each (what took the rows
    // before the window), in order.
    std::vector<decode::KeptEvent> events_near(uint64_t first, uint64_t last) const;

    // As decode::find_match: the first match that starts at or after `from`,
    // the matcher fed from the block before the first event there (which
    // tells it the transaction that event belongs to); first and last count
    // the events of the whole run.
    std::optional<decode::KeptMatch> find_match(const decode::MatchExpression& expression,
                                                uint64_t from) const;

  private:
    struct Record {
        uint64_t start, end, value;
        uint64_t extra_at;  // where its bytes and then its text are, in the second file
        uint32_t address, bytes_size, text_size;
        uint8_t kind, row, direction, cut, value_bits, address_bits;
    };
    struct BlockIndex {
        uint64_t min_start = UINT64_MAX, max_start = 0, max_end = 0;
    };

    void write_block();
    static decode::KeptEvent kept_of(const Record& r, const uint8_t* extra);

    std::vector<Record> recent_;  // the events of the last block, not yet in the file
    std::string recent_extra_;    // their bytes and texts, from extra_written_ on
    int records_ = -1, extra_ = -1;
    uint64_t written_ = 0, extra_written_ = 0;  // in the files: events, bytes
    uint64_t count_ = 0;
    bool failed_ = false;
    std::vector<BlockIndex> index_;
    // The most start up to each block: where a block's starts lie against the
    // runs before it (the enclosing events come late and begin early).
    std::vector<uint64_t> prefix_max_start_;
};

struct DecodedTraffic {
    // The events in the order the decoder gave them (of their starts, but
    // for the enclosing ones: decode/event.h); nullptr before the first
    // decode and for a protocol whose decoder gives none.
    std::unique_ptr<decode::EventList> events;
    // A long capture's events, in place of `events`.
    std::unique_ptr<EventStore> store;
    uint16_t protocol = 0;  // the protocol number that found them
    uint64_t samples = 0;   // how many samples the decode walked
    // The buffer changed after the decode (a recording, a load, an edit):
    // the events no longer say what the samples hold.
    bool stale = false;
};
extern DecodedTraffic decoded_traffic;

// The events of the last decode, or nullptr when there are none to show
// (no decode yet, none from this protocol, or the buffer changed since).
const decode::EventList* current_events();
// The same for a long capture's events.
const EventStore* current_store();

// Drops the events (start-up, a test's reset).
void decoded_traffic_reset();

}  // namespace shell
