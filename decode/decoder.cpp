#include "decode/decoder.h"

#include "core/sample_scan.h"

namespace decode {

void Decoder::feed(const uint8_t* samples, size_t count) {
    if (count == 0) return;
    size_t i = 0;
    if (!started_) {
        started_ = true;
        log_.event_at(LogSink::NO_SAMPLE);
        begin();
        previous_ = samples[0] & SAMPLE_MASK;
        log_.event_at(0);
        first_sample(previous_);
        i = 1;
    }
    uint8_t previous = previous_;
    for (;;) {
        i = core::next_change(samples, i, count, previous, SAMPLE_MASK);
        if (i >= count) break;
        const uint8_t current = samples[i] & SAMPLE_MASK;
        const uint64_t index = next_index_ + i;
        log_.event_at(index);
        on_change(previous, current, index);
        previous = current;
        ++i;
    }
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
