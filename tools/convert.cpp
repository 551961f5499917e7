#include <string>
#include <vector>

#include "core/capture_formats.h"
#include "tools/args.h"
#include "tools/capture_input.h"
#include "tools/commands.h"

namespace tools {

namespace {

constexpr const char* CONVERT_USAGE =
    "usage: kvtool convert [--from FORMAT] [--to FORMAT] [--rate HZ] [--every]\n"
    "                      [--channels NAME,...] [--wires NAME,...] IN OUT\n"
    "Converts between raw (one byte a sample, bit i = channel i), vcd, sr (sigrok session)\n"
    "and csv, chosen by the extension or by --from/--to. --rate: the sample rate to write\n"
    "(and to sample a VCD or CSV at); --every: a CSV row for every sample; --channels or\n"
    "--wires: the channels of IN to take, by name or number, in order.\n";

}  // namespace

int convert_main(int argc, char** argv, int first) {
    const Args args = parse_args(argc, argv, first,
                                 {{"--from", true},
                                  {"--to", true},
                                  {"--rate", true},
                                  {"--every", false},
                                  {"--channels", true},
                                  {"--wires", true}});
    if (args.help) return std::fputs(CONVERT_USAGE, stdout), EXIT_OK;
    if (!args.error.empty()) return usage_error(CONVERT_USAGE, args.error);
    if (args.operands.size() != 2) return usage_error(CONVERT_USAGE, "convert takes IN and OUT");
    core::ReadOptions options;
    std::string error;
    core::CaptureFormat in_format, out_format = core::format_from_name(args.operands[1]);
    if (!read_options(args, options, error) ||
        !input_format(args, args.operands[0], in_format, error))
        return usage_error(CONVERT_USAGE, error);
    if (args.has("--to") && !core::format_from_text(args.get("--to"), out_format))
        return usage_error(CONVERT_USAGE,
                           "unknown format " + args.get("--to") + " (raw, vcd, sr, csv)");
    core::CaptureInfo info;
    std::vector<uint8_t> samples;
    // A conversion holds the capture in memory: up to a gigabyte of samples.
    constexpr size_t CONVERT_LIMIT = size_t{1} << 30;
    const bool read = core::read_capture_samples(args.operands[0], in_format, options, info,
                                                 samples, error, CONVERT_LIMIT + 1);
    print_warnings(info);
    if (!read) return file_error(error);
    if (samples.size() > CONVERT_LIMIT)
        return file_error(args.operands[0] + ": more than 2^30 samples, too long to convert");
    core::WriteOptions write;
    write.rate_hz = info.rate_hz != 0 ? info.rate_hz : 1000000;
    write.every_sample = args.has("--every");
    // Names of the channels read (beyond the raw format's own A-H).
    if (in_format != core::CaptureFormat::raw && !info.channel_names.empty()) {
        bool high_bits = false;
        for (uint8_t s : samples) high_bits |= (s >> info.channel_names.size()) != 0;
        if (!high_bits) write.channel_names = info.channel_names;
    }
    if (!core::write_capture(args.operands[1], out_format, samples, write, error))
        return file_error(error);
    return EXIT_OK;
}

}  // namespace tools
