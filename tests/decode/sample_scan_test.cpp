// The change masks the decoders and kvtool's info skip runs with: the SIMD
// path and the plain one against a sample-by-sample look, on runs long and
// short, with changes in the first and the last sample of a block and in
// bits the mask leaves out.
#include "core/sample_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

std::vector<size_t> changes_by_hand(const std::vector<uint8_t>& s, size_t from, uint8_t mask) {
    std::vector<size_t> at;
    for (size_t i = from; i < s.size(); ++i)
        if (((s[i] ^ s[i - 1]) & mask) != 0) at.push_back(i);
    return at;
}

TEST(SampleScan, FindsEveryChangeAndNothingElse) {
    std::mt19937 gen(3);
    for (const unsigned run : {1u, 3u, 31u, 64u, 500u, 5000u}) {
        for (const uint8_t mask : {uint8_t{0x0F}, uint8_t{0xFF}, uint8_t{0x01}}) {
            SCOPED_TRACE("runs of about " + std::to_string(run) + ", mask " + std::to_string(mask));
            std::vector<uint8_t> s(1 + 64 * 70 + 37);
            uint8_t v = 0;
            for (size_t i = 0; i < s.size(); ++i) {
                if (gen() % run == 0 || i % 64 == 0 || i % 64 == 63)
                    v = static_cast<uint8_t>(gen());
                s[i] = v;
            }
            const std::vector<size_t> want = changes_by_hand(s, 1, mask);
            std::vector<size_t> got;
            core::for_each_change(s.data(), 1, s.size(), mask, [&](size_t i) { got.push_back(i); });
            EXPECT_EQ(got, want);
            // Both paths give the same masks.
            const size_t blocks = (s.size() - 1) / core::CHANGE_BLOCK;
            std::vector<uint64_t> fast(blocks), plain(blocks);
            core::change_masks(s.data() + 1, blocks, mask, fast.data());
            core::change_masks_plain(s.data() + 1, blocks, mask, plain.data());
            EXPECT_EQ(fast, plain);
            // From any start, and a range shorter than a block.
            for (const size_t from : {size_t{2}, size_t{63}, size_t{64}, s.size() - 5}) {
                got.clear();
                core::for_each_change(s.data(), from, s.size(), mask,
                                      [&](size_t i) { got.push_back(i); });
                EXPECT_EQ(got, changes_by_hand(s, from, mask)) << "from " << from;
            }
        }
    }
}

// The blocks with a change and their planes, made in one pass: against a
// look at every sample, on quiet stretches and busy ones, with the only
// change of a block in its first sample (against the sample before the call
// for the first block) or its last, in channels the mask leaves out, and
// the SIMD path against the plain one.
TEST(SampleScan, ChangedBlocksAndTheirPlanesInOnePass) {
    std::mt19937 gen(9);
    constexpr size_t BLOCKS = 40;
    struct Case {
        uint8_t mask, channels;
    };
    const Case cases[] = {{0x03, 0x03}, {0x0F, 0x0F}, {0xFF, 0xFF},
                          {0xFF, 0x21}, {0x01, 0x01}, {0xFF, 0x00}};
    for (const unsigned run : {1u, 20u, 200u, 3000u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE("runs of about " + std::to_string(run) + ", mask " +
                         std::to_string(c.mask) + ", channels " + std::to_string(c.channels));
            std::vector<uint8_t> s(64 * BLOCKS);
            uint8_t v = 0x5A;
            for (size_t i = 0; i < s.size(); ++i) {
                const size_t k = i % 64;
                if (gen() % run == 0 || ((k == 0 || k == 63) && gen() % 8 == 0))
                    v ^= static_cast<uint8_t>(1u << (gen() % 8));
                s[i] = v;
            }
            for (const uint8_t before :
                 {s[0], static_cast<uint8_t>(s[0] ^ 0x01), static_cast<uint8_t>(s[0] ^ 0x80)}) {
                const size_t per_block = static_cast<size_t>(__builtin_popcount(c.channels));
                std::vector<uint32_t> want_blocks;
                std::vector<uint64_t> want_planes;
                unsigned want_differ = 0;
                for (size_t b = 0; b < BLOCKS; ++b) {
                    unsigned d = 0;
                    for (size_t k = 0; k < 64; ++k) {
                        const size_t i = 64 * b + k;
                        d |= (s[i] ^ (i == 0 ? before : s[i - 1])) & c.mask;
                    }
                    want_differ |= d;
                    if (d == 0) continue;
                    want_blocks.push_back(static_cast<uint32_t>(b));
                    for (unsigned ch = 0; ch < 8; ++ch) {
                        if ((c.channels >> ch & 1) == 0) continue;
                        uint64_t plane = 0;
                        for (size_t k = 0; k < 64; ++k)
                            plane |= uint64_t{s[64 * b + k] >> ch & 1u} << k;
                        want_planes.push_back(plane);
                    }
                }
                using Scan = size_t (*)(const uint8_t*, uint8_t, size_t, uint8_t, uint8_t,
                                        uint32_t*, uint64_t*, uint8_t&);
                for (const Scan scan :
                     {Scan{core::changed_blocks}, Scan{core::changed_blocks_plain}}) {
                    std::vector<uint32_t> blocks(BLOCKS);
                    std::vector<uint64_t> planes(BLOCKS * per_block);
                    uint8_t differ = 0xEE;
                    const size_t n = scan(s.data(), before, BLOCKS, c.mask, c.channels,
                                          blocks.data(), planes.data(), differ);
                    blocks.resize(n);
                    planes.resize(n * per_block);
                    EXPECT_EQ(blocks, want_blocks);
                    EXPECT_EQ(planes, want_planes);
                    EXPECT_EQ(differ, want_differ);
                }
            }
        }
    }
    // No blocks: nothing changed.
    uint8_t differ = 0xEE;
    uint32_t blocks[1];
    uint64_t planes[1];
    EXPECT_EQ(core::changed_blocks(nullptr, 0, 0, 0xFF, 0x01, blocks, planes, differ), 0u);
    EXPECT_EQ(differ, 0);
}

// The bit planes of any channels against the samples' bits, whole blocks
// and a part block; the bit operations against their plain forms.
TEST(SampleScan, PlanesAndBitOperations) {
    std::mt19937 gen(5);
    std::vector<uint8_t> s(1 + 64 * 9 + 21);
    for (uint8_t& v : s) v = static_cast<uint8_t>(gen());
    const size_t blocks = (s.size() - 1) / core::CHANGE_BLOCK;
    for (const uint8_t channels :
         {uint8_t{0x01}, uint8_t{0x03}, uint8_t{0x0F}, uint8_t{0xA4}, uint8_t{0xFF}}) {
        SCOPED_TRACE("channels " + std::to_string(channels));
        const size_t per_block = static_cast<size_t>(__builtin_popcount(channels));
        std::vector<uint64_t> planes(blocks * per_block);
        for (size_t b = 0; b < blocks; ++b)
            core::bit_planes_part(s.data() + 1 + b * 64, 64, channels,
                                  planes.data() + b * per_block);
        std::vector<uint64_t> part(per_block);
        const size_t tail = s.size() - 1 - blocks * 64;
        core::bit_planes_part(s.data() + 1 + blocks * 64, tail, channels, part.data());
        planes.insert(planes.end(), part.begin(), part.end());
        for (size_t i = 1; i < s.size(); ++i) {
            const size_t b = (i - 1) / 64, k = (i - 1) % 64;
            size_t p = 0;
            for (unsigned c = 0; c < 8; ++c) {
                if ((channels >> c & 1) == 0) continue;
                ASSERT_EQ(planes[b * per_block + p] >> k & 1, uint64_t{s[i] >> c & 1u})
                    << "sample " << i << ", channel " << c;
                ++p;
            }
        }
        // A part block's bits past its samples are clear.
        for (const uint64_t w : part) EXPECT_EQ(w >> tail, 0u);
    }
    for (int i = 0; i < 1000; ++i) {
        const uint64_t value = uint64_t{gen()} << 32 | gen(), mask = uint64_t{gen()} << 32 | gen();
        EXPECT_EQ(core::extract_bits(value, mask), core::extract_bits_plain(value, mask));
        const unsigned n = core::count_bits(mask);
        EXPECT_EQ(n, static_cast<unsigned>(__builtin_popcountll(mask)));
        if (n == 0) continue;
        const unsigned nth = gen() % n;
        const unsigned at = core::nth_bit(mask, nth);
        EXPECT_EQ(mask >> at & 1, 1u);
        EXPECT_EQ(core::count_bits(mask & ((uint64_t{1} << at) - 1)), nth);
    }
}

}  // namespace
