// The CSV and JSON Lines writers of events on hand-made events: every field,
// an event without a value, address or direction, the times with and without
// a rate, the quoting of a CSV text and the escaping of a JSON one, bytes and
// texts longer than a piece of the writer's buffer; the same text into a sink
// with a buffer and into one without; and the files read back as a user's
// programs read them (Python's csv module, jq).
#include "decode/event_writers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using decode::Direction;
using decode::Event;
using decode::EventKind;
using decode::EventRow;

// A sink that holds its text in a buffer of `size` bytes, as a file's does,
// and keeps what it is handed.
class HeldStringSink final : public decode::LogSink {
  public:
    // The vector gets its full size in the initializer list, before the body runs, so hold_in
    // receives the address of storage that is already in place. Nothing may resize buffer_
    // afterwards, because the base would go on writing to the old address.
    explicit HeldStringSink(size_t size) : buffer_(size) { hold_in(buffer_.data(), size); }
    std::string text;

  protected:
    // Appends, so the pieces join in the order they were handed over, wherever a drain split a
    // line. Text still waiting in buffer_ is not in `text` until it has been handed on.
    void take(std::string_view t) override { text.append(t); }

  private:
    std::vector<char> buffer_;
};

// Keeps the bytes and the text beside the event, so that the helpers below can copy and move a
// Made freely. They are joined when the event is asked for, and so each copy of a Made gives an
// event with that copy's own parts.
struct Made {
    Event event;
    std::vector<uint8_t> bytes;
    std::string text;
    // Replaces whatever bytes and text the stored event has with this object's members. Call it on
    // a Made that stays alive while the event is in use.
    Event with_parts() const {
        Event e = event;
        e.bytes = bytes;
        e.text = text;
        return e;
    }
};

// Leaves the value, the address and the cut flag as a fresh Event has them, which is what the rows
// with empty columns and nulls rely on. A direction left out is likewise expected as an empty CSV
// column and a JSON null.
Made made(uint64_t start, uint64_t end, EventKind kind, EventRow row, Direction direction = {}) {
    Made m;
    m.event.start = start;
    m.event.end = end;
    m.event.kind = kind;
    m.event.row = row;
    m.event.direction = direction;
    return m;
}
// Takes the Made by value and gives it back, so that the helpers nest. The width decides how many
// hex digits are expected: 3 bits give 5, 8 bits A0, 9 bits 1FF, and a width of 255 still gives no
// more than the sixteen digits of a 64-bit value.
Made with_value(Made m, uint64_t value, uint8_t bits) {
    m.event.value = value;
    m.event.value_bits = bits;
    return m;
}
// The width pads the address with zeros: 0x1000 of 24 bits is expected as 001000, and 0x50 of 7
// bits as 50. A width of 255 stops at the eight digits of a 32-bit address.
Made with_address(Made m, uint32_t address, uint8_t bits) {
    m.event.address = address;
    m.event.address_bits = bits;
    return m;
}
Made with_text(Made m, std::string text) {
    m.text = std::move(text);
    return m;
}
Made with_bytes(Made m, std::vector<uint8_t> bytes) {
    m.bytes = std::move(bytes);
    return m;
}
// Sets the flag alone and leaves value and width as they are, so a cut word still shows the bits
// it has: 5 of 3 bits stays 5, with 1 in the CSV and true in the JSON.
Made cut(Made m) {
    m.event.cut = true;
    return m;
}

struct Case {
    const char* name;
    Made event;
    // Zero stands for no rate: both times are then expected empty in the CSV and null in the JSON.
    uint64_t rate_hz;
    const char* csv;   // its row, without the header
    const char* json;  // its line
};

const Case CASES[] = {
    {"address_of_seven_bits",
     with_address(made(10, 27, EventKind::address_write, EventRow::address, Direction::master),
                  0x50, 7),
     1000000, "10,27,0.000010,0.000027,address,address_write,master,50,,0,\n",
     "{\"start_sample\":10,\"end_sample\":27,\"start_time_s\":0.000010,\"end_time_s\":0.000027,"
     "\"row\":\"address\",\"kind\":\"address_write\",\"direction\":\"master\",\"address\":\"50\","
     "\"value\":null,\"cut\":false,\"text\":\"\"}\n"},
    {"byte_without_rate",
     with_value(made(28, 45, EventKind::data, EventRow::data, Direction::slave), 0xA0, 8), 0,
     "28,45,,,data,data,slave,,A0,0,\n",
     "{\"start_sample\":28,\"end_sample\":45,\"start_time_s\":null,\"end_time_s\":null,"
     "\"row\":\"data\",\"kind\":\"data\",\"direction\":\"slave\",\"address\":null,"
     "\"value\":\"A0\",\"cut\":false,\"text\":\"\"}\n"},
    {"nine_bit_frame",
     with_value(made(0, 0, EventKind::frame, EventRow::data, Direction::rx), 0x1FF, 9), 0,
     "0,0,,,data,frame,rx,,1FF,0,\n",
     "{\"start_sample\":0,\"end_sample\":0,\"start_time_s\":null,\"end_time_s\":null,"
     "\"row\":\"data\",\"kind\":\"frame\",\"direction\":\"rx\",\"address\":null,"
     "\"value\":\"1FF\",\"cut\":false,\"text\":\"\"}\n"},
    {"no_direction_no_value", made(7, 9, EventKind::stop, EventRow::bits), 0,
     "7,9,,,bits,stop,,,,0,\n",
     "{\"start_sample\":7,\"end_sample\":9,\"start_time_s\":null,\"end_time_s\":null,"
     "\"row\":\"bits\",\"kind\":\"stop\",\"direction\":null,\"address\":null,"
     "\"value\":null,\"cut\":false,\"text\":\"\"}\n"},
    {"rom_code_of_64_bits",
     with_value(made(100, 6500, EventKind::rom_code, EventRow::address), 0x3F000000C8CF9B28u, 64),
     0, "100,6500,,,address,rom_code,,,3F000000C8CF9B28,0,\n",
     "{\"start_sample\":100,\"end_sample\":6500,\"start_time_s\":null,\"end_time_s\":null,"
     "\"row\":\"address\",\"kind\":\"rom_code\",\"direction\":null,\"address\":null,"
     "\"value\":\"3F000000C8CF9B28\",\"cut\":false,\"text\":\"\"}\n"},
    {"memory_read_of_bytes",
     with_bytes(with_address(made(5, 900, EventKind::read, EventRow::memory), 0x1000, 24),
                {0x4B, 0x41, 0x0C}),
     0, "5,900,,,memory,read,,001000,4B 41 0C,0,\n",
     "{\"start_sample\":5,\"end_sample\":900,\"start_time_s\":null,\"end_time_s\":null,"
     "\"row\":\"memory\",\"kind\":\"read\",\"direction\":null,\"address\":\"001000\","
     "\"value\":\"4B 41 0C\",\"cut\":false,\"text\":\"\"}\n"},
    {"cut_word_at_the_end",
     cut(with_value(made(40, 49, EventKind::cut_word, EventRow::warnings, Direction::mosi), 0x5,
                    3)),
     0, "40,49,,,warnings,cut_word,mosi,,5,1,\n",
     "{\"start_sample\":40,\"end_sample\":49,\"start_time_s\":null,\"end_time_s\":null,"
     "\"row\":\"warnings\",\"kind\":\"cut_word\",\"direction\":\"mosi\",\"address\":null,"
     "\"value\":\"5\",\"cut\":true,\"text\":\"\"}\n"},
    {"command_named", with_text(made(3, 30, EventKind::command, EventRow::memory), "EWEN"), 0,
     "3,30,,,memory,command,,,,0,EWEN\n",
     "{\"start_sample\":3,\"end_sample\":30,\"start_time_s\":null,\"end_time_s\":null,"
     "\"row\":\"memory\",\"kind\":\"command\",\"direction\":null,\"address\":null,"
     "\"value\":null,\"cut\":false,\"text\":\"EWEN\"}\n"},
    {"text_with_comma_and_quotes",
     with_text(made(12, 12, EventKind::warning, EventRow::warnings, Direction::rx),
               "pulse 0.31 bit, \"baud?\""),
     0, "12,12,,,warnings,warning,rx,,,0,\"pulse 0.31 bit, \"\"baud?\"\"\"\n",
     "{\"start_sample\":12,\"end_sample\":12,\"start_time_s\":null,\"end_time_s\":null,"
     "\"row\":\"warnings\",\"kind\":\"warning\",\"direction\":\"rx\",\"address\":null,"
     "\"value\":null,\"cut\":false,\"text\":\"pulse 0.31 bit, \\\"baud?\\\"\"}\n"},
    {"text_with_line_breaks_and_controls",
     with_text(made(1, 2, EventKind::warning, EventRow::warnings), "a\r\nb\tc\\d\x7f"), 0,
     "1,2,,,warnings,warning,,,,0,\"a\r\nb\tc\\d\x7f\"\n",
     "{\"start_sample\":1,\"end_sample\":2,\"start_time_s\":null,\"end_time_s\":null,"
     "\"row\":\"warnings\",\"kind\":\"warning\",\"direction\":null,\"address\":null,"
     "\"value\":null,\"cut\":false,\"text\":\"a\\u000D\\u000Ab\\u0009c\\\\d\\u007F\"}\n"},
    {"text_of_utf8_and_stray_bytes",
     with_text(made(1, 2, EventKind::warning, EventRow::warnings),
               "\xD0\x96 \xFF \xC3 \xE2\x82\xAC \xED\xA0\x80"),
     0, "1,2,,,warnings,warning,,,,0,\xD0\x96 \xFF \xC3 \xE2\x82\xAC \xED\xA0\x80\n",
     "{\"start_sample\":1,\"end_sample\":2,\"start_time_s\":null,\"end_time_s\":null,"
     "\"row\":\"warnings\",\"kind\":\"warning\",\"direction\":null,\"address\":null,"
     "\"value\":null,\"cut\":false,"
     "\"text\":\"\xD0\x96 \\u00FF \\u00C3 \xE2\x82\xAC \\u00ED\\u00A0\\u0080\"}\n"},
    {"times_at_24_mhz",
     with_value(made(25, 24000001, EventKind::word, EventRow::data, Direction::miso), 0xC2, 8),
     24000000, "25,24000001,0.00000104,1.00000004,data,word,miso,,C2,0,\n",
     "{\"start_sample\":25,\"end_sample\":24000001,\"start_time_s\":0.00000104,"
     "\"end_time_s\":1.00000004,\"row\":\"data\",\"kind\":\"word\",\"direction\":\"miso\","
     "\"address\":null,\"value\":\"C2\",\"cut\":false,\"text\":\"\"}\n"},
    {"times_at_3_hz", made(7, 8, EventKind::reset, EventRow::bits), 3,
     "7,8,2.3,2.6,bits,reset,,,,0,\n",
     "{\"start_sample\":7,\"end_sample\":8,\"start_time_s\":2.3,\"end_time_s\":2.6,"
     "\"row\":\"bits\",\"kind\":\"reset\",\"direction\":null,\"address\":null,"
     "\"value\":null,\"cut\":false,\"text\":\"\"}\n"},
    {"times_at_1_hz", made(7, 8, EventKind::presence, EventRow::bits), 1,
     "7,8,7,8,bits,presence,,,,0,\n",
     "{\"start_sample\":7,\"end_sample\":8,\"start_time_s\":7,\"end_time_s\":8,"
     "\"row\":\"bits\",\"kind\":\"presence\",\"direction\":null,\"address\":null,"
     "\"value\":null,\"cut\":false,\"text\":\"\"}\n"},
    {"largest_numbers",
     with_address(with_value(made(UINT64_MAX - 1, UINT64_MAX, EventKind::write, EventRow::memory),
                             UINT64_MAX, 255),
                  UINT32_MAX, 255),
     UINT64_MAX,
     "18446744073709551614,18446744073709551615,0.9999999999999999999,1.0000000000000000000,"
     "memory,write,,FFFFFFFF,FFFFFFFFFFFFFFFF,0,\n",
     "{\"start_sample\":18446744073709551614,\"end_sample\":18446744073709551615,"
     "\"start_time_s\":0.9999999999999999999,\"end_time_s\":1.0000000000000000000,"
     "\"row\":\"memory\",\"kind\":\"write\",\"direction\":null,\"address\":\"FFFFFFFF\","
     "\"value\":\"FFFFFFFFFFFFFFFF\",\"cut\":false,\"text\":\"\"}\n"},
};

// Drives one writer through its whole life. The two kinds of sink give up their text differently,
// one through a member and one through a function, so the caller passes the matching reader along
// with the sink.
template <class Writer>
std::string written(const std::vector<Made>& events, uint64_t rate_hz, decode::LogSink& sink,
                    const std::string& (*text)(decode::LogSink&)) {
    Writer writer(sink, rate_hz);
    writer.begin();
    // The joined event is a temporary that lives until event() returns, so a writer must have used
    // its bytes and text by then.
    for (const Made& m : events) writer.event(m.with_parts());
    writer.finish();
    // The text is copied out while the writer still exists, so finish() has to have pushed
    // everything into the sink. Anything left for the writer's destructor would be missing from
    // the result.
    return text(sink);
}

// The cast is not checked at run time: pass this reader only together with a HeldStringSink, and
// string_text only with a StringSink.
const std::string& held_text(decode::LogSink& sink) {
    return static_cast<HeldStringSink&>(sink).text;
}
const std::string& string_text(decode::LogSink& sink) {
    return static_cast<decode::StringSink&>(sink).text();
}

// The writer's text, checked to be the same into a sink without a buffer
// and into one with a small one (drained often, mid-line too).
template <class Writer>
std::string writes(const std::vector<Made>& events, uint64_t rate_hz) {
    decode::StringSink plain;
    const std::string text = written<Writer>(events, rate_hz, plain, string_text);
    // 100 bytes are fewer than one JSON line, so the buffer must drain inside a line; 600 bytes
    // hold a few short lines; 32 KiB is more than the whole text of any test here.
    for (size_t size : {size_t{100}, size_t{600}, size_t{32 << 10}}) {
        HeldStringSink held(size);
        EXPECT_EQ(written<Writer>(events, rate_hz, held, held_text), text) << "buffer " << size;
    }
    return text;
}

class EventWriters : public ::testing::TestWithParam<Case> {};

TEST_P(EventWriters, WriteEveryFieldOfAnEvent) {
    const Case& c = GetParam();
    // The writer's begin() puts the header before the first row, so the expected text is header
    // plus row. JSON Lines has no header, and there the line stands alone.
    EXPECT_EQ(writes<decode::CsvEventWriter>({c.event}, c.rate_hz),
              std::string(decode::csv_event_header()) + c.csv);
    EXPECT_EQ(writes<decode::JsonLinesEventWriter>({c.event}, c.rate_hz), c.json);
}

INSTANTIATE_TEST_SUITE_P(Cases, EventWriters, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // The name becomes part of the test's name, so names in the table
                             // must be unique and made of letters, digits and underscores.
                             return std::string(info.param.name);
                         });

TEST(EventWritersHeader, NamesTheFieldsInOrder) {
    // Spelled out here because the other expected CSV texts take the header from
    // csv_event_header() itself and would follow any change to it. The Python script below names
    // the columns once more.
    EXPECT_EQ(decode::csv_event_header(),
              "start_sample,end_sample,start_time_s,end_time_s,row,kind,direction,address,value,"
              "cut,text\n");
}

// The times of events one after another (forward, back, a jump of more than
// a second) as each alone gives it.
TEST(EventWritersTimes, FollowEachOtherAsEachAloneGivesIt) {
    // Neighbours such as 999999, 1000000 and 1000001 step across a full second at 1 MHz, while
    // 7777777 to 3 or to 0 jumps back. The ends read the same list from its far side, so some
    // events end before they start; here they serve as numbers to be written.
    const uint64_t samples[] = {0, 5, 999999, 1000000, 1000001, 3, 7777777, 7777778, 2000000, 0};
    for (const uint64_t rate :
         {uint64_t{1000000}, uint64_t{3}, uint64_t{24000000}, uint64_t{7}, UINT64_MAX}) {
        SCOPED_TRACE(rate);
        std::vector<Made> events;
        std::string alone = std::string(decode::csv_event_header());
        for (size_t i = 0; i < std::size(samples); ++i) {
            // The end runs its own way: ahead of the start, then behind.
            events.push_back(made(samples[i], samples[std::size(samples) - 1 - i], EventKind::bit,
                                  EventRow::bits));
            // Each event goes through fresh writers that have seen no other time, and substr drops
            // the header that every such run repeats.
            alone += writes<decode::CsvEventWriter>({events.back()}, rate)
                         .substr(decode::csv_event_header().size());
        }
        // One writer now gets all ten events. Anything it carries over from one time to the next
        // must not show, or its text would differ from the joined single rows.
        EXPECT_EQ(writes<decode::CsvEventWriter>(events, rate), alone);
    }
}

// The samples' numbers at every count of digits, against the standard
// library's; the times at 8 MHz exact (a sample is 125 ns) and at 2^30 Hz
// to ten fraction digits.
TEST(EventWritersNumbers, AtEveryCountOfDigits) {
    std::vector<uint64_t> numbers = {0, UINT64_MAX};
    // Each power of ten brings its neighbours, where the count of digits changes, and one number
    // from the middle: for 100 these are 99, 100, 101 and 703. The bound keeps p *= 10 from
    // overflowing; the last p is 10^18, so twenty digits are covered by UINT64_MAX from the line
    // above.
    for (uint64_t p = 1; p <= UINT64_MAX / 10; p *= 10)
        numbers.insert(numbers.end(), {p - 1, p, p + 1, 7 * p + 3});
    std::vector<Made> events;
    std::string expected = std::string(decode::csv_event_header());
    for (const uint64_t n : numbers) {
        events.push_back(made(n, n, EventKind::bit, EventRow::bits));
        expected += std::to_string(n) + "," + std::to_string(n) + ",,,bits,bit,,,,0,\n";
    }
    EXPECT_EQ(writes<decode::CsvEventWriter>(events, 0), expected);

    // One sample at 8 MHz is 0.000000125 s, which takes nine fraction digits to be exact, and
    // sample 8000001 is one such step past a full second.
    const std::vector<Made> times = {made(1, 8000001, EventKind::bit, EventRow::bits)};
    EXPECT_EQ(writes<decode::CsvEventWriter>(times, 8000000),
              std::string(decode::csv_event_header()) +
                  "1,8000001,0.000000125,1.000000125,bits,bit,,,,0,\n");
    // One sample at 2^30 Hz is 0.00000000093 s, which ten digits cut to 0.0000000009.
    EXPECT_EQ(writes<decode::CsvEventWriter>(times, uint64_t{1} << 30),
              std::string(decode::csv_event_header()) +
                  "1,8000001,0.0000000009,0.0074505815,bits,bit,,,,0,\n");
}

// Bytes and a text longer than a piece of the buffer the writer asks for.
TEST(EventWritersLong, BytesAndTextLongerThanAPiece) {
    Made m = made(1, 2, EventKind::read, EventRow::memory);
    std::string hex;
    for (size_t i = 0; i < 1000; ++i) {
        // The cast wraps at 256, so i = 37 gives 259 and is stored as 03. As 7 is odd, the
        // thousand bytes run through all 256 values. Their hex with the blanks between is 2999
        // characters.
        m.bytes.push_back(static_cast<uint8_t>(i * 7));
        char two[4];
        std::snprintf(two, sizeof two, "%02X", static_cast<unsigned>(static_cast<uint8_t>(i * 7)));
        hex += (i != 0 ? " " : "") + std::string(two);
    }
    // A quote stands at every hundredth place, from the very first character on, thirty in all;
    // the letters between let a lost or doubled piece show.
    for (size_t i = 0; i < 3000; ++i)
        m.text += i % 100 == 0 ? '"' : static_cast<char>('a' + i % 26);
    std::string csv_text, json_text;
    // Either format adds one character for a quote, a second quote in CSV and a backslash in JSON,
    // so both expected texts are 3030 characters long.
    for (const char c : m.text) {
        csv_text += c == '"' ? "\"\"" : std::string(1, c);
        json_text += c == '"' ? "\\\"" : std::string(1, c);
    }
    EXPECT_EQ(writes<decode::CsvEventWriter>({m}, 0), std::string(decode::csv_event_header()) +
                                                          "1,2,,,memory,read,,," + hex + ",0,\"" +
                                                          csv_text + "\"\n");
    EXPECT_EQ(writes<decode::JsonLinesEventWriter>({m}, 0),
              "{\"start_sample\":1,\"end_sample\":2,\"start_time_s\":null,\"end_time_s\":null,"
              "\"row\":\"memory\",\"kind\":\"read\",\"direction\":null,\"address\":null,"
              "\"value\":\"" +
                  hex + "\",\"cut\":false,\"text\":\"" + json_text + "\"}\n");
}

// Neither writer writes the log's header lines or a memory map.
TEST(EventWritersInfo, IsNoEvent) {
    for (int csv = 0; csv < 2; ++csv) {
        decode::StringSink sink;
        // Declared after the sink, so the writer goes first when the round ends and never refers
        // to a dead sink.
        std::unique_ptr<decode::EventSink> writer;
        if (csv)
            writer = std::make_unique<decode::CsvEventWriter>(sink);
        else
            writer = std::make_unique<decode::JsonLinesEventWriter>(sink);
        writer->begin();
        writer->info("; auto 19231 baud 8N1\n");
        writer->finish();
        // The info line leaves no trace in either format. What the CSV has is the header from
        // begin(); the JSON text stays empty, since no event came.
        EXPECT_EQ(sink.text(), csv ? std::string(decode::csv_event_header()) : std::string());
    }
}

// Collects what the command writes to its standard output and does not look at its exit status. A
// command that cannot run gives an empty or short text, which the comparison with the expected
// text then shows.
std::string output_of(const std::string& command) {
    std::string out;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// The fields of every event as a user's program reads them back: Python's
// csv module, jq; the texts whole, the fields each in its column.
TEST(EventWritersReadBack, ByPythonsCsvAndByJq) {
    std::vector<Made> events;
    // Both files are written with rate 0, so the rows whose expected texts hold times are left
    // out.
    for (const Case& c : CASES)
        if (c.rate_hz == 0) events.push_back(c.event);
    test_support::ScopedTempDir dir("event-writers");
    const std::string csv_file = (dir.path() / "events.csv").string();
    const std::string json_file = (dir.path() / "events.jsonl").string();
    // The stream is a temporary that closes its file at the end of the statement, so the text is
    // on disk before a program opens it. Binary mode keeps the line breaks inside a text as they
    // are.
    std::ofstream(csv_file, std::ios::binary) << writes<decode::CsvEventWriter>(events, 0);
    std::ofstream(json_file, std::ios::binary) << writes<decode::JsonLinesEventWriter>(events, 0);

    // Each field as hex of its UTF-8 (Python) or of its bytes, so that what
    // a reader makes of the text is compared byte for byte.
    std::string expected_kind_text;
    // A line is the kind, a bar and the text's bytes in hex: EWEN gives command|4557454e, and an
    // event without text ends at the bar. The bytes are taken as unsigned, so that 0xFF prints as
    // ff and fits the two digits.
    for (const Made& m : events) {
        expected_kind_text += std::string(decode::event_kind_name(m.event.kind)) + "|";
        for (const unsigned char c : m.text) {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", c);
            expected_kind_text += two;
        }
        expected_kind_text += "\n";
    }
    // newline="" stops Python from changing the line breaks inside a quoted field, and
    // surrogateescape carries bytes that are not UTF-8 through decoding and back. The script
    // stands in single quotes for the shell, so it uses double quotes throughout. A failed assert
    // prints no rows, and the comparison fails.
    const std::string python = output_of(
        "python3 -c 'import csv, sys\n"
        "rows = list(csv.reader(open(sys.argv[1], newline=\"\", encoding=\"utf-8\", "
        "errors=\"surrogateescape\")))\n"
        "assert rows[0] == \"start_sample end_sample start_time_s end_time_s row kind direction "
        "address value cut text\".split(), rows[0]\n"
        "assert all(len(r) == 11 for r in rows), rows\n"
        "for r in rows[1:]:\n"
        "    print(r[5] + \"|\" + r[10].encode(\"utf-8\", \"surrogateescape\").hex())\n"
        "' '" +
        csv_file + "'");
    EXPECT_EQ(python, expected_kind_text);

    // jq: every line an object with its fields.
    std::string expected_json;
    for (const Made& m : events) {
        expected_json += std::string(decode::event_kind_name(m.event.kind)) + "|" +
                         (m.event.cut ? "true" : "false") + "|" + std::to_string(m.event.start) +
                         "\n";
    }
    EXPECT_EQ(output_of("jq -r '\"\\(.kind)|\\(.cut)|\\(.start_sample)\"' '" + json_file + "'"),
              expected_json);
    // The texts as jq reads them, written as JSON again (jq's own escapes):
    // the stray bytes of the UTF-8 case as the characters of their values.
    EXPECT_EQ(output_of("jq -c '.text' '" + json_file + "' | sed -n 8,10p"),
              "\"pulse 0.31 bit, \\\"baud?\\\"\"\n"
              "\"a\\r\\nb\\tc\\\\d\\u007f\"\n"
              "\"Ж ÿ Ã € í\xC2\xA0\xC2\x80\"\n");
    EXPECT_EQ(output_of("jq -r '.value' '" + json_file + "' | sed -n 4,5p"),
              "3F000000C8CF9B28\n4B 41 0C\n");
}

}  // namespace
