/*
 * Searches a capture for a match expression: search_main checks the arguments, then streams the
 * capture through a decoder into a Matcher, which hands its matches to SearchOutput. That class
 * counts them and writes log lines, CSV or JSON Lines to standard output, or with --count just the
 * number. The chain is built at the first chunk of samples, since the rate and channel names it
 * needs come from the reader. At the end the decoder finishes before the output does, then the
 * file is closed, and the match count picks the exit status.
 */
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/capture_formats.h"
#include "decode/event_writers.h"
#include "decode/log_sink.h"
#include "decode/match.h"
#include "decode/protocol_table.h"
#include "platform/printable_text.h"
#include "tools/args.h"
#include "tools/capture_input.h"
#include "tools/commands.h"
#include "tools/output_file.h"
#include "tools/protocol_flags.h"
#include "tools/protocol_names.h"

namespace tools {

namespace {

// As grep: a script tests the status as it stands.
constexpr int EXIT_MATCHED = 0;
constexpr int EXIT_NO_MATCH = 1;
constexpr int EXIT_ERROR = 2;

// log is both the default and the one format SearchOutput writes itself; the other two go through
// an event writer.
enum class SearchFormat : uint8_t { log, csv, jsonl };

struct SearchFormatRow {
    SearchFormat format;
    const char* name;
};

// Both the parsing of --to and the list of its choices read this table. A new format needs a row
// here and a branch in SearchOutput's constructor, which takes whatever is neither log nor csv as
// JSON Lines.
constexpr SearchFormatRow SEARCH_FORMATS[] = {
    {SearchFormat::log, "log"},
    {SearchFormat::csv, "csv"},
    {SearchFormat::jsonl, "jsonl"},
};

std::vector<std::string> search_format_names() {
    std::vector<std::string> names;
    for (const SearchFormatRow& f : SEARCH_FORMATS) names.push_back(f.name);
    return names;
}

// The rows without a value name, --count and --first, are flags that search_main tests with has().
// The last row sets just its table field, through which the protocols' own options join these;
// protocol_flags reads them.
constexpr OptionSpec SEARCH_OPTIONS[] = {
    {"-p", "PROTOCOL", "the protocol (i2c); the lines each takes are below", protocol_names},
    {"--match", "EXPR", "what to look for (kvtool help match tells the words)", nullptr, true},
    {"--to", "FORMAT",
     "what to write: a line a match (log, the default), or the matches' events as CSV or JSON "
     "Lines",
     search_format_names},
    {"--count", nullptr, "write only the number of matches"},
    {"--first", nullptr, "stop at the first match"},
    {"--from", "FORMAT", "FILE's format (else by its content or extension)", format_names},
    {"--channels", "NAME,...", "the channels of FILE to take as A, B, ..., by name or number"},
    {"--wires", "NAME,...", "the same as --channels; NAME[N] is bit N of a VCD's bus"},
    {"--rate", "HZ",
     "the rate to sample a VCD or CSV at (the file's own); a raw FILE's rate, which uart and "
     "1wire time their bits by (else they take it from the pulses)"},
    {.table = protocol_option_specs},
};

// "0.000860": the time of `sample` in seconds, with as many fraction digits
// as tell two samples apart, cut off.
std::string time_text(uint64_t sample, uint64_t rate_hz) {
    // The loop finds the smallest power of ten not below the rate: 8000000 Hz gives a scale of
    // 10000000 and 7 digits, and sample 12000001 becomes "1.5000001s". A rate of 1 leaves 0
    // digits, so no point is written. The rate must not be 0, as it divides below; match_line
    // checks that first.
    unsigned digits = 0;
    unsigned __int128 scale = 1;
    while (scale < rate_hz) {
        scale *= 10;
        ++digits;
    }
    const uint64_t whole = sample / rate_hz;
    // The product needs 128 bits: at 5 GHz the scale is 10^10, and a remainder near 5 * 10^9 gives
    // about 5 * 10^19, past what 64 bits hold.
    const auto fraction =
        static_cast<uint64_t>(static_cast<unsigned __int128>(sample % rate_hz) * scale / rate_hz);
    char text[64];
    // The fraction is padded with zeros to `digits`: 860 at 1 MHz prints as .000860, where
    // unpadded it would read as .860.
    if (digits == 0)
        std::snprintf(text, sizeof text, "%llus", static_cast<unsigned long long>(whole));
    else
        std::snprintf(text, sizeof text, "%llu.%0*llus", static_cast<unsigned long long>(whole),
                      static_cast<int>(digits), static_cast<unsigned long long>(fraction));
    return text;
}

// Upper case, without a prefix or leading zeros: 10 gives "A". The longest result, 16 digits and
// the terminator, fits the 20 bytes.
std::string hex_of(uint64_t value) {
    char text[20];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
    return text;
}

// A match as one line: "86-293 0.000860s data master 45 52 52": its
// samples, the time of its first where the rate is known, then its events'
// kind and direction, an address, the values (a sequence's one after
// another), whether cut, and a text.
std::string match_line(const decode::Match& m, uint64_t rate_hz) {
    std::string line = std::to_string(m.start) + "-" + std::to_string(m.end);
    if (rate_hz != 0) line += " " + time_text(m.start, rate_hz);
    // front() needs a match of at least one event. Kind, direction, address, cut mark and text
    // come from this first event alone; the values come from the whole match.
    const decode::Event& first = m.events.front();
    line += " ";
    line += decode::event_kind_name(first.kind);
    if (first.direction != decode::Direction::none) {
        line += " ";
        line += decode::direction_name(first.direction);
    }
    if (first.has_address()) line += " addr " + hex_of(first.address);
    // A flash's read of thousands of bytes stays a line one can read; the
    // CSV and JSON Lines have them all.
    constexpr size_t MOST_VALUES = 32;
    // Counts the values left out as well as those shown, so the rest can be told: 40 values print
    // 32 and then "and 8 more".
    size_t values = 0;
    const auto put = [&](uint64_t v) {
        if (values++ < MOST_VALUES) line += " " + hex_of(v);
    };
    // An event with a value adds that one number; otherwise its bytes add one each, and an event
    // with no bytes adds nothing.
    for (const decode::Event& e : m.events) {
        if (e.has_value())
            put(e.value);
        else
            for (uint8_t b : e.bytes) put(b);
    }
    if (values > MOST_VALUES) line += " and " + std::to_string(values - MOST_VALUES) + " more";
    if (first.cut) line += " cut";
    if (!first.text.empty())
        line += " \"" + platform::printable_text(std::string(first.text)) + "\"";
    return line + "\n";
}

// The matches as the command writes them.
class SearchOutput final : public decode::MatchSink {
  public:
    // writer_ stays null for log lines and for --count, and match() and finish() go by that.
    // --count wins over --to: with both, no writer is made. begin() runs here, so it comes before
    // the first event, and also when nothing matches.
    SearchOutput(decode::LogSink& out, SearchFormat format, bool count_only, bool first_only,
                 uint64_t rate_hz)
        : out_(out), count_only_(count_only), first_only_(first_only), rate_hz_(rate_hz) {
        if (count_only_ || format == SearchFormat::log) return;
        if (format == SearchFormat::csv)
            writer_ = std::make_unique<decode::CsvEventWriter>(out_, rate_hz);
        else
            writer_ = std::make_unique<decode::JsonLinesEventWriter>(out_, rate_hz);
        writer_->begin();
    }
    void match(const decode::Match& m) override {
        // A chunk's samples may hold more than one.
        if (first_only_ && count_ != 0) return;
        // Counted before the output is chosen, since --count, --first and the exit status all rely
        // on it.
        ++count_;
        if (count_only_) return;
        if (writer_ == nullptr) {
            out_.write(match_line(m, rate_hz_));
            return;
        }
        // A sequence's match carries several events, each written on its own, while count_ rises
        // by just one.
        for (const decode::Event& e : m.events) writer_->event(e);
    }
    // Call once, after the decoder's last event: it ends the writer's output or writes the number,
    // then flushes, as the file is closed right after.
    void finish() {
        if (count_only_) out_.write(std::to_string(count_) + "\n");
        if (writer_ != nullptr) writer_->finish();
        out_.flush();
    }
    uint64_t count() const { return count_; }

  private:
    decode::LogSink& out_;
    bool count_only_;
    bool first_only_;
    uint64_t rate_hz_;
    std::unique_ptr<decode::EventSink> writer_;
    uint64_t count_ = 0;
};

// Gives 2, as search_error does, so that a bad option can't be mistaken for the 1 that means no
// match.
int search_usage_error(const std::string& error) {
    usage_error(SEARCH_USAGE, error);
    return EXIT_ERROR;
}

int search_error(const std::string& error) {
    file_error(error);
    return EXIT_ERROR;
}

}  // namespace

// Text alone: parse_match decides what an expression means, so a change to its words or rules
// needs a change here too.
const char* const MATCH_HELP =
    "A match expression (kvtool search --match, record --until) is terms joined by\n"
    "spaces, all of which must hold for an event, and alternatives joined by \",\",\n"
    "either of which may:\n"
    "\n"
    "  nak ack start stop read write erase break error cut ...\n"
    "             an event of that kind. start takes a repeated START too; read and\n"
    "             write an I2C address byte of that direction and a memory's read or\n"
    "             write; break a UART break; error a parity or framing error, a word\n"
    "             the chip select cut (cut_word), a warning and a CRC that failed;\n"
    "             cut an event cut short (by a START or STOP, or the end of the\n"
    "             capture). Every kind of the CSV's kind field is a word too: frame\n"
    "             word byte bit command reset presence select transfer rom_command\n"
    "             rom_code crc status repeated_start address_read ...\n"
    "  addr=50    an address, addr=50-57 a range, in hex, no wider than the\n"
    "             protocol's (7 bits on i2c: addr=80 is refused): an event's own (an\n"
    "             I2C address byte's, a memory cell's, a 1-Wire ROM code's), or for\n"
    "             an event without one the one its transaction named: the address\n"
    "             byte since the START, a flash command's, Match ROM's code. addr=50\n"
    "             nak is a NAK in a transaction with device 50.\n"
    "  rx tx mosi miso master slave\n"
    "             a direction, of those the protocol tells.\n"
    "  data=A5    a value in hex: a byte, frame or word (one with a parity or\n"
    "             framing error too), a memory's read or write of one value.\n"
    "  \"ERR\"      a sequence of bytes in consecutive values of the bus in one\n"
    "             direction, its C escapes \\r \\n \\t \\0 \\xHH \\\\ \\\" read (quoted for\n"
    "             the shell: --match '\"OK\\r\"').\n"
    "  hex:DE AD  the same in hex: the words of hex digit pairs after hex: (hex:DEAD\n"
    "             too).\n"
    "\n"
    "Consecutive: the bus's values (I2C and flash data bytes, UART frames, SPI\n"
    "words, 1-Wire bytes) of one direction, whatever lies between them (an I2C\n"
    "acknowledge, a 1-Wire byte's bits, a memory's read or write beside its bytes,\n"
    "any time between UART frames), but for what ends a run: a START, repeated\n"
    "START, STOP or 1-Wire reset, an address byte, a flash command, an SPI select or\n"
    "the end of its transfer, a 1-Wire ROM command or code, and in its direction a\n"
    "UART break, parity or framing error or a value cut short. Beside a sequence\n"
    "only a direction and addr= may stand; they hold for each of its events. Runs do\n"
    "not overlap: after a match the next begins with the byte after it. A sequence\n"
    "on a memory whose events carry no bus bytes (93c46, sda2506) is refused: data=\n"
    "finds the value of a read or a write there.\n"
    "\n"
    "  kvtool search -p i2c --match 'addr=50 nak' trace.sr\n"
    "  kvtool search -p uart --match 'tx \"ERR\", break, error' console.sr\n"
    "  kvtool search -p spi --match 'miso hex:DE AD BE EF, cut_word' --count bus.sr\n"
    "\n"
    "A word that is none of these, a kind the protocol's events never are (nak on\n"
    "uart, error on i2c, whose decoder reports no errors), a value wider than the\n"
    "protocol's, a direction it does not tell or terms no event can hold at once\n"
    "(start stop) are refused, one line naming the word and what was expected.\n";

// Handed to parse_args, print_usage and usage_error, so the options accepted and the help both
// rest on the one SEARCH_OPTIONS table. The exit statuses are spelled out in the text and must
// change with the EXIT_ constants.
const Usage SEARCH_USAGE = {
    "search", "FILE", SEARCH_OPTIONS,
    "Decodes a capture of any length (FILE \"-\": standard input) as decode does and writes the "
    "events that match EXPR (kvtool help match) to standard output, each when it is found: a "
    "line a match, with its first and last sample, the time of its first where the capture's "
    "rate is known (a .sr's or VCD's, --rate's), its kind, direction, address and values (a "
    "sequence's values one after another): \"918-921 0.009180s nak master\", \"86-293 "
    "0.000860s data master 45 52 52\". --to csv and --to jsonl write the events of the "
    "matches as decode --to csv and --to jsonl do, an event a line (each of a sequence's). An "
    "event of an SPI transfer, or a flash's read or write, comes at its end, after the events "
    "it encloses.\n"
    "The exit status is grep's: 0 when something matched, 1 when nothing did, 2 on an error "
    "(a bad expression, option or file), so a test script takes it as it stands. A step of "
    "a CI job that fails when the capture holds a NAK, and when it cannot be searched:\n"
    "  kvtool search -p i2c --match nak --first capture.sr; test $? -eq 1",
    protocol_lines};

// Checks the command line before the output is opened, then reads, decodes and writes in one pass.
// A failure gives EXIT_ERROR even after matches were written.
int search_main(int argc, char** argv, int first) {
    const Args args = parse_args(argc, argv, first, SEARCH_USAGE);
    if (args.help) return print_usage(SEARCH_USAGE);
    if (!args.error.empty()) return search_usage_error(args.error);
    if (args.operands.size() != 1) return search_usage_error("search takes one FILE");
    if (!args.has("--match")) return search_usage_error("search needs --match EXPR");
    // Looked up first because protocol_flags and parse_match both work against the protocol;
    // without -p it is i2c.
    const decode::Protocol* protocol = decode::protocol_by_short_name(args.get("-p", "i2c"));
    if (protocol == nullptr)
        return search_usage_error(unknown_choice("protocol", args.get("-p"), protocol_names()));
    std::string error;
    decode::ProtocolOptions protocol_options;
    if (!protocol_flags(args, *protocol, protocol_options, error)) return search_usage_error(error);
    decode::MatchExpression expression;
    // The same word may pass for one protocol and be refused for another, as nak is on uart. The
    // message goes through printable_text because it can carry words the user typed.
    if (!decode::parse_match(args.get("--match"), *protocol, expression, error))
        return search_error("--match: " + platform::printable_text(error));
    SearchFormat format = SearchFormat::log;
    if (args.has("--to")) {
        bool known = false;
        for (const SearchFormatRow& f : SEARCH_FORMATS)
            if (args.get("--to") == f.name) {
                format = f.format;
                known = true;
            }
        if (!known)
            return search_usage_error(
                unknown_choice("output format", args.get("--to"), search_format_names()));
    }
    // Checked before the capture is read, since make() would have no event decoder to build.
    if (protocol->make_events == nullptr)
        return search_error(std::string("the ") + protocol->short_name +
                            " decoder gives no events yet: search needs them");
    core::ReadOptions options;
    core::CaptureFormat capture_format;
    if (!read_options(args, options, error) ||
        !input_format(args, args.operands[0], capture_format, error))
        return search_usage_error(error);

    OutputFile out;
    if (!out.open("-", error)) return search_error(error);
    decode::FileSink sink(out.get());
    const bool first_only = args.has("--first");
    // The order of declaration matters: the decoder feeds the matcher, the matcher the output, and
    // the output the sink above. Destruction in reverse takes each user before what it refers to.
    std::unique_ptr<SearchOutput> output;
    std::unique_ptr<decode::Matcher> matcher;
    std::unique_ptr<decode::Decoder> decoder;
    core::CaptureInfo info;
    // Made at the first samples, when the reader knows the capture's rate.
    const auto make = [&] {
        // A rate of 0 stands for unknown, and match_line then leaves the time out.
        protocol_options.sample_rate_hz = info.rate_hz;
        // The first two channel names become the UART's line names, whatever the protocol; a
        // capture of one channel sets just the first. For a raw file the options keep the names
        // they had.
        if (capture_format != core::CaptureFormat::raw)
            for (size_t i = 0; i < 2 && i < info.channel_names.size(); ++i)
                protocol_options.uart.line_names[i] = info.channel_names[i];
        output = std::make_unique<SearchOutput>(sink, format, args.has("--count"), first_only,
                                                info.rate_hz);
        matcher = std::make_unique<decode::Matcher>(expression, *output);
        decoder = decode::make_event_decoder(protocol->number, *matcher, protocol_options);
    };
    // Each chunk is decoded as it arrives. A stop the callback asks for must come back as true, or
    // a --first search that matched would end as an error.
    const bool read = core::read_capture_stream(
        args.operands[0], capture_format, options, info,
        [&](const uint8_t* s, size_t n) {
            if (decoder == nullptr) make();
            decoder->feed(s, n);
            // --first stops the reading once something matched.
            return !(first_only && output->count() != 0);
        },
        error);
    // Before the check of `read`, so the warnings show for a failed read too.
    print_warnings(info);
    // This path skips output->finish(), so --count writes no number for a capture read only in
    // part.
    if (!read) {
        out.close(false, error);
        return search_error(error);
    }
    // A capture without samples never runs the callback. The chain is still made, so --count
    // writes 0, and CSV or JSON Lines output is begun and ended.
    if (decoder == nullptr) make();
    // Past the first match the rest is not decoded: what the end of the
    // capture would say is no part of the answer.
    if (!(first_only && output->count() != 0)) decoder->finish();
    // After decoder->finish(), which can still bring matches, and before the close, as it flushes
    // the sink.
    output->finish();
    // A failed close gives 2 even when something matched, since the written answer may be
    // incomplete.
    if (!out.close(true, error)) return search_error(error);
    return output->count() != 0 ? EXIT_MATCHED : EXIT_NO_MATCH;
}

}  // namespace tools
