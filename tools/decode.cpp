#include <string>

#include "core/capture_formats.h"
#include "decode/log_sink.h"
#include "decode/protocol_table.h"
#include "tools/args.h"
#include "tools/capture_input.h"
#include "tools/commands.h"
#include "tools/eeprom_page.h"
#include "tools/output_file.h"

namespace tools {

namespace {

constexpr const char* DECODE_USAGE =
    "usage: kvtool decode [-p i2c|24c02|93c46|sda2506|cxk101x] [-o LOG] [--from FORMAT]\n"
    "                     [--channels NAME,...] [--rate HZ] [--page 8|16] FILE\n"
    "Runs a protocol's decoder over a capture of any length (FILE \"-\": standard input)\n"
    "and writes the log the analyser's \" Декодер \" writes: to LOG, or standard output.\n"
    "The default protocol is i2c. --page: a 24C02's page in bytes (8).\n";

}  // namespace

int decode_main(int argc, char** argv, int first) {
    const Args args = parse_args(argc, argv, first,
                                 {{"-p", true},
                                  {"-o", true},
                                  {"--from", true},
                                  {"--channels", true},
                                  {"--wires", true},
                                  {"--rate", true},
                                  {"--page", true}});
    if (args.help) return std::fputs(DECODE_USAGE, stdout), EXIT_OK;
    if (!args.error.empty()) return usage_error(DECODE_USAGE, args.error);
    if (args.operands.size() != 1) return usage_error(DECODE_USAGE, "decode takes one FILE");
    const uint16_t protocol = decode::protocol_by_short_name(args.get("-p", "i2c").c_str());
    if (protocol == 0) return usage_error(DECODE_USAGE, "unknown protocol " + args.get("-p"));
    core::ReadOptions options;
    std::string error;
    unsigned page_bytes = 0;
    if (!page_option(args, protocol, page_bytes, error)) return usage_error(DECODE_USAGE, error);
    core::CaptureFormat format;
    if (!read_options(args, options, error) || !input_format(args, args.operands[0], format, error))
        return usage_error(DECODE_USAGE, error);

    OutputFile out;
    if (!out.open(args.get("-o", "-"), error)) return file_error(error);
    decode::FileSink sink(out.get());
    auto decoder = make_part_decoder(protocol, page_bytes, sink);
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
    if (sink.failed() || !out.close(true, error))
        return file_error(error.empty() ? "write error" : error);
    return EXIT_OK;
}

}  // namespace tools
