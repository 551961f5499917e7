#include "decode/decoder.h"

#include "core/sample_scan.h"

namespace decode {

void Decoder::feed(const uint8_t* samples, size_t count) {
    if (count == 0) return;
    if (!started_) {
        started_ = true;
        log_.event_at(LogSink::NO_SAMPLE);
        begin();
        previous_ = samples[0] & SAMPLE_MASK;
        log_.event_at(0);
        first_sample(previous_);
    }
    uint8_t previous = previous_;
    if ((samples[0] & SAMPLE_MASK) != previous) {
        // The first sample of a chunk against the last of the one before.
        const uint8_t current = samples[0] & SAMPLE_MASK;
        log_.event_at(next_index_);
        on_change(previous, current, next_index_);
        previous = current;
    }
    core::for_each_change(samples, 1, count, SAMPLE_MASK, [&](size_t at) {
        const uint8_t current = samples[at] & SAMPLE_MASK;
        const uint64_t index = next_index_ + at;
        log_.event_at(index);
        on_change(previous, current, index);
        previous = current;
    });
    previous_ = previous;
    next_index_ += count;
}

void Decoder::finish() {
    if (!started_) {
        started_ = true;
        log_.event_at(LogSink::NO_SAMPLE);
        begin();
    }
    // What the end of the capture closes ends there, unless the decoder
    // says where it began.
    log_.event_at(next_index_ == 0 ? LogSink::NO_SAMPLE : next_index_ - 1);
    on_finish();
    log_.flush();
}

}  // namespace decode
