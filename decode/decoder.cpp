/*
 * Turns chunks of samples into on_change calls numbered across the whole capture, carrying the
 * last masked sample and the running index between feeds.
 */
#include "decode/decoder.h"

#include "core/sample_scan.h"

namespace decode {

void Decoder::feed(const uint8_t* samples, size_t count) {
    if (count == 0) return;
    if (!started_) {
        started_ = true;
        out_.begin();
        begin();
        previous_ = samples[0] & SAMPLE_MASK;
        first_sample(previous_);
    }
    scan(samples, count, previous_, next_index_);
    previous_ = samples[count - 1] & SAMPLE_MASK;
    // Advanced only after scan has used it: after chunks of 100 and 50 samples, the next begins at
    // 150.
    next_index_ += count;
}

void Decoder::scan(const uint8_t* samples, size_t count, uint8_t previous, uint64_t first_index) {
    // In the first chunk previous is this very sample, so only first_sample gets it.
    if ((samples[0] & SAMPLE_MASK) != previous) {
        // The first sample of a chunk against the last of the one before.
        const uint8_t current = samples[0] & SAMPLE_MASK;
        on_change(previous, current, first_index);
        previous = current;
    }
    core::for_each_change(samples, 1, count, SAMPLE_MASK, [&](size_t at) {
        const uint8_t current = samples[at] & SAMPLE_MASK;
        const uint64_t index = first_index + at;
        on_change(previous, current, index);
        previous = current;
    });
}

void Decoder::finish() {
    if (!started_) {
        started_ = true;
        out_.begin();
        begin();
    }
    // on_finish may still write to the sink, as the 24C02's maps do, so the sink finishes last.
    on_finish();
    out_.finish();
}

}  // namespace decode
