// The decoders' tables: every event a decoder gives on its simulated scene
// lies on a row its table names; every option's default (its field in a
// ProtocolOptions{}), words and dialog choices are values it takes, the ends
// of its range are taken and what lies past them is not; the options are
// listed the buses' before the memories', each name once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode/decoder_table.h"
#include "decode/protocol_options.h"
#include "decode/protocol_table.h"
#include "tests/support/scene_samples.h"

namespace {

// The value of `text` as `option` takes it, or -1 for none.
int64_t taken(const decode::DecoderOption& option, const std::string& text) {
    uint64_t value = 0;
    std::string error;
    if (!decode::option_value(option, text, value, error)) {
        EXPECT_FALSE(error.empty()) << option.name << " " << text;
        return -1;
    }
    return static_cast<int64_t>(value);
}

TEST(DecoderTables, EveryOptionTakesItsDefaultWordsAndChoices) {
    decode::use_protocols();
    size_t options = 0;
    for (const decode::Protocol& p : decode::protocols()) {
        for (const decode::DecoderOption& option : p.options) {
            SCOPED_TRACE(std::string(p.short_name) + "." + option.name);
            ++options;
            ASSERT_NE(option.field.get, nullptr);
            ASSERT_NE(option.field.set, nullptr);
            const uint64_t fallback = option.field.get(decode::ProtocolOptions{});
            EXPECT_EQ(taken(option, decode::option_value_text(option, fallback)),
                      static_cast<int64_t>(fallback));
            for (const decode::OptionWord& w : option.words)
                EXPECT_EQ(taken(option, w.word), static_cast<int64_t>(w.value)) << w.word;
            for (const decode::DialogChoice& c : option.dialog.choices)
                EXPECT_EQ(taken(option, decode::option_value_text(option, c.value)),
                          static_cast<int64_t>(c.value));
            // Each value set is the one read back, the other fields as they were.
            for (const decode::DialogChoice& c : option.dialog.choices) {
                decode::ProtocolOptions o;
                option.field.set(o, c.value);
                EXPECT_EQ(option.field.get(o), c.value);
            }
            if (option.type == decode::OptionType::number) {
                EXPECT_EQ(taken(option, std::to_string(option.high)),
                          static_cast<int64_t>(option.high));
                EXPECT_EQ(taken(option, std::to_string(option.high + 1)), -1);
                if (option.low > 0) {
                    EXPECT_EQ(taken(option, std::to_string(option.low - 1)), -1);
                }
            }
            EXPECT_EQ(taken(option, "no such value"), -1);
            EXPECT_NE(option.dialog.label, nullptr);
        }
    }
    EXPECT_EQ(options, 11u);
}

TEST(DecoderTables, EveryEventIsOnARowItsTableNames) {
    decode::use_protocols();
    for (const decode::Protocol& p : decode::protocols()) {
        SCOPED_TRACE(p.short_name);
        ASSERT_NE(p.make_events, nullptr);
        // The simulated probes are named as the protocols, but the 24C02's
        // traffic is that of the I2C scene.
        const std::string scene = p.short_name == std::string("24c02") ? "i2c" : p.short_name;
        std::string error;
        const std::vector<uint8_t> samples = test_support::scene_samples(scene, 60000, error);
        ASSERT_EQ(error, "");
        decode::EventList events;
        // At the scenes' rate: the IR remote's bits are times, and it reads
        // none without one.
        decode::ProtocolOptions options;
        options.sample_rate_hz = 1000000;
        std::unique_ptr<decode::Decoder> decoder =
            decode::make_event_decoder(p.number, events, options);
        ASSERT_NE(decoder, nullptr);
        decoder->feed(samples.data(), samples.size());
        decoder->finish();
        EXPECT_FALSE(events.kept().empty());
        for (const decode::KeptEvent& k : events.kept()) {
            bool named = false;
            for (const decode::EventRow row : p.event_rows) named = named || row == k.event.row;
            EXPECT_TRUE(named) << decode::event_row_name(k.event.row) << " "
                               << decode::event_kind_name(k.event.kind);
        }
    }
}

TEST(DecoderTables, OptionsAreListedBusesFirstEachNameOnce) {
    decode::use_protocols();
    std::vector<std::string> order;
    for (const decode::Protocol* p : decode::protocols_with_options())
        order.push_back(p->short_name);
    EXPECT_EQ(order, (std::vector<std::string>{"uart", "spi", "24c02", "25flash"}));
    const std::vector<std::string_view> names = decode::protocol_option_names();
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()),
              (std::vector<std::string>{"baud", "bits", "parity", "stop", "invert", "mode",
                                        "lsb-first", "cs", "page", "size"}));
    const std::vector<std::string_view> memories = decode::protocol_option_names(true);
    EXPECT_EQ(std::vector<std::string>(memories.begin(), memories.end()),
              (std::vector<std::string>{"page", "size"}));
    EXPECT_EQ(decode::option_value_name("baud"), "N|auto");
    EXPECT_EQ(decode::option_value_name("stop"), "1|1.5|2");
    EXPECT_EQ(decode::option_value_name("invert"), "");
    EXPECT_EQ(decode::option_help("bits"), "uart: data bits, 5-9 (8); spi: bits a word, 4-32 (8)");
}

}  // namespace
