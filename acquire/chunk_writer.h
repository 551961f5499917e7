#pragma once
// The writing side of a recording of any length (record_stream). The thread
// that samples must never wait for the disk: a write, or the pass that turns
// register bytes into channel bits, would leave a hole in time between one
// chunk's last sample and the next one's first, and nothing in the file would
// mark it. So the sampling thread fills one buffer of a ring after the other
// with raw register bytes and hands each on with two numbers and one store;
// the writer's own thread turns the bytes into samples through the formula's
// table and gives them to the sink, in order.
//
// The ring is allocated and touched before the sampling starts. When the
// sampling thread needs a buffer and every one is still waiting to be
// written, the writer has fallen behind: in real time the recording ends
// there (next_free gives null) rather than drop samples; in virtual time the
// sampling thread waits, since the machine's time does not move meanwhile,
// and so it does for a device that samples at its own clock, whose samples
// wait in the device's own ring meanwhile.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace acquire {

// The sample formula as a table of every raw register byte.
using FormulaTable = std::array<uint8_t, 256>;

// Receives the samples of a recording in order, masked, aligned and inverted
// like the sample buffer's; false stops the recording.
using ChunkSink = std::function<bool(const uint8_t* samples, size_t count)>;

// Machine time of the recording's sample 0 and of the end of the chunk a
// sink is being given: a sink that writes whole files while the recording
// goes on (kvtool record --every-match) learns a port's rate from them, the
// same on every run in virtual time, where a clock read on the writer's own
// thread would see the sampling somewhere ahead.
struct ChunkTimes {
    uint64_t first_ns = 0;
    uint64_t end_ns = 0;
};
// The times of the chunk in the sink's hands; valid on the writer's thread
// during the sink's call only (zero elsewhere).
ChunkTimes chunk_times();

class ChunkWriter {
    static constexpr size_t CACHE_LINE = 64;

  public:
    // The most buffers a ring has: at the simulated probe's full rate about
    // 25 ms of samples the disk may lag behind.
    static constexpr size_t MOST_BUFFERS = 16;

    // `buffers` (1 .. MOST_BUFFERS) of `buffer_bytes` each; starts the thread.
    // `source_waits`: the samples come from a device with its own clock,
    // so the sampling thread may wait for a buffer in real time too.
    ChunkWriter(const ChunkSink& sink, const FormulaTable& table, size_t buffers,
                size_t buffer_bytes, bool source_waits = false);
    ~ChunkWriter();
    ChunkWriter(const ChunkWriter&) = delete;
    ChunkWriter& operator=(const ChunkWriter&) = delete;

    // The buffer to fill next (the same one until it is handed on); null
    // when the writer has fallen behind (real time) or the sink refused.
    // Inline, and from the sampling thread's own cache line but for the
    // refusal flag: it runs between two samples.
    uint8_t* next_free() {
        if (refused()) [[unlikely]]
            return nullptr;
        // What the writer last said it had written is asked again only when
        // the ring looks full by it: the answer is a miss on a line the
        // writer keeps writing, which in most chunks need not be paid.
        if (fill_.handed - fill_.written_seen < buffers_) [[likely]]
            return fill_.next;
        return wait_for_free();
    }
    // The machine time of the recording's sample 0, before the first hand.
    void started_at(uint64_t first_ns) { first_ns_ = first_ns; }
    // Hands the buffer from next_free on: `count` samples from slot `from`,
    // taken by machine time `end_ns`.
    void hand(size_t from, size_t count, uint64_t end_ns) {
        chunks_[fill_.index] = Chunk{from, count, end_ns};
        handed_.store(++fill_.handed, std::memory_order_release);
        if (++fill_.index == buffers_) {
            fill_.index = 0;
            fill_.next = fill_.first;
        } else {
            fill_.next += bytes_;
        }
    }
    // True once the sink refused a chunk; later chunks are dropped unwritten.
    bool refused() const { return refused_.load(std::memory_order_acquire); }
    // Waits until every chunk handed on is written, then ends the thread.
    // Returns the samples the sink was given.
    uint64_t finish();

  private:
    struct Chunk {
        size_t from = 0;
        size_t count = 0;
        uint64_t end_ns = 0;
    };
    // What only the sampling thread reads and writes, on a line of its own.
    struct FillSide {
        uint64_t handed = 0;        // chunks handed on
        uint64_t written_seen = 0;  // its last look at written_
        size_t index = 0;           // the ring's buffer to fill next
        uint8_t* next = nullptr;    // and where it is
        uint8_t* first = nullptr;   // the ring's first buffer
    };
    void run();
    uint8_t* wait_for_free();
    uint8_t* buffer_of(uint64_t chunk) { return storage_.data() + (chunk % buffers_) * bytes_; }

    ChunkSink sink_;
    FormulaTable table_{};
    size_t buffers_ = 0;
    size_t bytes_ = 0;
    bool source_waits_ = false;
    uint64_t first_ns_ = 0;  // written before the first chunk is handed
    std::vector<uint8_t> storage_;
    std::array<Chunk, MOST_BUFFERS> chunks_{};
    alignas(CACHE_LINE) FillSide fill_{};
    // Chunks handed on (written by the sampling thread only) and chunks
    // written (by the writer only); their difference is the ring's fill.
    // Each on a cache line of its own: the other thread's stores to one must
    // not cost the sampling thread a miss on the other.
    alignas(CACHE_LINE) std::atomic<uint64_t> handed_{0};
    alignas(CACHE_LINE) std::atomic<uint64_t> written_{0};
    alignas(CACHE_LINE) std::atomic<bool> refused_{false};
    std::atomic<bool> finishing_{false};
    std::atomic<bool> started_{false};
    uint64_t delivered_ = 0;  // the writer's; read after the join
    std::thread thread_;
};

}  // namespace acquire
