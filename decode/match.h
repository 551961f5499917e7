#pragma once
// What to look for in decoded traffic, one small grammar for every protocol:
// the expression of `kvtool search --match`, of `kvtool record --until` and
// of the analyser's search box. An expression is alternatives joined by ","
// (either holds), each of terms joined by spaces (all hold):
//
//   a kind       nak ack start (a repeated START too) repeated_start stop read
//                write (an I2C address byte of that direction too) erase break
//                error (a parity or framing error, a word the select cut, a
//                warning, a failed CRC) cut (an event cut short) command reset
//                presence select transfer status, and every other name of
//                event.h (frame, word, byte, bit, rom_code, crc, ...)
//   addr=50      an address, or a range addr=50-57 (hex): an event's own (an
//                I2C address byte's, a memory cell's, a 1-Wire ROM code's), or
//                for an event that has none the one its transaction named (the
//                address byte since the START, a flash command's, Match ROM's)
//   rx tx mosi miso master slave   a direction
//   data=A5      a value (hex): a byte, frame or word (one with a parity or
//                framing error too), a memory's read or write of one value
//   "ERR"        a sequence of bytes in consecutive bus values of one
//   hex:DE AD    direction (C escapes \r \n \t \0 \xHH \\ \"; hex: takes the
//                words of hex digit pairs after it)
//
// Consecutive: the bus's values (I2C and flash data bytes, UART frames, SPI
// words, 1-Wire bytes) of one direction, whatever comes between them but for
// what ends a run: a START, repeated START, STOP or 1-Wire reset, an event of
// the address row (an I2C address byte, a flash command, a SPI select or its
// transfer's end, a 1-Wire ROM command or code), and for its own direction a
// warning-row event (a UART break, parity or framing error) or a value cut
// short. An acknowledge between two I2C bytes, a 1-Wire byte's bits, a
// memory's read or write beside the bytes, and any time between UART frames
// do not. Beside a sequence only a direction and addr= may stand, and they
// hold for each of its events. Runs do not overlap: after a match the next
// begins with the byte after it.
//
// Values and addresses are checked against the protocol's table (its
// MatchLimits): addr=400 on I2C, whose addresses are 7 bits, is an error, as
// is a kind its events never are (nak on UART, error on I2C), a direction it
// never tells or a sequence on a memory with no bus bytes: a search that
// cannot find anything is told so rather than quietly finding nothing.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decode/decoder_table.h"
#include "decode/event.h"

namespace decode {

// One alternative, as parse_match makes it.
struct MatchTerms {
    // The kinds it takes, a bit each (bit EVENT_KIND_COUNT: a crc event whose
    // CRC failed); all ones when no kind is asked for.
    uint64_t kinds = ~uint64_t{0};
    // The directions it takes, a bit each; all ones when none is asked for.
    uint32_t directions = ~uint32_t{0};
    bool has_address = false;
    uint64_t address_low = 0, address_high = 0;
    bool has_value = false;
    uint64_t value = 0;
    bool cut = false;            // only events cut short
    std::vector<uint8_t> bytes;  // a sequence; empty: a single event
};

struct MatchExpression {
    std::vector<MatchTerms> alternatives;
    // The text given, for the messages that name it.
    std::string text;
};

// Parses `text` for `protocol`'s events: true with `out` set, or false with
// `error`, one line naming the word and what was expected there.
bool parse_match(std::string_view text, const DecoderTable& protocol, MatchExpression& out,
                 std::string& error);

// A match: the first sample of its first event and the last of its last, and
// its events (one for a single event's alternative, the run of a sequence),
// with their bytes and texts, valid during the call. `first_event` and
// `last_event` count the events the matcher was handed, from 0.
struct Match {
    uint64_t start = 0;
    uint64_t end = 0;
    std::span<const Event> events;
    uint64_t first_event = 0;
    uint64_t last_event = 0;
};

// Where a Matcher's matches go.
class MatchSink {
  public:
    virtual ~MatchSink() = default;
    virtual void match(const Match& m) = 0;
};

// A MatchSink calling a function.
class MatchCallback final : public MatchSink {
  public:
    explicit MatchCallback(std::function<void(const Match&)> found) : found_(std::move(found)) {}
    void match(const Match& m) override { found_(m); }

  private:
    std::function<void(const Match&)> found_;
};

// Takes a decoder's events in the order it gives them and hands each match
// on as it completes: a single event's when it comes, a sequence's at its
// last byte. It keeps a sequence's length of events for each direction and
// nothing else, so it runs over a capture of any length, and as it sees only
// events, any chunking of the samples gives the same matches. An event that
// more than one single event's alternative takes is one match.
class Matcher final : public EventSink {
  public:
    Matcher(const MatchExpression& expression, MatchSink& out);

    void event(const Event& e) override;
    // The kinds that can match or change what it holds.
    uint64_t wanted_kinds() const override { return interest_; }
    // The runs begun are dropped: a sequence never spans two captures.
    void finish() override;

    // Events that start before `sample` are matched by nothing and begin no
    // run; they only tell the transaction (the address an I2C byte's belongs
    // to). For a search from a place in a capture.
    void set_first_sample(uint64_t sample) { first_sample_ = sample; }

    uint64_t matches() const { return matches_; }

  private:
    struct Run {
        // The last events of the run, a ring of the sequence's length.
        std::vector<KeptEvent> ring;
        std::vector<uint64_t> ordinals;
        size_t next = 0;     // where the next event goes in the ring
        size_t matched = 0;  // bytes of the sequence the run's end matches
    };
    struct Sequence {
        const MatchTerms* terms = nullptr;
        std::vector<size_t> fallback;  // KMP: what is matched after a mismatch at each length
        std::vector<Run> runs;         // one for each direction
    };

    void take(const Event& e, uint64_t ordinal);
    void step(Sequence& s, const Event& e, uint64_t ordinal);
    void report(Sequence& s, Run& run);
    void break_runs(Direction d);

    const MatchExpression expression_;  // its own: the terms below point into it
    MatchSink& out_;
    std::vector<const MatchTerms*> singles_;
    std::vector<Sequence> sequences_;
    std::vector<Event> found_;  // the events of a sequence's match, in order
    // The kinds that can match or change what is held, a bit each: a dense
    // bus's acknowledges and bits cost the search one test.
    uint64_t interest_ = 0;
    bool has_context_ = false;
    uint64_t context_address_ = 0;  // the address the transaction named
    uint64_t ordinal_ = 0;
    uint64_t matches_ = 0;
    uint64_t first_sample_ = 0;
};

// The first match among `events` (a decoder's, kept in the order it gave
// them) that starts at or after sample `from`, counting only events that
// start there or later: for the viewer's search, which finds the next from
// where it stands. `first` and `last` are the indices in `events` of the
// match's first and last event.
struct KeptMatch {
    uint64_t start = 0;
    uint64_t end = 0;
    size_t first = 0;
    size_t last = 0;
};
std::optional<KeptMatch> find_match(std::span<const KeptEvent> events,
                                    const MatchExpression& expression, uint64_t from);

}  // namespace decode
