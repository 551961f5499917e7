#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/capture_formats.h"
#include "platform/printable_text.h"
#include "tools/args.h"
#include "tools/capture_input.h"
#include "tools/commands.h"
#include "tools/output_file.h"
#include "tools/terminal_output.h"

namespace tools {

namespace {

constexpr OptionSpec CONVERT_OPTIONS[] = {
    {"--from", "FORMAT", "IN's format (else by its content or extension)", format_names},
    {"--to", "FORMAT", "OUT's format (else by its extension)", format_names},
    {"--rate", "HZ", "the sample rate to write, and to sample a VCD or CSV at"},
    {"--every", nullptr, "a CSV row for every sample (else a row a change)"},
    {"--channels", "NAME,...", "the channels of IN to take, by name or number, in order"},
    {"--wires", "NAME,...", "the same as --channels; NAME[N] is bit N of a VCD's bus"},
    FORCE_OPTION,
};

constexpr uint64_t ASSUMED_RATE_HZ = 1000000;

// What a format written to a terminal would be, or nullptr for text.
const char* binary_format(core::CaptureFormat format) {
    switch (format) {
        case core::CaptureFormat::raw:
            return "a raw capture";
        case core::CaptureFormat::sr:
            return "a sigrok session";
        default:
            return nullptr;
    }
}

// A raw capture names no channels: A-D, and E-H too when a sample sets bits
// 4-7. A file is looked through once for them before it is converted;
// standard input, read once, gets all eight.
bool raw_channel_names(const std::string& path, std::vector<std::string>& names,
                       std::string& error) {
    bool high_bits = path == "-";
    core::CaptureInfo info;
    if (!high_bits && !core::read_capture_stream(
                          path, core::CaptureFormat::raw, core::ReadOptions{}, info,
                          [&](const uint8_t* s, size_t n) {
                              for (size_t i = 0; i < n && !high_bits; ++i)
                                  high_bits = (s[i] & 0xF0) != 0;
                              return !high_bits;
                          },
                          error))
        return false;
    names = {"A", "B", "C", "D"};
    if (high_bits) names.insert(names.end(), {"E", "F", "G", "H"});
    return true;
}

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
    const std::string& in_path = args.operands[0];
    const std::string& out_path = args.operands[1];
    core::ReadOptions options;
    std::string error;
    core::CaptureFormat in_format, out_format = core::format_from_name(out_path);
    if (!read_options(args, options, error) || !input_format(args, in_path, in_format, error))
        return usage_error(CONVERT_USAGE, error);
    if (args.has("--to") && !format_option(args, "--to", out_format, error))
        return usage_error(CONVERT_USAGE, error);
    if (!output_is_not_input(in_path, out_path, error)) return file_error(error);
    if (const char* binary = binary_format(out_format);
        binary != nullptr && !binary_output_allowed(args, out_path, binary, error))
        return file_error(error);

    core::WriteOptions write;
    write.every_sample = args.has("--every");
    std::vector<std::string> raw_names;
    if (in_format == core::CaptureFormat::raw && !raw_channel_names(in_path, raw_names, error))
        return file_error(error);

    // From reader to writer a chunk at a time: memory stays the same for any length.
    OutputFile out;
    if (!out.open(out_path, error)) return file_error(error);
    const std::unique_ptr<core::CaptureWriter> writer =
        core::make_capture_writer(out_format, out.get());
    core::CaptureInfo info;
    bool begun = false, write_failed = false;
    std::string write_error;
    // The header from what the reader knows by its first samples (or its end).
    const auto begin = [&] {
        begun = true;
        write.rate_hz = info.rate_hz != 0 ? info.rate_hz : ASSUMED_RATE_HZ;
        // A session and a VCD keep a rate; one the input did not give is a guess.
        if (info.rate_hz == 0 &&
            (out_format == core::CaptureFormat::sr || out_format == core::CaptureFormat::vcd))
            std::fputs("kvtool: warning: no --rate: the samples are written at 1 MHz\n", stderr);
        write.channel_names =
            in_format == core::CaptureFormat::raw ? raw_names : info.channel_names;
        write_failed = !writer->begin(write, write_error);
        return !write_failed;
    };
    const bool read = core::read_capture_stream(
        in_path, in_format, options, info,
        [&](const uint8_t* s, size_t n) {
            if (!begun && !begin()) return false;
            write_failed = !writer->write(s, n, write_error);
            return !write_failed;
        },
        error);
    print_warnings(info);
    if (!read) {
        out.close(false, error);
        return file_error(error);
    }
    if (!write_failed && (begun || begin())) write_failed = !writer->finish(write_error);
    if (write_failed) {
        std::string ignored;
        out.close(false, ignored);
        return file_error(
            (out_path == "-" ? "standard output" : platform::printable_text(out_path)) + ": " +
            write_error);
    }
    if (!out.close(true, error)) return file_error(error);
    return EXIT_OK;
}

}  // namespace tools
