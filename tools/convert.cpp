#include <string>
#include <vector>

#include "core/capture_formats.h"
#include "tools/args.h"
#include "tools/capture_input.h"
#include "tools/commands.h"

namespace tools {

namespace {

constexpr OptionSpec CONVERT_OPTIONS[] = {
    {"--from", "FORMAT", "IN's format (else by its content or extension)", format_names},
    {"--to", "FORMAT", "OUT's format (else by its extension)", format_names},
    {"--rate", "HZ", "the sample rate to write, and to sample a VCD or CSV at"},
    {"--every", nullptr, "a CSV row for every sample (else a row a change)"},
    {"--channels", "NAME,...", "the channels of IN to take, by name or number, in order"},
    {"--wires", "NAME,...", "the same as --channels"},
};

}  // namespace

const Usage CONVERT_USAGE = {
    "convert", "IN OUT", CONVERT_OPTIONS,
    "Converts between raw (one byte a sample, bit i = channel i), vcd, sr (sigrok session) "
    "and csv, chosen by the extension or by --from/--to."};

int convert_main(int argc, char** argv, int first) {
    const Args args = parse_args(argc, argv, first, CONVERT_USAGE);
    if (args.help) return print_usage(CONVERT_USAGE);
    if (!args.error.empty()) return usage_error(CONVERT_USAGE, args.error);
    if (args.operands.size() != 2) return usage_error(CONVERT_USAGE, "convert takes IN and OUT");
    core::ReadOptions options;
    std::string error;
    core::CaptureFormat in_format, out_format = core::format_from_name(args.operands[1]);
    if (!read_options(args, options, error) ||
        !input_format(args, args.operands[0], in_format, error))
        return usage_error(CONVERT_USAGE, error);
    if (args.has("--to") && !format_option(args, "--to", out_format, error))
        return usage_error(CONVERT_USAGE, error);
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
