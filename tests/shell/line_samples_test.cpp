// The sample of each log line the analyser keeps beside decode.log: for every
// protocol, the log its decode writes through the events (the analyser's way)
// carries, line for line, the numbers `kvtool decode --samples` writes; and
// what the search box makes of a typed text.
#include "shell/line_samples.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "decode/decoder.h"
#include "decode/event.h"
#include "decode/protocol_table.h"
#include "shell/search_box.h"
#include "tests/support/scene_samples.h"

namespace {

// The numbers NumberedSink writes in front of the lines, NO_SAMPLE where it
// writes none.
std::vector<uint64_t> numbers_of(const std::string& numbered) {
    std::vector<uint64_t> numbers;
    std::istringstream in(numbered);
    for (std::string line; std::getline(in, line);) {
        // "1234 START"; a memory map's "08: FF FF" has no number.
        const size_t digits = line.find_first_not_of("0123456789");
        const bool has = digits != 0 && digits != std::string::npos && line[digits] == ' ';
        numbers.push_back(has ? std::stoull(line) : decode::LogSink::NO_SAMPLE);
    }
    return numbers;
}

TEST(LineSamples, EachLineCarriesTheNumberKvtoolGivesIt) {
    struct Case {
        const char* protocol;
        const char* scene;
    };
    for (const Case c :
         {Case{"i2c", "i2c"}, Case{"24c02", "i2c"}, Case{"93c46", "93c46"},
          Case{"sda2506", "sda2506"}, Case{"cxk101x", "cxk101x"}, Case{"uart", "uart"},
          Case{"spi", "spi"}, Case{"1wire", "1wire"}, Case{"25flash", "25flash"}}) {
        SCOPED_TRACE(c.protocol);
        const decode::Protocol* row = decode::protocol_by_short_name(c.protocol);
        ASSERT_NE(row, nullptr);
        std::string error;
        const std::vector<uint8_t> samples = test_support::scene_samples(c.scene, 60000, error);
        ASSERT_EQ(error, "");

        // As the analyser decodes: the events kept, the log written from them.
        decode::StringSink text;
        shell::LineSamples kept;
        shell::LineSampleSink lines(text, kept);
        decode::EventList events;
        const decode::ProtocolOptions options;
        ASSERT_NE(row->make_log, nullptr);
        std::unique_ptr<decode::EventSink> log = row->make_log(lines, options);
        decode::EventTee both(*log, events);
        std::unique_ptr<decode::Decoder> decoder = row->make_events(both, options);
        decoder->feed(samples.data(), samples.size());
        decoder->finish();

        // As kvtool decode --samples does.
        decode::StringSink numbered_text;
        decode::NumberedSink numbered(numbered_text);
        ASSERT_TRUE(
            decode::decode_samples(row->number, samples.data(), samples.size(), numbered, options));
        const std::vector<uint64_t> want = numbers_of(numbered_text.text());

        ASSERT_GT(events.kept().size(), 3u);
        // The log's last line ends with its line feed: one number a line.
        EXPECT_EQ(text.text().back(), '\n');
        std::vector<uint64_t> got;
        for (size_t i = 0; i < kept.size(); ++i) got.push_back(kept.at(i));
        EXPECT_EQ(got, want);
        EXPECT_EQ(kept.at(kept.size()), decode::LogSink::NO_SAMPLE);
    }
}

// A long capture's log has tens of millions of lines: the samples of all
// but the last lines go to a file, and each reads back as it was kept.
TEST(LineSamples, ManyLinesAreKeptInAFileAndReadBack) {
    shell::LineSamples kept;
    constexpr size_t LINES = 3 * shell::LineSamples::LINES_IN_MEMORY + 17;
    for (size_t i = 0; i < LINES; ++i)
        kept.push(i % 5 == 0 ? decode::LogSink::NO_SAMPLE : i * 7 + 3);
    ASSERT_EQ(kept.size(), LINES);
    for (const size_t i : {size_t{0}, size_t{1}, shell::LineSamples::LINES_IN_MEMORY - 1,
                           shell::LineSamples::LINES_IN_MEMORY,
                           2 * shell::LineSamples::LINES_IN_MEMORY + 3, LINES - 1})
        EXPECT_EQ(kept.at(i), i % 5 == 0 ? decode::LogSink::NO_SAMPLE : i * 7 + 3) << i;
    EXPECT_EQ(kept.at(LINES), decode::LogSink::NO_SAMPLE);
    shell::LineSamples moved = std::move(kept);
    EXPECT_EQ(moved.at(LINES - 1), (LINES - 1) * 7 + 3);
    moved.clear();
    EXPECT_EQ(moved.size(), 0u);
    EXPECT_EQ(moved.at(0), decode::LogSink::NO_SAMPLE);
}

TEST(SearchExpression, TheThreeFormsBecomeTheMatchGrammar) {
    struct Case {
        const char* typed;
        const char* expression;
    };
    for (const Case c :
         {Case{"50 A5", "hex:50 A5"}, Case{"  50   a5 ", "hex:50 a5"}, Case{"50A5", "hex:50 A5"},
          Case{"DEAD BEEF", "hex:DE AD BE EF"}, Case{"\"OK\\r\"", "\"OK\\r\""},
          Case{" \"Ab\" ", "\"Ab\""}, Case{"NAK", "nak"}, Case{"Error", "error"},
          Case{"addr=50 Write", "addr=50 write"}, Case{"RX \"Ab\"", "rx \"Ab\""},
          Case{"B4 0", "b4 0"}, Case{"", ""}, Case{"   ", ""}}) {
        EXPECT_EQ(shell::search_expression(c.typed), c.expression) << c.typed;
    }
}

}  // namespace
