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
        std::vector<uint64_t> kept;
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
        EXPECT_EQ(kept, want);
        EXPECT_EQ(shell::line_sample(kept, kept.size()), decode::LogSink::NO_SAMPLE);
    }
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
