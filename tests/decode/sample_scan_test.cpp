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

}  // namespace
