// The windows record --until keeps around matches, on samples of their own:
// each window exactly --pre before the match, the match, --post after it,
// whatever the chunks; windows that overlap one, also when the second match
// is reported after the first window's end; the first match only without
// --every-match; the ring's limit named in what a window lacks.
#include "tools/match_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tools {
namespace {

struct Written {
    uint64_t first = 0;
    std::vector<uint8_t> samples;
    uint64_t clipped = 0, short_by = 0;
    bool closed = false;
};

class KeptWindows final : public WindowOutput {
  public:
    std::vector<Written> windows;
    size_t fail_after = SIZE_MAX;  // samples written before a write fails
    size_t total = 0;

    bool open(uint64_t number, uint64_t first, std::string&) override {
        EXPECT_EQ(number, windows.size() + 1);
        windows.push_back({first, {}, 0, 0, false});
        return true;
    }
    bool write(const uint8_t* samples, size_t count, std::string& error) override {
        EXPECT_FALSE(windows.back().closed);
        if (total + count > fail_after) {
            error = "full";
            return false;
        }
        total += count;
        windows.back().samples.insert(windows.back().samples.end(), samples, samples + count);
        return true;
    }
    bool close(uint64_t count, uint64_t clipped, uint64_t short_by, std::string&) override {
        EXPECT_EQ(count, windows.back().samples.size());
        windows.back().clipped = clipped;
        windows.back().short_by = short_by;
        windows.back().closed = true;
        return true;
    }
};

// Sample i of the recording (distinct over a long stretch).
uint8_t sample_at(uint64_t i) {
    return static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
}

struct Match {
    uint64_t first, last;
    uint64_t reported_at;  // the samples fed when the decoder reports it
};

// Feeds `total` samples in chunks of `chunk`, reporting each match once the
// samples up to its report are fed.
std::vector<Written> run(uint64_t pre, uint64_t post, bool every, const std::vector<Match>& matches,
                         uint64_t total, size_t chunk, bool* done = nullptr) {
    KeptWindows out;
    MatchWindows windows(pre, post, every, out);
    std::vector<uint8_t> samples(chunk);
    uint64_t fed = 0;
    size_t next = 0;
    while (fed < total && !windows.done()) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(chunk, total - fed));
        for (size_t i = 0; i < n; ++i) samples[i] = sample_at(fed + i);
        uint64_t at = fed;
        EXPECT_TRUE(windows.feed(samples.data(), n, [&](const uint8_t*, size_t piece) {
            at += piece;
            while (next < matches.size() && matches[next].reported_at <= at) {
                windows.match(matches[next].first, matches[next].last);
                ++next;
            }
        }));
        fed += n;
    }
    EXPECT_TRUE(windows.finish());
    if (done != nullptr) *done = windows.done();
    return out.windows;
}

::testing::AssertionResult holds(const Written& w, uint64_t first, uint64_t end) {
    if (w.first != first || w.samples.size() != end - first)
        return ::testing::AssertionFailure()
               << "the window is " << w.first << "+" << w.samples.size() << ", not " << first << "+"
               << end - first;
    for (size_t i = 0; i < w.samples.size(); ++i)
        if (w.samples[i] != sample_at(first + i))
            return ::testing::AssertionFailure() << "sample " << first + i << " differs";
    if (!w.closed) return ::testing::AssertionFailure() << "not closed";
    return ::testing::AssertionSuccess();
}

TEST(MatchWindows, EachWindowIsPreMatchPostWhateverTheChunks) {
    struct Window {
        uint64_t first, end;
    };
    struct Case {
        const char* name;
        uint64_t pre, post;
        std::vector<Match> matches;
        std::vector<Window> windows;
    };
    const Case cases[] = {
        {"apart", 100, 50, {{1000, 1009, 1020}, {5000, 5000, 5001}}, {{900, 1060}, {4900, 5051}}},
        {"overlapping", 100, 50, {{1000, 1009, 1020}, {1150, 1160, 1170}}, {{900, 1211}}},
        // The second match is found after the first window ended, but its
        // --pre reaches into it: one file still.
        {"reported late", 100, 50, {{1000, 1009, 1020}, {1100, 1110, 1400}}, {{900, 1161}}},
        {"touching is two",
         100,
         50,
         {{1000, 1009, 1020}, {1160, 1160, 1170}},
         {{900, 1060}, {1060, 1211}}},
        {"at the start", 500, 0, {{20, 29, 40}}, {{0, 30}}},
        {"a match's last long after its first", 10, 10, {{100, 90000, 90001}}, {{90, 90011}}},
    };
    for (const Case& c : cases) {
        for (const size_t chunk : {size_t{1000}, size_t{7}, size_t{60000}, size_t{200000}}) {
            SCOPED_TRACE(std::string(c.name) + ", chunks of " + std::to_string(chunk));
            const std::vector<Written> got = run(c.pre, c.post, true, c.matches, 100000, chunk);
            ASSERT_EQ(got.size(), c.windows.size());
            for (size_t i = 0; i < c.windows.size(); ++i)
                EXPECT_TRUE(holds(got[i], c.windows[i].first, c.windows[i].end)) << i;
        }
    }
}

TEST(MatchWindows, WithoutEveryMatchTheFirstWindowEndsIt) {
    bool done = false;
    const std::vector<Written> got =
        run(100, 50, false, {{1000, 1009, 1020}, {5000, 5000, 5001}}, 100000, 1000, &done);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(holds(got[0], 900, 1060));
    EXPECT_TRUE(done);
}

TEST(MatchWindows, WhatTheRecordingOrTheRingLackedIsCounted) {
    // The recording ends 40 samples into --post.
    std::vector<Written> got = run(100, 50, true, {{1000, 1009, 1020}}, 1050, 1000);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(holds(got[0], 900, 1050));
    EXPECT_EQ(got[0].short_by, 10u);
    // A match reported after its first sample left the ring: the window has
    // what the ring held, and says how much of --pre it lacks.
    const uint64_t late = MatchWindows::ring_bytes(100) + 5000;
    got = run(100, 0, true, {{1000, 1000, late}}, late + 10, 4096);
    ASSERT_EQ(got.size(), 1u);
    const uint64_t oldest = got[0].first;
    EXPECT_GT(oldest, 1000u);
    EXPECT_EQ(got[0].clipped, oldest - 900);
    EXPECT_TRUE(got[0].samples.empty());
}

TEST(MatchWindows, AFailedWriteEndsTheKeeping) {
    KeptWindows out;
    out.fail_after = 200;
    MatchWindows windows(100, 50, true, out);
    std::vector<uint8_t> samples(10000, 1);
    windows.feed(samples.data(), samples.size(), [&](const uint8_t*, size_t) {
        windows.match(1000, 1009);
        windows.match(5000, 5000);
    });
    EXPECT_TRUE(windows.failed());
    EXPECT_EQ(windows.error(), "full");
    EXPECT_FALSE(windows.finish());
    // The first whole; nothing more after the second's failed write.
    ASSERT_EQ(out.windows.size(), 2u);
    EXPECT_TRUE(out.windows[0].closed);
    EXPECT_FALSE(out.windows[1].closed);
}

}  // namespace
}  // namespace tools
