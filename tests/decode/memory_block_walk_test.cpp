// The memory decoders that follow their lines a block of 64 samples at a
// time (93C46, SDA2506, CXK101X) over dense traffic and noise: the same
// events and the same log, numbered and held in a buffer, for chunks that
// end inside, at and just past a block, and for uneven chunks.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/settings.h"
#include "memory_events.h"

namespace {

using decode_test::event_lines;
using decode_test::HeldStringSink;
using decode_test::Samples;

// A capture of `count` samples: the four lines toggled at random, each level
// held one to a few samples (a clock as fast as a decoder follows) and now
// and then for longer than a block, so some blocks are quiet and some change
// only the data lines.
Samples busy_noise(uint32_t seed, size_t count) {
    Samples s;
    uint8_t v = 0;
    while (s.size() < count) {
        seed = seed * 1103515245u + 12345u;
        const unsigned r = seed >> 16;
        v ^= static_cast<uint8_t>(1u << (r % 4));
        if (r % 7 == 0) v ^= static_cast<uint8_t>(1u << ((r >> 3) % 4));
        const size_t run = r % 53 == 0 ? 70 + (r >> 6) % 200 : 1 + (r >> 4) % 3;
        s.insert(s.end(), run, v);
    }
    s.resize(count);
    return s;
}

// The log of `protocol` over `samples` fed in chunks of the sizes in `steps`
// (in turn, over and over), numbered by sample, into a buffer of 512 bytes.
std::string numbered_log(uint16_t protocol, const Samples& samples,
                         const std::vector<size_t>& steps) {
    HeldStringSink held(512);
    decode::NumberedSink numbered(held);
    std::unique_ptr<decode::Decoder> d = decode::make_decoder(protocol, numbered);
    size_t at = 0;
    for (size_t i = 0; at < samples.size(); ++i) {
        const size_t n = std::min(steps[i % steps.size()], samples.size() - at);
        d->feed(samples.data() + at, n);
        at += n;
    }
    d->finish();
    return held.text();
}

class BlockWalk : public ::testing::TestWithParam<uint16_t> {};

TEST_P(BlockWalk, GivesTheSameForAnyChunking) {
    const std::vector<std::vector<size_t>> chunkings = {{1},  {63},  {64},
                                                        {65}, {129}, {3, 61, 64, 1, 200, 4096}};
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const Samples s = busy_noise(seed, 20000);
        const std::vector<std::string> whole = event_lines(GetParam(), s);
        const std::string log = numbered_log(GetParam(), s, {s.size()});
        EXPECT_GT(whole.size(), 10u);
        for (const std::vector<size_t>& steps : chunkings) {
            SCOPED_TRACE("chunks from " + std::to_string(steps.front()));
            if (steps.size() == 1) {
                EXPECT_EQ(event_lines(GetParam(), s, steps.front()), whole);
            }
            EXPECT_EQ(numbered_log(GetParam(), s, steps), log);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Memories, BlockWalk,
                         ::testing::Values(core::PROTOCOL_93C46, core::PROTOCOL_SDA2506,
                                           core::PROTOCOL_CXK101X));

}  // namespace
