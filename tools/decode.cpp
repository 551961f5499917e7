#include <string>

#include "core/capture_formats.h"
#include "decode/log_sink.h"
#include "decode/protocol_table.h"
#include "tools/args.h"
#include "tools/capture_input.h"
#include "tools/commands.h"
#include "tools/eeprom_page.h"
#include "tools/output_file.h"
#include "tools/protocol_names.h"

namespace tools {

namespace {

constexpr OptionSpec DECODE_OPTIONS[] = {
    {"-p", "PROTOCOL", "the protocol (i2c); the lines each takes are below", protocol_names},
    {"-o", "LOG", "the log's file (standard output)"},
    {"--from", "FORMAT", "FILE's format (else by its content or extension)", format_names},
    {"--channels", "NAME,...", "the channels of FILE to take as A, B, ..., by name or number"},
    {"--wires", "NAME,...", "the same as --channels"},
    {"--rate", "HZ", "the rate to sample a VCD or CSV at (the file's own)"},
    {"--page", "8|16", "a 24C02's page in bytes (8)"},
    {"--samples", nullptr,
     "begin each line with the sample number where its event starts (the samples as read: "
     "for a VCD or CSV at its rate)"},
};

}  // namespace

const Usage DECODE_USAGE = {
    "decode", "FILE", DECODE_OPTIONS,
    "Runs a protocol's decoder over a capture of any length (FILE \"-\": standard input) "
    "and writes the log the analyser's \" Декодер \" writes: to LOG, or standard output. "
    "The default protocol is i2c. With --samples each line of an event begins with the "
    "number of the sample where the event starts and a space, so the traffic can be found in "
    "a long capture (render --from, image --at); the header and the memory map have none.",
    protocol_lines};

int decode_main(int argc, char** argv, int first) {
    const Args args = parse_args(argc, argv, first, DECODE_USAGE);
    if (args.help) return print_usage(DECODE_USAGE);
    if (!args.error.empty()) return usage_error(DECODE_USAGE, args.error);
    if (args.operands.size() != 1) return usage_error(DECODE_USAGE, "decode takes one FILE");
    const decode::Protocol* protocol = decode::protocol_by_short_name(args.get("-p", "i2c"));
    if (protocol == nullptr)
        return usage_error(DECODE_USAGE,
                           unknown_choice("protocol", args.get("-p"), protocol_names()));
    core::ReadOptions options;
    std::string error;
    unsigned page_bytes = 0;
    if (!page_option(args, protocol->number, page_bytes, error))
        return usage_error(DECODE_USAGE, error);
    core::CaptureFormat format;
    if (!read_options(args, options, error) || !input_format(args, args.operands[0], format, error))
        return usage_error(DECODE_USAGE, error);

    const std::string out_path = args.get("-o", "-");
    if (!output_is_not_input(args.operands[0], out_path, error)) return file_error(error);
    OutputFile out;
    if (!out.open(out_path, error)) return file_error(error);
    decode::FileSink sink(out.get());
    // Every format is read as samples numbered from 0 (a VCD or CSV at its
    // rate), so --samples has a number for each event whatever the input.
    decode::NumberedSink numbered(sink);
    decode::LogSink& log = args.has("--samples") ? static_cast<decode::LogSink&>(numbered) : sink;
    auto decoder = make_part_decoder(protocol->number, page_bytes, log);
    core::CaptureInfo info;
    const bool read = core::read_capture_stream(
        args.operands[0], format, options, info,
        [&](const uint8_t* s, size_t n) {
            decoder->feed(s, n);
            return true;
        },
        error);
    print_warnings(info);
    if (!read) {
        out.close(false, error);
        return file_error(error);
    }
    decoder->finish();
    // A failed write has marked the stream: close drops the file and names the reason.
    if (!out.close(true, error)) return file_error(error);
    return EXIT_OK;
}

}  // namespace tools
