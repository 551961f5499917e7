// kvtool decode --to csv and --to jsonl as a user's programs read them:
// Python's csv module, sqlite3's .import into a table of the header's
// columns, jq; the events beside the log of the same capture (the same bytes
// in the same order), the times where the capture has a rate, the format by
// OUT's extension; and a protocol whose decoder gives no events refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "decode/decoder.h"
#include "decode/protocol_table.h"
#include "tool_dir.h"
#include "tools/commands.h"

namespace {

namespace fs = std::filesystem;
using tools_test::Ran;

const std::string CAPTURES = std::string(LA_SOURCE_DIR) + "/tests/captures/";

const char* const COLUMNS =
    "start_sample,end_sample,start_time_s,end_time_s,row,kind,direction,address,value,cut,text";

class DecodeEvents : public tools_test::ToolDir {
  protected:
    // The end-to-end tests need the protocol's decoder to give events.
    static bool has_events(const char* protocol) {
        const decode::Protocol* p = decode::protocol_by_short_name(protocol);
        return p != nullptr && p->make_events != nullptr;
    }

    void copy_capture(const std::string& name) const { fs::copy_file(CAPTURES + name, path(name)); }

    // The lines of standard output of a command that must succeed.
    std::vector<std::string> lines_of(const std::string& command) const {
        const Ran r = sh(command);
        EXPECT_EQ(r.status, 0) << command << "\n" << r.err;
        std::vector<std::string> lines;
        for (size_t from = 0, to; (to = r.out.find('\n', from)) != std::string::npos; from = to + 1)
            lines.push_back(r.out.substr(from, to - from));
        return lines;
    }
};

// Every match of `pattern` in `text`, each of its first group's two-digit
// hex values in turn.
std::vector<std::string> hex_values(const std::string& text, const std::string& pattern) {
    std::vector<std::string> values;
    const std::regex re(pattern), hex("[0-9A-F]{2}");
    for (auto m = std::sregex_iterator(text.begin(), text.end(), re); m != std::sregex_iterator();
         ++m) {
        const std::string group = (*m)[1];
        for (auto h = std::sregex_iterator(group.begin(), group.end(), hex);
             h != std::sregex_iterator(); ++h)
            values.push_back(h->str());
    }
    return values;
}

// Reads a CSV of events as a user's script would: the header's columns,
// eleven fields in every row, the starts in time order, each end at or after
// its start, the times the samples' at `rate` (none without one); prints
// each row's kind, address and value.
constexpr const char* CHECK_CSV = R"(import csv, sys
rate = int(sys.argv[2])
with open(sys.argv[1], newline="") as f:
    rows = list(csv.reader(f))
assert ",".join(rows[0]) == sys.argv[3], rows[0]
last = 0
for r in rows[1:]:
    assert len(r) == 11, r
    start, end = int(r[0]), int(r[1])
    assert last <= start <= end, r
    last = start
    if rate:
        assert abs(float(r[2]) * rate - start) < 1 and abs(float(r[3]) * rate - end) < 1, r
    else:
        assert r[2] == "" and r[3] == "", r
    assert r[9] in ("0", "1"), r
    print(r[5] + " " + r[7] + " " + r[8])
)";

// The bytes an I2C log shows ("[A0H]"), and the same from the events: an
// address with its read/write bit, a data byte's value.
std::vector<std::string> i2c_bytes_of_events(const std::vector<std::string>& kind_address_value) {
    std::vector<std::string> bytes;
    for (const std::string& line : kind_address_value) {
        const std::string kind = line.substr(0, line.find(' '));
        const std::string rest = line.substr(line.find(' ') + 1);
        const std::string address = rest.substr(0, rest.find(' '));
        const std::string value = rest.substr(rest.find(' ') + 1);
        if (kind == "address_read" || kind == "address_write") {
            const unsigned byte =
                (std::stoul(address, nullptr, 16) << 1) | (kind == "address_read");
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", byte);
            bytes.push_back(hex);
        } else if (kind == "data") {
            bytes.push_back(value);
        }
    }
    return bytes;
}

TEST_F(DecodeEvents, CsvOfI2cIsReadByPythonAndBySqliteAsTheLogsBytes) {
    if (!has_events("i2c")) GTEST_SKIP() << "the i2c decoder gives no events yet";
    copy_capture("24c02_fx2_powerup.sr");
    write_text("check.py", CHECK_CSV);
    const Ran log = kvtool("decode -p i2c 24c02_fx2_powerup.sr");
    ASSERT_EQ(log.status, 0) << log.err;
    const Ran csv = kvtool("decode -p i2c --to csv -o out.csv 24c02_fx2_powerup.sr");
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.out, "");
    // The .sr's rate, 8 MHz: its times.
    const std::vector<std::string> rows =
        lines_of(std::string("python3 check.py out.csv 8000000 ") + COLUMNS);
    ASSERT_FALSE(rows.empty());
    const std::vector<std::string> log_bytes = hex_values(log.out, R"(\[([0-9A-F]{2})H\])");
    ASSERT_FALSE(log_bytes.empty());
    EXPECT_EQ(i2c_bytes_of_events(rows), log_bytes);

    // sqlite3 makes a table of the header's columns, a row an event.
    const std::vector<std::string> columns = lines_of(
        "sqlite3 :memory: '.import --csv out.csv t' "
        "'select name from pragma_table_info(\"t\")'");
    std::string joined;
    for (const std::string& c : columns) joined += (joined.empty() ? "" : ",") + c;
    EXPECT_EQ(joined, COLUMNS);
    EXPECT_EQ(lines_of("sqlite3 :memory: '.import --csv out.csv t' 'select count(*) from t'"),
              std::vector<std::string>{std::to_string(rows.size())});
    std::vector<std::string> data;
    for (const std::string& r : rows)
        if (r.rfind("data ", 0) == 0) data.push_back(r.substr(r.rfind(' ') + 1));
    EXPECT_EQ(lines_of("sqlite3 :memory: '.import --csv out.csv t' "
                       "'select value from t where kind = \"data\" order by rowid'"),
              data);
}

TEST_F(DecodeEvents, JsonLinesOfI2cAreReadByJqAsTheCsv) {
    if (!has_events("i2c")) GTEST_SKIP() << "the i2c decoder gives no events yet";
    copy_capture("24c02_fx2_powerup.bin");
    write_text("check.py", CHECK_CSV);
    // A raw capture has no rate: no times, unless --rate gives one.
    ASSERT_EQ(kvtool("decode -p i2c -o out.csv 24c02_fx2_powerup.bin").status, 0);
    const std::vector<std::string> rows =
        lines_of(std::string("python3 check.py out.csv 0 ") + COLUMNS);
    ASSERT_FALSE(rows.empty());
    const Ran json = kvtool("decode -p i2c --to jsonl 24c02_fx2_powerup.bin");
    ASSERT_EQ(json.status, 0) << json.err;
    write_text("out.jsonl", json.out);
    EXPECT_EQ(lines_of("jq -r '\"\\(.kind) \\(.address // \"\") \\(.value // \"\")\"' out.jsonl"),
              rows);
    EXPECT_EQ(lines_of("jq -r 'select(.start_time_s != null or .end_time_s != null)' out.jsonl"),
              std::vector<std::string>{});
    // The same keys on every line, in the header's order.
    EXPECT_EQ(lines_of("jq -r 'keys_unsorted | join(\",\")' out.jsonl | sort -u"),
              std::vector<std::string>{COLUMNS});
    // OUT's extension chooses the format, in any case; --to beside it the same.
    ASSERT_EQ(kvtool("decode -p i2c -o OUT.JSONL 24c02_fx2_powerup.bin").status, 0);
    EXPECT_EQ(read_text(path("OUT.JSONL")), json.out);
    ASSERT_EQ(kvtool("decode -p i2c --to csv -o out.txt 24c02_fx2_powerup.bin").status, 0);
    EXPECT_EQ(read_text(path("out.txt")), read_text(path("out.csv")));
    // --to log writes the log whatever OUT's name.
    ASSERT_EQ(kvtool("decode -p i2c --to log -o log.csv 24c02_fx2_powerup.bin").status, 0);
    EXPECT_EQ(read_text(path("log.csv")), kvtool("decode -p i2c 24c02_fx2_powerup.bin").out);

    const Ran timed = kvtool("decode -p i2c --rate 1M --to jsonl 24c02_fx2_powerup.bin");
    ASSERT_EQ(timed.status, 0) << timed.err;
    write_text("timed.jsonl", timed.out);
    EXPECT_EQ(lines_of("jq -r 'select(.start_time_s * 1000000 - .start_sample | fabs > 0.5)' "
                       "timed.jsonl"),
              std::vector<std::string>{});
}

TEST_F(DecodeEvents, CsvOfUartHasTheLogsFrames) {
    if (!has_events("uart")) GTEST_SKIP() << "the uart decoder gives no events yet";
    copy_capture("uart_counter_19200_8n1.sr");
    write_text("check.py", CHECK_CSV);
    const Ran log = kvtool("decode -p uart --baud 19200 uart_counter_19200_8n1.sr");
    ASSERT_EQ(log.status, 0) << log.err;
    ASSERT_EQ(kvtool("decode -p uart --baud 19200 -o out.csv uart_counter_19200_8n1.sr").status, 0);
    const std::vector<std::string> rows =
        lines_of(std::string("python3 check.py out.csv 500000 ") + COLUMNS);
    std::vector<std::string> frames;
    for (const std::string& r : rows)
        if (r.rfind("frame ", 0) == 0 || r.rfind("parity_error ", 0) == 0 ||
            r.rfind("framing_error ", 0) == 0)
            frames.push_back(r.substr(r.rfind(' ') + 1));
    const std::vector<std::string> log_frames =
        hex_values(log.out, R"((?:^|\n)tx((?: [0-9A-F]{2})+))");
    ASSERT_FALSE(log_frames.empty());
    EXPECT_EQ(frames, log_frames);
}

// What a decoder that gives no events hands on: nothing.
class NoEvents final : public decode::EventSink {
  public:
    void event(const decode::Event&) override {}
};
NoEvents no_events;

// A decoder that writes its log itself and gives no events.
class LogOnlyDecoder final : public decode::Decoder {
  public:
    explicit LogOnlyDecoder(decode::LogSink& log) : Decoder(no_events), log_(log) {}

  protected:
    void begin() override { log_.write(";TEST decoder\n"); }
    void on_finish() override { log_.flush(); }

  private:
    decode::LogSink& log_;
};

std::unique_ptr<decode::Decoder> make_log_only(decode::LogSink& log,
                                               const decode::ProtocolOptions&) {
    return std::make_unique<LogOnlyDecoder>(log);
}

const decode::Protocol LOG_ONLY_TABLE[] = {
    {.number = 1, .menu_name = "TEST", .short_name = "test", .make = make_log_only, .lines = {"A"}},
};

// The table in use for as long as it lives, the built-in one after.
struct ProtocolsInUse {
    explicit ProtocolsInUse(std::span<const decode::Protocol> table) {
        decode::use_protocols(table);
    }
    ~ProtocolsInUse() { decode::use_protocols(); }
    ProtocolsInUse(const ProtocolsInUse&) = delete;
    ProtocolsInUse& operator=(const ProtocolsInUse&) = delete;
};

// kvtool's decode in this process, with a table whose protocol has no events.
TEST_F(DecodeEvents, AProtocolWithoutEventsIsRefusedNamingIt) {
    write_bytes("cap.bin", tools_test::Bytes(64, 0));
    const ProtocolsInUse log_only(LOG_ONLY_TABLE);
    const std::string cap = path("cap.bin").string(), out = path("out.csv").string();
    for (const std::vector<std::string>& line :
         {std::vector<std::string>{"--to", "csv"}, {"--to", "jsonl", "-o", out}, {"-o", out}}) {
        std::vector<std::string> arguments = {"kvtool", "decode", "-p", "test"};
        arguments.insert(arguments.end(), line.begin(), line.end());
        arguments.push_back(cap);
        std::vector<char*> argv;
        for (std::string& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = tools::kvtool_main(static_cast<int>(arguments.size()), argv.data());
        const std::string stdout_text = testing::internal::GetCapturedStdout();
        const std::string stderr_text = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 1);
        EXPECT_EQ(stderr_text.substr(0, stderr_text.find(" needs them")),
                  std::string("kvtool: the test decoder gives no events yet: --to ") +
                      (line[1] == "jsonl" ? "jsonl" : "csv"));
        EXPECT_EQ(stdout_text, "");
        EXPECT_FALSE(fs::exists(out));
    }
    // Its log it writes.
    std::vector<std::string> arguments = {
        "kvtool", "decode", "-p", "test", "-o", path("out.log").string(), cap};
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    EXPECT_EQ(tools::kvtool_main(static_cast<int>(argv.size()), argv.data()), 0);
    EXPECT_EQ(read_text(path("out.log")), ";TEST decoder\n");
}

}  // namespace
