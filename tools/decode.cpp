/*
 * Runs one protocol decoder over a capture and writes either its log or its events as CSV or JSON
 * Lines. decode_main settles each option first, so a bad command line ends before the output is
 * opened, and then streams the samples block by block through a decoder built at the first block.
 * What the decoder produces goes through a chain: decoder, then an event writer or a numbering
 * sink where one is needed, then the file sink over the output's stream. One table of formats
 * serves the option, the file extensions and the messages.
 */
#include <memory>
#include <string>
#include <vector>

#include "core/capture_formats.h"
#include "decode/event_writers.h"
#include "decode/log_sink.h"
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

// What decode writes: the log, or the decoder's events for other programs.
enum class DecodeFormat : uint8_t { log, csv, jsonl };

// The lookups below walk these rows, so a new format needs its row here and a branch where
// decode_main picks the writer.
struct DecodeFormatRow {
    DecodeFormat format;
    const char* name;       // --to's
    const char* extension;  // of an OUT that chooses it, lower case; nullptr: none
};

constexpr DecodeFormatRow DECODE_FORMATS[] = {
    {DecodeFormat::log, "log", nullptr},
    {DecodeFormat::csv, "csv", "csv"},
    {DecodeFormat::jsonl, "jsonl", "jsonl"},
};

std::vector<std::string> decode_format_names() {
    std::vector<std::string> names;
    for (const DecodeFormatRow& f : DECODE_FORMATS) names.push_back(f.name);
    return names;
}

// The "?" is reached only by a value without a row in the table; the three enumerators have
// theirs.
const char* decode_format_name(DecodeFormat format) {
    for (const DecodeFormatRow& f : DECODE_FORMATS)
        if (f.format == format) return f.name;
    return "?";
}

// By OUT's extension (any case); the log for any other name and for
// standard output.
DecodeFormat decode_format_of(const std::string& path) {
    // A dot counts only after the last slash: "runs.csv/out" has its dot in the directory's name,
    // so it gets the log.
    const size_t slash = path.rfind('/'), dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return DecodeFormat::log;
    std::string extension = path.substr(dot + 1);
    // Only ASCII letters are folded, whatever the locale: "OUT.CSV" gives "csv", and other bytes
    // stay as they are.
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 'a' - 'A' : c);
    for (const DecodeFormatRow& f : DECODE_FORMATS)
        if (f.extension != nullptr && extension == f.extension) return f.format;
    return DecodeFormat::log;
}

// --to, else OUT's extension; false with a usage error naming what may be.
bool decode_format(const Args& args, const std::string& out_path, DecodeFormat& format,
                   std::string& error) {
    // The option wins over the name: --to log with -o out.csv writes the log into out.csv.
    if (!args.has("--to")) {
        format = decode_format_of(out_path);
    } else {
        const std::string name = args.get("--to");
        bool known = false;
        // The option's value must match a row exactly; unlike an extension, "CSV" in capitals is
        // refused here.
        for (const DecodeFormatRow& f : DECODE_FORMATS)
            if (name == f.name) {
                format = f.format;
                known = true;
            }
        if (!known) {
            error = unknown_choice("output format", name, decode_format_names());
            return false;
        }
    }
    // Tested once the format is settled by either route, because an OUT of events.csv rules out
    // --samples just as --to csv does.
    if (format != DecodeFormat::log && args.has("--samples")) {
        error = std::string("--samples numbers the log's lines (--to log); ") +
                decode_format_name(format) + " gives each event's samples in its own fields";
        // Without --to the format came from OUT's extension, which the user may not have noticed,
        // so the message names the path and the option that overrides it.
        if (!args.has("--to"))
            error += " (the log into " + platform::printable_text(out_path) + ": --to log)";
        return false;
    }
    return true;
}

constexpr OptionSpec DECODE_OPTIONS[] = {
    {"-p", "PROTOCOL", "the protocol (i2c); the lines each takes are below", protocol_names},
    {"-o", "OUT", "the output file (standard output)"},
    {"--to", "FORMAT",
     "what to write: the log (the default), or the decoder's events as CSV or JSON Lines (else "
     "by OUT's extension, .csv or .jsonl)",
     decode_format_names},
    {"--from", "FORMAT", "FILE's format (else by its content or extension)", format_names},
    {"--channels", "NAME,...", "the channels of FILE to take as A, B, ..., by name or number"},
    {"--wires", "NAME,...", "the same as --channels; NAME[N] is bit N of a VCD's bus"},
    {"--rate", "HZ",
     "the rate to sample a VCD or CSV at (the file's own); a raw FILE's rate, which uart, "
     "1wire and ir time their bits by (else uart and 1wire take it from the pulses; ir needs "
     "it)"},
    {.table = protocol_option_specs},
    {"--samples", nullptr,
     "begin each line with the sample number where its event starts (the samples as read: "
     "for a VCD or CSV at its rate)"},
};

}  // namespace

const Usage DECODE_USAGE = {
    "decode", "FILE", DECODE_OPTIONS,
    "Runs a protocol's decoder over a capture of any length (FILE \"-\": standard input) "
    "and writes the log the analyser's \" Декодер \" writes: to OUT, or standard output. "
    "The default protocol is i2c. With --samples each line of an event begins with the "
    "number of the sample where the event starts and a space, so the traffic can be found in "
    "a long capture (render --start, image --at); the header and the memory map have none.\n"
    "--to csv and --to jsonl write the decoder's events instead, one a line in time order: "
    "CSV with a header line, or JSON Lines, each with the fields start_sample, end_sample "
    "(the first and the last sample of the event), start_time_s, end_time_s (their times in "
    "seconds where the capture's rate is known: a .sr's or VCD's, --rate's; else empty, or "
    "null), row, kind, direction, address and value (in hex; the bytes of a memory's read "
    "with a space between two), cut (1 or true: the end of the capture cut it short) and "
    "text. The log's header and the memory map are no events.\n"
    "The lines are taken from a file by name or number with --channels, in the order A, B, "
    "...: kvtool decode -p i2c --channels SCL,SDA powerup.sr. uart calls its lines by the "
    "file's names for them (\"tx 80 81 82\"), RX and TX where the file names none (a raw "
    "file).",
    protocol_lines};

// The command line's mistakes return through usage_error, and what goes wrong with files or with
// the decoder's abilities through file_error.
int decode_main(int argc, char** argv, int first) {
    const Args args = parse_args(argc, argv, first, DECODE_USAGE);
    if (args.help) return print_usage(DECODE_USAGE);
    if (!args.error.empty()) {
        // "--to given twice" says which may be given once.
        const bool to_twice = args.error == "--to given twice";
        return usage_error(DECODE_USAGE, to_twice ? args.error + " (one of " +
                                                        names_or(decode_format_names()) + ")"
                                                  : args.error);
    }
    if (args.operands.size() != 1) return usage_error(DECODE_USAGE, "decode takes one FILE");
    const decode::Protocol* protocol = decode::protocol_by_short_name(args.get("-p", "i2c"));
    if (protocol == nullptr)
        return usage_error(DECODE_USAGE,
                           unknown_choice("protocol", args.get("-p"), protocol_names()));
    core::ReadOptions options;
    std::string error;
    decode::ProtocolOptions protocol_options;
    if (!protocol_flags(args, *protocol, protocol_options, error))
        return usage_error(DECODE_USAGE, error);
    // The format has no value until input_format fills it in; the || chain returns on either
    // failure, so it is not read unset.
    core::CaptureFormat format;
    if (!read_options(args, options, error) || !input_format(args, args.operands[0], format, error))
        return usage_error(DECODE_USAGE, error);

    // A missing -o becomes "-", the name for standard output, which has no extension and so gets
    // the log unless --to says otherwise.
    const std::string out_path = args.get("-o", "-");
    DecodeFormat to = DecodeFormat::log;
    if (!decode_format(args, out_path, to, error)) return usage_error(DECODE_USAGE, error);
    // Refused before anything is read or written.
    if (to != DecodeFormat::log && protocol->make_events == nullptr)
        return file_error(std::string("the ") + protocol->short_name +
                          " decoder gives no events yet: --to " + decode_format_name(to) +
                          " needs them (--to log writes its log)");
    // This has to come before open, so that a capture named as its own output is refused while it
    // is still untouched.
    if (!output_is_not_input(args.operands[0], out_path, error)) return file_error(error);
    // Declared before the sinks, writer and decoder that lead to its stream, so it is destroyed
    // after them. Once it is open, both ways out of the function pass through close.
    OutputFile out;
    if (!out.open(out_path, error)) return file_error(error);
    decode::FileSink sink(out.get());
    // Every format is read as samples numbered from 0 (a VCD or CSV at its
    // rate), so --samples has a number for each event whatever the input.
    decode::NumberedSink numbered(sink);
    // The two sinks are different classes, so one is cast to their common base to give the
    // conditional a single type. The reference binds to the chosen object itself.
    decode::LogSink& log = args.has("--samples") ? static_cast<decode::LogSink&>(numbered) : sink;
    // Made at the first samples: by then the reader knows the capture's rate
    // (a raw file's is --rate's).
    std::unique_ptr<decode::EventSink> writer;
    std::unique_ptr<decode::Decoder> decoder;
    core::CaptureInfo info;
    // Captures by reference, so it sees the info the reader has filled in by the time it is
    // called. The null tests at both calls make it run once.
    const auto make = [&] {
        protocol_options.sample_rate_hz = info.rate_hz;
        // The UART's lines by the file's names for them; a raw capture names none.
        if (format != core::CaptureFormat::raw)
            for (size_t i = 0; i < 2 && i < info.channel_names.size(); ++i)
                protocol_options.uart.line_names[i] = info.channel_names[i];
        if (to == DecodeFormat::log) {
            decoder = decode::make_decoder(protocol->number, log, protocol_options);
            return;
        }
        // The writers go straight to the file sink: --samples was refused for these formats, so no
        // line needs a number in front.
        if (to == DecodeFormat::csv)
            writer = std::make_unique<decode::CsvEventWriter>(sink, info.rate_hz);
        else
            writer = std::make_unique<decode::JsonLinesEventWriter>(sink, info.rate_hz);
        decoder = decode::make_event_decoder(protocol->number, *writer, protocol_options);
    };
    // The callback gets the samples in consecutive blocks and the decoder keeps its state between
    // them, so the length of the capture does not matter. Returning true asks for the next block.
    const bool read = core::read_capture_stream(
        args.operands[0], format, options, info,
        [&](const uint8_t* s, size_t n) {
            if (decoder == nullptr) make();
            decoder->feed(s, n);
            return true;
        },
        error);
    // Printed before the result is tested, so that warnings gathered ahead of a failure are shown
    // too.
    print_warnings(info);
    if (!read) {
        // The false tells close that the output is not complete.
        out.close(false, error);
        return file_error(error);
    }
    // A capture without samples never reaches the callback, so the decoder is made here and finish
    // still has an object to run on.
    if (decoder == nullptr) make();
    // Must come before close: what the decoder still holds at the end of the capture is written
    // through the sink to the open stream.
    decoder->finish();
    // A failed write has marked the stream: close drops the file and names the reason.
    if (!out.close(true, error)) return file_error(error);
    return EXIT_OK;
}

}  // namespace tools
