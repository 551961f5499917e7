// The writer of a long recording: the ring of buffers, a writer that falls
// behind (a stop in real time, a wait in virtual time), a sink that refuses;
// and record_stream, whose sampling goes on while the sink is still busy.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "acquire_fixture.h"

namespace acquire_test {
namespace {

using acquire::ChunkWriter;
using acquire::FormulaTable;
using acquire::RecordingEnd;

constexpr size_t BYTES = 100;  // a small buffer does for the ring's logic
constexpr size_t RING = ChunkWriter::MOST_BUFFERS;

FormulaTable plus_one() {
    FormulaTable table{};
    for (unsigned raw = 0; raw < 256; ++raw) table[raw] = static_cast<uint8_t>(raw + 1);
    return table;
}

// A sink that holds its first call until let go, and keeps what it is given.
struct HeldSink {
    std::atomic<bool> let_go{false};
    std::atomic<int> calls{0};
    std::vector<uint8_t> got;
    int refuse_call = 0;  // 1-based; 0: never
    bool operator()(const uint8_t* samples, size_t count) {
        const int call = calls.fetch_add(1) + 1;
        while (call == 1 && !let_go.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        got.insert(got.end(), samples, samples + count);
        return call != refuse_call;
    }
};

// Fills the ring's next buffer with `value` and hands on `count` from `from`.
bool fill_and_hand(ChunkWriter& writer, uint8_t value, size_t from, size_t count) {
    uint8_t* buffer = writer.next_free();
    if (buffer == nullptr) return false;
    std::memset(buffer, value, BYTES);
    writer.hand(from, count, 1000u * value);
    return true;
}

TEST(ChunkWriter, InRealTimeAFullRingIsAStopAndEveryChunkHandedOnIsWritten) {
    platform::clock_init(false);
    HeldSink sink;
    {
        ChunkWriter writer([&](const uint8_t* s, size_t n) { return sink(s, n); }, plus_one(), RING,
                           BYTES);
        // The first chunk is held in the sink; the others fill the ring.
        for (size_t i = 0; i < RING; ++i)
            ASSERT_TRUE(fill_and_hand(writer, static_cast<uint8_t>(i), i % 2, BYTES - i % 2)) << i;
        EXPECT_EQ(writer.next_free(), nullptr);
        EXPECT_EQ(writer.next_free(), nullptr);
        sink.let_go = true;
        EXPECT_EQ(writer.finish(), RING * BYTES - RING / 2);
        EXPECT_FALSE(writer.refused());
    }
    platform::clock_shutdown();
    // In order, through the table, each from its first slot.
    ASSERT_EQ(sink.got.size(), RING * BYTES - RING / 2);
    size_t at = 0;
    for (size_t i = 0; i < RING; ++i) {
        for (size_t k = 0; k < BYTES - i % 2; ++k, ++at)
            ASSERT_EQ(sink.got[at], i + 1) << "chunk " << i << " sample " << k;
    }
}

TEST(ChunkWriter, InVirtualTimeAFullRingWaitsForTheWriter) {
    platform::clock_init(true);
    HeldSink sink;
    ChunkWriter writer([&](const uint8_t* s, size_t n) { return sink(s, n); }, plus_one(), 2,
                       BYTES);
    ASSERT_TRUE(fill_and_hand(writer, 1, 0, BYTES));
    ASSERT_TRUE(fill_and_hand(writer, 2, 0, BYTES));
    const platform::machine_ns_t before = platform::machine_time_ns();
    // Let the sink go only once the sampling side is waiting (it cannot
    // return before: both buffers are still to be written).
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sink.let_go = true;
    });
    EXPECT_TRUE(fill_and_hand(writer, 3, 0, BYTES));
    release.join();
    // The wait cost the machine no time.
    EXPECT_EQ(platform::machine_time_ns(), before);
    EXPECT_EQ(writer.finish(), 3 * BYTES);
    ASSERT_EQ(sink.got.size(), 3 * BYTES);
    EXPECT_EQ(sink.got.back(), 4);
}

TEST(ChunkWriter, ASinkThatRefusesGetsNothingMore) {
    platform::clock_init(true);
    HeldSink sink;
    sink.let_go = true;
    sink.refuse_call = 2;
    ChunkWriter writer([&](const uint8_t* s, size_t n) { return sink(s, n); }, plus_one(), 4,
                       BYTES);
    for (uint8_t v = 0; v < 4; ++v) ASSERT_TRUE(fill_and_hand(writer, v, 0, BYTES));
    EXPECT_EQ(writer.finish(), 2 * BYTES);
    EXPECT_TRUE(writer.refused());
    EXPECT_EQ(writer.next_free(), nullptr);
    EXPECT_EQ(sink.calls.load(), 2);
}

class RecordStream : public AcquireTest {};

// The sink's first call holds the writer's thread until the machine's time
// has come to the fourth chunk: only a sampling thread that goes on without
// the sink gets there. One that waited for the sink (as a write between two
// chunks does) would hold the machine at the first chunk's end for good.
TEST_F(RecordStream, TheSamplingGoesOnWhileTheSinkIsBusy) {
    use_lpt("counter:1000");
    enable_channels(0x0F);
    constexpr uint64_t CHUNK = acquire::CAPTURE_SLOTS;
    const platform::machine_ns_t fourth_chunk = 3 * CHUNK * platform::PORT_READ_COST_NS;
    const std::thread::id sampling = std::this_thread::get_id();
    std::atomic<bool> on_sampling_thread{false}, gave_up{false};
    std::vector<uint8_t> got;
    const auto sink = [&](const uint8_t* samples, size_t count) {
        if (std::this_thread::get_id() == sampling) on_sampling_thread = true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (got.empty() && platform::machine_time_ns() < fourth_chunk) {
            if (std::chrono::steady_clock::now() > deadline) {
                gave_up = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        got.insert(got.end(), samples, samples + count);
        return true;
    };
    const acquire::StreamOutcome outcome = acquire::record_stream(5 * CHUNK, sink);
    EXPECT_FALSE(gave_up);
    EXPECT_FALSE(on_sampling_thread);
    EXPECT_EQ(outcome.end, RecordingEnd::complete);
    EXPECT_EQ(outcome.samples, 5 * CHUNK);
    // Every sample one read apart, the chunks' ends too: each value of the
    // 1 kHz counter held for 500 reads of 1 us.
    ASSERT_EQ(got.size(), 5 * CHUNK);
    size_t run = 0;
    for (size_t i = 1; i < got.size(); ++i) {
        if (got[i] == got[i - 1]) continue;
        ASSERT_EQ(got[i], (got[i - 1] + 1) & 0x0F) << i;
        if (run != 0) {
            ASSERT_EQ(i - run, 500u) << i;
        }
        run = i;
    }
}

// A sink learns, during its call, when the recording's sample 0 was taken
// and when the chunk in its hands ended: each chunk's last sample, one read
// a sample apart, the same on every run in virtual time.
TEST_F(RecordStream, ASinkKnowsWhenItsChunkWasTaken) {
    use_lpt("counter:1000");
    enable_channels(0x0F);
    constexpr uint64_t CHUNK = acquire::CAPTURE_SLOTS;
    std::vector<acquire::ChunkTimes> seen;
    uint64_t samples = 0;
    std::vector<uint64_t> taken;
    const acquire::StreamOutcome outcome =
        acquire::record_stream(3 * CHUNK, [&](const uint8_t*, size_t count) {
            seen.push_back(acquire::chunk_times());
            taken.push_back(samples += count);
            return true;
        });
    ASSERT_EQ(outcome.end, RecordingEnd::complete);
    ASSERT_EQ(seen.size(), 3u);
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].first_ns, outcome.first_ns) << i;
        EXPECT_EQ(seen[i].end_ns - seen[i].first_ns, (taken[i] - 1) * platform::PORT_READ_COST_NS)
            << i;
    }
    EXPECT_EQ(seen.back().end_ns, outcome.last_ns);
    // Outside a sink's call there are none.
    EXPECT_EQ(acquire::chunk_times().end_ns, 0u);
}

// The fast loops run with interrupts off; a tick that comes in during a chunk
// runs at that chunk's end, as it does at the end of the analyser's one
// chunk, not at the end of the whole recording. The slow loop takes its
// ticks as they come.
struct TickCase {
    uint16_t sample_delay;
    bool held;  // till the chunk's end
};

class RecordStreamTicks : public RecordStream, public ::testing::WithParamInterface<TickCase> {};

TEST_P(RecordStreamTicks, ATickRunsAtTheEndOfItsChunkOrAtOnce) {
    const TickCase& c = GetParam();
    use_lpt("const:F");
    enable_channels(0x0F);
    acquire::acquire_state.sample_delay = c.sample_delay;
    constexpr uint64_t CHUNK = acquire::CAPTURE_SLOTS;
    constexpr uint64_t CHUNKS = 5;
    const acquire::StreamOutcome outcome =
        acquire::record_stream(CHUNKS * CHUNK, [](const uint8_t*, size_t) { return true; });
    ASSERT_EQ(outcome.end, RecordingEnd::complete);
    ASSERT_EQ(outcome.samples, CHUNKS * CHUNK);
    // Sample i's read ends i sample periods after sample 0's; chunk j ends
    // with sample (j + 1) * CHUNK - 1.
    const uint64_t passes = c.sample_delay == 0 ? 0
                            : c.held            ? c.sample_delay
                                                : c.sample_delay - acquire::ABORT_TEST_DELAY;
    const platform::machine_ns_t period =
        platform::PORT_READ_COST_NS + passes * platform::DELAY_ITERATION_COST_NS;
    const auto chunk_end = [&](uint64_t j) {
        return outcome.first_ns + ((j + 1) * CHUNK - 1) * period;
    };
    ASSERT_GE(tick_log.runs.load(), 4);
    for (int k = 1; k <= tick_log.runs.load(); ++k) {
        const platform::machine_ns_t due = platform::tick_time_ns(k);
        if (due >= chunk_end(CHUNKS - 1)) break;
        const platform::machine_ns_t ran = tick_log.run_ns[k - 1];
        if (c.held) {
            uint64_t j = 0;
            while (chunk_end(j) < due) ++j;
            EXPECT_EQ(ran, chunk_end(j)) << "tick " << k;
        } else {
            EXPECT_GE(ran, due) << "tick " << k;
            EXPECT_LT(ran, due + period) << "tick " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(TimeDiv, RecordStreamTicks,
                         ::testing::Values(TickCase{0, true},       // time/div 0
                                           TickCase{190, true},     // time/div 19
                                           TickCase{300, false}));  // time/div 30: polled

}  // namespace
}  // namespace acquire_test
