// kvtool search as a script runs it: a line a match with its samples (and
// times where the capture has a rate), the matches' events as CSV and JSON
// Lines, --count and --first, grep's exit codes (0 matched, 1 none, 2 an
// error, one line naming it), the man page's CI step, and `kvtool help
// match` within 80 columns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/decode/bus_builders.h"
#include "tool_dir.h"

namespace {

using tools_test::Ran;

// "ERR" written to 50; "OK" read from 51 and the master's NAK after it; a
// select of 57 nothing acknowledges.
tools_test::Bytes i2c_capture() {
    decode_test::I2cBus bus;
    bus.start().byte(0xA0, true).byte('E', true).byte('R', true).byte('R', true).stop();
    bus.start().byte(0xA3, true).byte('O', true).byte('K', false).stop();
    bus.start().byte(0xAE, false).stop();
    return bus.samples;
}

// The same without the NAKs.
tools_test::Bytes quiet_capture() {
    decode_test::I2cBus bus;
    bus.start().byte(0xA0, true).byte('E', true).stop();
    return bus.samples;
}

class Search : public tools_test::ToolDir {
  protected:
    void SetUp() override {
        write_bytes("bus.raw", i2c_capture());
        write_bytes("quiet.raw", quiet_capture());
    }
};

struct Case {
    const char* arguments;
    int status;
    const char* out;  // nullptr: not looked at
};

TEST_F(Search, OutputsAndExitCodes) {
    const std::vector<Case> cases = {
        {"--match nak bus.raw", 0, "526-529 nak master\n614-617 nak slave\n"},
        {"-p i2c --match 'addr=57 nak' bus.raw", 0, "614-617 nak slave\n"},
        {"--match 'addr=50 nak' bus.raw", 1, ""},
        {"--match nak quiet.raw", 1, ""},
        {"--match '\"ERR\"' bus.raw", 0, "86-293 data master 45 52 52\n"},
        {"--match 'hex:4F 4B, addr=57' bus.raw", 0,
         // The bit of the SCL rise before the STOP is the transaction's too.
         "390-525 data slave 4F 4B\n550-613 address_write master addr 57 AE\n614-617 nak slave\n"
         "622-623 bit master 0\n624-624 stop master\n"},
        {"--match nak --count bus.raw", 0, "2\n"},
        {"--match nak --count quiet.raw", 1, "0\n"},
        {"--match nak --first bus.raw", 0, "526-529 nak master\n"},
        {"--match nak --first --count bus.raw", 0, "1\n"},
        // A time where the capture has a rate: 1 us a sample.
        {"--match nak --first --rate 1M bus.raw", 0, "526-529 0.000526s nak master\n"},
        {"--match nak --first --to csv --rate 1M bus.raw", 0,
         "start_sample,end_sample,start_time_s,end_time_s,row,kind,direction,address,value,cut,"
         "text\n526,529,0.000526,0.000529,bits,nak,master,,,0,\n"},
        {"--match '\"OK\"' --to jsonl bus.raw", 0,
         "{\"start_sample\":390,\"end_sample\":453,\"start_time_s\":null,\"end_time_s\":null,"
         "\"row\":\"data\",\"kind\":\"data\",\"direction\":\"slave\",\"address\":null,\"value\":"
         "\"4F\",\"cut\":false,\"text\":\"\"}\n"
         "{\"start_sample\":462,\"end_sample\":525,\"start_time_s\":null,\"end_time_s\":null,"
         "\"row\":\"data\",\"kind\":\"data\",\"direction\":\"slave\",\"address\":null,\"value\":"
         "\"4B\",\"cut\":false,\"text\":\"\"}\n"},
        {"--match nak - < bus.raw", 0, "526-529 nak master\n614-617 nak slave\n"},
        // Errors: 2, as grep's.
        {"--match 'addr=400' bus.raw", 2, ""},
        {"--match '' bus.raw", 2, ""},
        {"--match 'nak,' bus.raw", 2, ""},
        {"-p uart --match 'addr=50' bus.raw", 2, ""},
        {"bus.raw", 2, ""},
        {"--match nak", 2, ""},
        {"--match nak --to xml bus.raw", 2, ""},
        {"-p can --match nak bus.raw", 2, ""},
        {"--match nak missing.raw", 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Ran r = kvtool(std::string("search ") + c.arguments);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.out != nullptr) {
            EXPECT_EQ(r.out, c.out);
        }
        if (c.status != 2) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_FALSE(r.err.empty());
        }
    }
}

// A match of many values (a flash's long read) is a line of its first 32
// and how many more there were.
TEST_F(Search, ALongReadIsOneShortLine) {
    const Ran r = kvtool("search -p 25flash --match read " + std::string(LA_SOURCE_DIR) +
                         "/tests/captures/flash_read_0x03_mx25l.sr");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string first = r.out.substr(0, r.out.find('\n'));
    EXPECT_EQ(first.rfind("3967-34127 0.00015868s read addr 1A000 FF FF", 0), 0u) << first;
    EXPECT_LT(first.size(), 200u) << first;
    EXPECT_NE(first.find(" more"), std::string::npos) << first;
}

// A bad expression is one line naming the word and what was expected.
TEST_F(Search, BadExpressionsAreOneLine) {
    const struct {
        const char* match;
        const char* err;
    } cases[] = {
        {"addr=400", "kvtool: --match: \"addr=400\": i2c's addresses are 7 bits (0-7F)\n"},
        {"nack addr=50",
         "kvtool: --match: \"nack\" is no term: expected a kind (nak, error, break, start, stop, "
         "read, write, erase, ...), addr=HEX, data=HEX, a direction (master or slave), \"TEXT\" "
         "or hex:BYTES\n"},
        {"rx", "kvtool: --match: \"rx\": i2c's events tell master or slave\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.match);
        const Ran r = kvtool(std::string("search --match '") + c.match + "' bus.raw");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

// The man page's step of a CI job: it fails on a capture that holds a NAK
// and on one that cannot be searched, and passes on one without.
TEST_F(Search, TheCiStepFailsOnANak) {
    const std::string step = std::string(KVTOOL_PROGRAM) + " search -p i2c --match nak --first ";
    EXPECT_NE(sh(step + "bus.raw; test $? -eq 1").status, 0);
    EXPECT_NE(sh(step + "missing.raw; test $? -eq 1").status, 0);
    EXPECT_EQ(sh(step + "quiet.raw; test $? -eq 1").status, 0);
}

TEST_F(Search, HelpOfTheExpressions) {
    const Ran r = kvtool("help match");
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("addr=50-57"), std::string::npos);
    EXPECT_NE(r.out.find("hex:DE AD"), std::string::npos);
    for (size_t from = 0, to; (to = r.out.find('\n', from)) != std::string::npos; from = to + 1)
        EXPECT_LE(to - from, 80u) << r.out.substr(from, to - from);
    // kvtool's list of commands has search, and its help names the words' help.
    const Ran list = kvtool("--help");
    EXPECT_NE(list.out.find("  search "), std::string::npos);
    EXPECT_NE(list.out.find("kvtool help match"), std::string::npos);
}

}  // namespace
