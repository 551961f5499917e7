// The index a long log is paged by: every line read back as a plain split of
// the file gives it, from any line (on a mark, just before and after one, the
// last), cut where asked; a log of 10^6 lines in a few tens of kilobytes.
#include "shell/log_index.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using shell::LogIndex;

void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Line feeds + 1 lines, as the viewer counts them.
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> lines(1);
    for (const char c : text) {
        if (c == '\n') {
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    return lines;
}

// Lines of differing lengths, some empty, so that an offset off by one shows.
std::string log_of(size_t lines, bool final_feed) {
    std::string text;
    for (size_t i = 0; i < lines; ++i) {
        if (i % 7 != 3) text += std::to_string(i * 31) + std::string(i % 13, 'x');
        if (i + 1 < lines || final_feed) text += '\n';
    }
    return text;
}

TEST(LogIndex, ReadsEveryLineAsTheFileSplitGivesIt) {
    const test_support::ScopedTempDir dir;
    const std::string path = (dir / "decode.log").string();
    constexpr uint64_t M = LogIndex::LINES_PER_MARK;
    for (const bool final_feed : {false, true}) {
        for (const size_t n :
             {size_t{1}, size_t{9}, size_t{M}, size_t{M + 1}, size_t{5 * M + 17}}) {
            SCOPED_TRACE(std::to_string(n) + (final_feed ? " lines and a final feed" : " lines"));
            const std::string text = log_of(n, final_feed);
            write(path, text);
            const std::vector<std::string> want = split(text);
            LogIndex index;
            ASSERT_TRUE(index.open(path.c_str()));
            EXPECT_EQ(index.line_count(), want.size());
            EXPECT_EQ(index.file_size(), text.size());
            for (const uint64_t first :
                 {uint64_t{0}, M - 1, M, M + 1, 3 * M + 5, uint64_t{want.size() - 9},
                  uint64_t{want.size() - 1}, uint64_t{want.size()}}) {
                if (first > want.size()) continue;
                const std::vector<std::string> got = index.lines(first, 9, 1000);
                const size_t expected = std::min<size_t>(9, want.size() - first);
                ASSERT_EQ(got.size(), expected) << "from " << first;
                for (size_t i = 0; i < got.size(); ++i)
                    EXPECT_EQ(got[i], want[first + i]) << "line " << first + i;
            }
        }
    }
}

TEST(LogIndex, CutsLongLinesAndRefusesWhatIsNoFile) {
    const test_support::ScopedTempDir dir;
    const std::string path = (dir / "long.log").string();
    write(path, std::string(200000, 'a') + "\nb\n" + std::string(70000, 'c'));
    LogIndex index;
    ASSERT_TRUE(index.open(path.c_str()));
    const std::vector<std::string> got = index.lines(0, 9, 100);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], std::string(100, 'a'));
    EXPECT_EQ(got[1], "b");
    EXPECT_EQ(got[2], std::string(100, 'c'));
    EXPECT_FALSE(index.open((dir / "none.log").string().c_str()));
    EXPECT_FALSE(index.is_open());
    EXPECT_FALSE(index.open(dir.str().c_str()));
    EXPECT_TRUE(index.lines(0, 9, 100).empty());
}

// What the viewer holds of a 10^6-line log (some 27 MB): the marks alone.
TEST(LogIndex, AMillionLinesTakeAFewTensOfKilobytes) {
    const test_support::ScopedTempDir dir;
    const std::string path = (dir / "million.log").string();
    {
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < 1000000; ++i) out << 1000000 + i * 53 << " 01010101 0 [55H]\n";
    }
    LogIndex index;
    ASSERT_TRUE(index.open(path.c_str()));
    EXPECT_EQ(index.line_count(), 1000001u);
    EXPECT_LE(index.memory_bytes(), 32u << 10);
    const std::vector<std::string> last = index.lines(999991, 9, 100);
    ASSERT_EQ(last.size(), 9u);
    EXPECT_EQ(last[8], "53999947 01010101 0 [55H]");
}

}  // namespace
