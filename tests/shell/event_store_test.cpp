// A long capture's events kept in files: what is read back is what the
// decoder gave, and the questions the analyser asks of them (the next and
// the previous event, a search from a place) answer as over the events in
// memory.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "decode/decoder.h"
#include "decode/match.h"
#include "decode/protocol_table.h"
#include "shell/decoded_traffic.h"

namespace {

using decode::KeptEvent;

// Busy four lines: more I2C traffic, and more of its errors, than a few
// blocks of events hold.
std::vector<uint8_t> busy_samples(size_t count) {
    // The value steps every 3 samples, and the second term reshuffles the steps every 1000, so the
    // traffic does not simply repeat over the whole capture. Sample 3000 gives 1000 ^ 3 = 1003,
    // whose low four bits are 0x0B; sample 3003 gives 1001 ^ 3, so 0x0A. The mask keeps the value
    // on four lines.
    std::vector<uint8_t> samples(count);
    for (size_t k = 0; k < count; ++k)
        samples[k] = static_cast<uint8_t>(((k / 3) ^ (k / 1000)) & 0x0F);
    return samples;
}

// Both sinks of one decoding, so event n of the list and event n of the store must be the same
// event.
struct Decoded {
    decode::EventList list;
    shell::EventStore store;
};

// Returns nothing and fills `out`, because ASSERT_NE can only stand in a void function. A failed
// assertion leaves this helper alone; the callers then stop at their own check of the event count.
void decode_both(const char* protocol, const std::vector<uint8_t>& samples, Decoded& out) {
    const decode::Protocol* p = decode::protocol_by_short_name(protocol);
    ASSERT_NE(p, nullptr);
    // One decoder writes to both sinks, so any difference found later comes from the storing and
    // not from a second decoding.
    decode::EventTee both(out.list, out.store);
    auto decoder = decode::make_event_decoder(p->number, both, {});
    decoder->feed(samples.data(), samples.size());
    decoder->finish();
}

// The order of the arguments matters: `a` is the store's event and `b` the list's. The last two
// comparisons read the spans of `a` only, against the strings and bytes owned by `b`.
bool same(const KeptEvent& a, const KeptEvent& b) {
    const decode::Event &x = a.event, &y = b.event;
    return x.start == y.start && x.end == y.end && x.kind == y.kind && x.row == y.row &&
           x.direction == y.direction && x.cut == y.cut && x.value == y.value &&
           x.value_bits == y.value_bits && x.address == y.address &&
           x.address_bits == y.address_bits && a.bytes == b.bytes && a.text == b.text &&
           // The store's spans are its event's own (the list's are not).
           std::string(x.text) == b.text &&
           std::vector<uint8_t>(x.bytes.begin(), x.bytes.end()) == b.bytes;
}

TEST(EventStore, ReadsBackEveryEventAsTheDecoderGaveIt) {
    for (const char* protocol : {"i2c", "spi"}) {
        Decoded d;
        decode_both(protocol, busy_samples(400000), d);
        const std::vector<KeptEvent>& kept = d.list.kept();
        ASSERT_TRUE(d.store.ok());
        // Enough events that reading has to cross from one block to the next several times.
        ASSERT_GT(kept.size(), 3 * shell::EventStore::BLOCK_EVENTS) << protocol;
        ASSERT_EQ(d.store.size(), kept.size());
        // Runs on across the blocks, so an event lost, doubled or moved at a block's edge shifts
        // all that follow and fails the comparison.
        size_t at = 0;
        std::vector<KeptEvent> block;
        for (size_t b = 0; b < d.store.blocks(); ++b) {
            ASSERT_TRUE(d.store.read_block(b, block));
            for (const KeptEvent& k : block) {
                // A store that returns too many events must stop here, before kept[at] reads past
                // the end of the list.
                ASSERT_LT(at, kept.size());
                ASSERT_TRUE(same(k, kept[at]))
                    << protocol << " event " << at << ": " << k.event.start << "-" << k.event.end
                    << " " << k.text << " / " << kept[at].event.start << "-" << kept[at].event.end
                    << " " << kept[at].text << " " << k.bytes.size() << " "
                    << kept[at].bytes.size();
                ++at;
            }
        }
        // The other direction: blocks that end too early leave `at` short of the list.
        EXPECT_EQ(at, kept.size());
    }
}

// Both over a bus whose transfers come at their ends (SPI's enclose its
// words) and one that is in order (I2C), from places of every block.
TEST(EventStore, NextPreviousAndSearchAnswerAsTheEventsInMemory) {
    struct Case {
        const char* protocol;
        std::vector<std::string> expressions;
    };
    const std::vector<Case> cases = {{"i2c", {"nak", "addr=", "hex:", "stop"}},
                                     {"spi", {"transfer", "mosi", "hex:"}}};
    for (const Case& c : cases) {
        Decoded d;
        decode_both(c.protocol, busy_samples(400000), d);
        const std::vector<KeptEvent>& kept = d.list.kept();
        ASSERT_GT(kept.size(), 3 * shell::EventStore::BLOCK_EVENTS) << c.protocol;
        // A copy, since the bare "hex:" and "addr=" get their digits appended below.
        for (std::string text : c.expressions) {
            // "hex:" and "addr=": the last bus value and address, so found
            // near the end too.
            for (size_t i = kept.size(); (text == "hex:" || text == "addr=") && i-- > 0;) {
                // The walk goes backwards and ends by itself: once digits are appended, `text` no
                // longer equals its bare form.
                const decode::Event& e = kept[i].event;
                // Words count only at 8 bits, so that two hex digits describe the whole value.
                const bool value = e.kind == decode::EventKind::data ||
                                   (e.kind == decode::EventKind::word && e.value_bits == 8);
                char two[8];
                if (text == "hex:" && value && !e.cut) {
                    std::snprintf(two, sizeof two, "%02X", static_cast<unsigned>(e.value));
                    text += two;
                } else if (text == "addr=" && e.kind == decode::EventKind::address_write) {
                    std::snprintf(two, sizeof two, "%02x", static_cast<unsigned>(e.address));
                    text += two;
                }
            }
            decode::MatchExpression parsed;
            std::string error;
            ASSERT_TRUE(decode::parse_match(text, *decode::protocol_by_short_name(c.protocol),
                                            parsed, error))
                << text << ": " << error;
            size_t found = 0;
            for (const uint64_t from :
                 {uint64_t{0}, uint64_t{1}, kept[5000].event.start, kept[9000].event.start + 1,
                  uint64_t{250000}, kept[kept.size() - 100].event.start, uint64_t{399990},
                  uint64_t{500000}}) {
                // The expected answers come from a pass over the whole list, with no early exit,
                // because events need not be sorted by their start. Both comparisons are strict:
                // an event starting exactly at `from` is neither the next nor the previous one.
                // From 500000, past the 400000 samples, there is no next at all.
                std::optional<uint64_t> next, previous;
                for (const KeptEvent& k : kept) {
                    const uint64_t s = k.event.start;
                    if (s > from && (!next || s < *next)) next = s;
                    if (s < from && (!previous || s > *previous)) previous = s;
                }
                EXPECT_EQ(d.store.next_start_after(from), next) << c.protocol << " " << from;
                EXPECT_EQ(d.store.last_start_before(from), previous) << c.protocol << " " << from;
                // The search over the list in memory is the reference; the store has to agree on
                // the match and equally on there being none.
                const std::optional<decode::KeptMatch> want =
                    decode::find_match(std::span<const KeptEvent>(kept), parsed, from);
                const std::optional<decode::KeptMatch> got = d.store.find_match(parsed, from);
                ASSERT_EQ(got.has_value(), want.has_value()) << text << " from " << from;
                if (!want) continue;
                ++found;
                EXPECT_EQ(got->start, want->start) << text << " from " << from;
                EXPECT_EQ(got->end, want->end);
                EXPECT_EQ(got->first, want->first);
                EXPECT_EQ(got->last, want->last);
            }
            // Two stores that never find anything would agree as well, so each expression has to
            // match from at least two of the places.
            EXPECT_GT(found, 1u) << c.protocol << " " << text;
        }
    }
}

}  // namespace
