#include "acquire/chunk_writer.h"

#include <algorithm>
#include <chrono>

#include "platform/clock.h"
#include "platform/host.h"

namespace acquire {

namespace {

// How long the writer sleeps when there is nothing to write. The sampling
// thread never wakes it (that would be a system call between two samples);
// a chunk at the fastest rate takes over a millisecond to fill.
constexpr auto IDLE_POLL = std::chrono::microseconds(200);
// How long the sampling thread sleeps, where it may, waiting for a buffer.
constexpr auto FULL_POLL = std::chrono::microseconds(50);

thread_local ChunkTimes times_in_hand{};

}  // namespace

ChunkTimes chunk_times() {
    return times_in_hand;
}

ChunkWriter::ChunkWriter(const ChunkSink& sink, const FormulaTable& table, size_t buffers,
                         size_t buffer_bytes, bool source_waits)
    : sink_(sink),
      table_(table),
      buffers_(std::clamp<size_t>(buffers, 1, MOST_BUFFERS)),
      bytes_(buffer_bytes),
      source_waits_(source_waits),
      // Filled, not only reserved: a page first touched during the sampling
      // would cost a fault between two samples.
      storage_(buffers_ * bytes_, 0xFF) {
    fill_.next = fill_.first = storage_.data();
    thread_ = std::thread([this] { run(); });
    // The thread sets its own scheduling as it starts. Until then it is an
    // ordinary one, which the sampling thread, real-time once it begins,
    // could keep from its CPU for the whole recording.
    while (!started_.load(std::memory_order_acquire)) std::this_thread::sleep_for(FULL_POLL);
}

ChunkWriter::~ChunkWriter() {
    finish();
}

uint8_t* ChunkWriter::wait_for_free() {
    for (;;) {
        fill_.written_seen = written_.load(std::memory_order_acquire);
        if (fill_.handed - fill_.written_seen < buffers_) return fill_.next;
        if (refused() || !(platform::clock_is_virtual() || source_waits_)) return nullptr;
        std::this_thread::sleep_for(FULL_POLL);
    }
}

void ChunkWriter::run() {
    platform::host_critical_helper();
    started_.store(true, std::memory_order_release);
    uint64_t written = 0;
    for (;;) {
        // Finishing is read first: once it is seen, every chunk is handed.
        const bool finishing = finishing_.load(std::memory_order_acquire);
        if (written == handed_.load(std::memory_order_acquire)) {
            if (finishing) return;
            std::this_thread::sleep_for(IDLE_POLL);
            continue;
        }
        const Chunk chunk = chunks_[written % buffers_];
        uint8_t* samples = buffer_of(written) + chunk.from;
        if (!refused()) {
            for (size_t i = 0; i < chunk.count; ++i) samples[i] = table_[samples[i]];
            delivered_ += chunk.count;
            times_in_hand = {first_ns_, chunk.end_ns};
            if (!sink_(samples, chunk.count)) refused_.store(true, std::memory_order_release);
            times_in_hand = {};
        }
        written_.store(++written, std::memory_order_release);
    }
}

uint64_t ChunkWriter::finish() {
    if (thread_.joinable()) {
        finishing_.store(true, std::memory_order_release);
        thread_.join();
    }
    return delivered_;
}

}  // namespace acquire
