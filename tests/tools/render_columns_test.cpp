// The zoomed-out columns of kvtool render (--every, --width), made a run of
// samples at a time, beside the loop they replace, which looked at each
// sample: the same columns, and where a sample comes after the widest
// picture the same refusal, on random captures with a change at every offset
// of a word and of a column, from any start, in chunks of any length; and
// the same PNG, byte for byte, from the built program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/screenshot.h"
#include "platform/video.h"
#include "tool_dir.h"
#include "tools/render.h"

namespace tools_test {
namespace {

struct Columns {
    std::vector<tools::TraceColumn> columns;
    bool too_wide = false;
};

bool operator==(const tools::TraceColumn& a, const tools::TraceColumn& b) {
    return a.changed == b.changed && a.level == b.level;
}

// The loop render had before, sample by sample, as it was.
Columns reference(const Bytes& samples, const tools::ColumnSplit& split, uint64_t start,
                  uint64_t window, size_t max_columns, size_t chunk) {
    Columns out;
    tools::TraceColumn column;
    bool column_open = false;
    uint64_t column_end = split.end_of(0);
    uint8_t previous = 0;
    uint64_t seen = 0;
    const auto zoomed_out_columns = [&](const uint8_t* s, size_t n) {
        for (size_t i = 0; i < n; ++i, ++seen) {
            if (seen < start) {
                if (seen + 1 == start) previous = s[i];
                continue;
            }
            const uint64_t offset = seen - start;
            if (offset == 0 && start == 0) previous = s[i];
            if (out.columns.size() == max_columns) {
                out.too_wide = true;
                return false;
            }
            column.changed |= static_cast<uint8_t>(s[i] ^ previous);
            column.level = previous = s[i];
            column_open = true;
            if (offset + 1 == column_end) {
                out.columns.push_back(column);
                column = tools::TraceColumn{};
                column_open = false;
                column_end = split.end_of(out.columns.size());
            }
            if (offset + 1 == window) return false;
        }
        return true;
    };
    for (size_t at = 0; at < samples.size(); at += chunk)
        if (!zoomed_out_columns(samples.data() + at, std::min(chunk, samples.size() - at))) break;
    if (column_open) out.columns.push_back(column);
    return out;
}

Columns scanned(const Bytes& samples, const tools::ColumnSplit& split, uint64_t start,
                uint64_t window, size_t max_columns, size_t chunk) {
    tools::ColumnScan scan(split, start, window, max_columns);
    for (size_t at = 0; at < samples.size(); at += chunk)
        if (!scan.feed(samples.data() + at, std::min(chunk, samples.size() - at))) break;
    Columns out;
    out.columns = scan.finish();
    out.too_wide = scan.too_wide();
    return out;
}

// Random levels of all eight bits, each sample changing with probability
// 1/`sparse`.
Bytes random_capture(std::mt19937& random, size_t size, unsigned sparse) {
    Bytes b(size);
    uint8_t level = static_cast<uint8_t>(random());
    for (uint8_t& s : b) {
        if (random() % sparse == 0) level ^= static_cast<uint8_t>(1u << (random() % 8));
        s = level;
    }
    return b;
}

void expect_same(const Bytes& samples, const tools::ColumnSplit& split, uint64_t start,
                 uint64_t window, size_t max_columns, size_t chunk) {
    const Columns want = reference(samples, split, start, window, max_columns, chunk);
    const Columns got = scanned(samples, split, start, window, max_columns, chunk);
    ASSERT_EQ(got.too_wide, want.too_wide);
    ASSERT_EQ(got.columns.size(), want.columns.size());
    for (size_t k = 0; k < want.columns.size(); ++k)
        ASSERT_TRUE(got.columns[k] == want.columns[k])
            << "column " << k << ": changed " << int{got.columns[k].changed} << " level "
            << int{got.columns[k].level} << ", not " << int{want.columns[k].changed} << " "
            << int{want.columns[k].level};
}

// A single change at each offset of a quiet capture: in the first sample, in
// each place of an 8-sample word, at each edge of a column and of a chunk.
TEST(ColumnScanBesideTheSampleLoop, OneChangeAtEveryOffset) {
    constexpr size_t SIZE = 200;
    for (size_t at = 0; at < SIZE; ++at) {
        Bytes b(SIZE, 0x5A);
        for (size_t i = at; i < SIZE; ++i) b[i] = 0xA5;
        for (const uint64_t every :
             {uint64_t{1}, uint64_t{3}, uint64_t{8}, uint64_t{13}, uint64_t{64}}) {
            for (const uint64_t start : {uint64_t{0}, uint64_t{1}, uint64_t{9}}) {
                SCOPED_TRACE("change at " + std::to_string(at) + ", every " +
                             std::to_string(every) + ", from " + std::to_string(start));
                tools::ColumnSplit split;
                split.every = every;
                for (const size_t chunk : {size_t{1}, size_t{7}, size_t{33}, SIZE})
                    expect_same(b, split, start, UINT64_MAX, 1000, chunk);
            }
        }
        // Fitted into a width: columns of 200/7 samples, floor or ceiling.
        tools::ColumnSplit fitted;
        fitted.window = SIZE;
        fitted.columns = 7;
        expect_same(b, fitted, 0, SIZE, 1000, 64);
    }
}

TEST(ColumnScanBesideTheSampleLoop, RandomCapturesSplitsStartsAndChunks) {
    std::mt19937 random(20270105);
    for (int round = 0; round < 3000; ++round) {
        const size_t size = random() % 3000;
        const Bytes b = random_capture(random, size, 1 + random() % 40);
        const uint64_t start = random() % 4 == 0 ? 0 : random() % (size + 10);
        const bool counted = random() % 2 == 0;
        const uint64_t window = counted ? 1 + random() % (size + 10) : UINT64_MAX;
        tools::ColumnSplit split;
        if (random() % 2 == 0 || !counted) {
            split.every = 1 + random() % 100;
        } else {
            split.window = window;
            split.columns = std::min<uint64_t>(window, 1 + random() % 300);
        }
        // Now and then a picture too narrow for what comes.
        const size_t max_columns = random() % 5 == 0 ? random() % 20 : 70000;
        const size_t chunk = 1 + random() % (size + 1);
        SCOPED_TRACE("round " + std::to_string(round));
        expect_same(b, split, start, window, max_columns, chunk);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// The built program's PNG is the one the loop's columns draw.
class RenderColumnsPng : public ToolDir {};

TEST_F(RenderColumnsPng, IsByteForByteTheOneTheSampleLoopDraws) {
    std::mt19937 random(7);
    const std::vector<std::string> labels = tools::render_labels(4, {"A", "B", "C", "D"});
    struct Case {
        size_t size;
        unsigned sparse;
        const char* options;
        tools::ColumnSplit split;
        uint64_t start, window;
    };
    const Case cases[] = {
        {100003, 5, "--width 977", {0, 100003, 977}, 0, 100003},
        {50000, 50, "--width 65000", {0, 50000, 50000}, 0, 50000},
        {200000, 3, "--every 37", {37, 0, 0}, 0, UINT64_MAX},
        {90001, 9, "--start 1234 --count 70000 --width 811", {0, 70000, 811}, 1234, 70000},
        {90001, 9, "--start 5 --width 1001", {0, 89996, 1001}, 5, 89996},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const Bytes b = random_capture(random, c.size, c.sparse);
        write_bytes("in.bin", b);
        const Ran ran = kvtool(std::string("render ") + c.options + " in.bin out.png");
        ASSERT_EQ(ran.status, 0) << ran.err;
        const Columns want = reference(b, c.split, c.start, c.window, 70000, 1 << 18);
        ASSERT_FALSE(want.too_wide);
        const tools::TraceImage img = tools::render_columns(want.columns, labels);
        std::string error;
        ASSERT_TRUE(platform::png_write_indexed(path("want.png").string(), img.width, img.height,
                                                img.pixels.data(), platform::DEFAULT_DAC, error))
            << error;
        EXPECT_TRUE(read_bytes("out.png") == read_bytes("want.png"));
    }
}

}  // namespace
}  // namespace tools_test
