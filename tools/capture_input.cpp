/*
 * Turns parsed options into the input format and read options that the core readers take. Each
 * option function returns false with its message in `error`, so a caller can chain them and stop
 * at the first failure. Warnings go to standard error, which keeps them out of whatever a command
 * writes to standard output.
 */
#include "tools/capture_input.h"

#include <cstdio>

#include "core/file_replace.h"
#include "core/number_text.h"
#include "platform/printable_text.h"

namespace tools {

std::vector<std::string> format_names() {
    return core::format_names();
}

bool format_option(const Args& args, const char* option, core::CaptureFormat& format,
                   std::string& error) {
    // Callers test has() first where the option may be absent: get() then gives an empty text,
    // which would be looked up like any other name.
    if (core::format_from_text(args.get(option), format)) return true;
    error = unknown_choice("format", args.get(option), format_names());
    return false;
}

bool input_format(const Args& args, const std::string& path, core::CaptureFormat& format,
                  std::string& error) {
    // An explicit --from returns here, so the guess and the warning below are skipped.
    if (args.has("--from")) return format_option(args, "--from", format, error);
    format = core::format_of_file(path);
    // Standard input has no name to say what it is: a text none of the
    // formats knows is raw samples only when the user says so.
    if (path == "-" && format == core::CaptureFormat::raw && core::reads_as_text(path))
        std::fputs(
            "kvtool: warning: standard input reads as text, but not as vcd, sr or csv: "
            "taken as raw samples (--from raw takes it so without this warning)\n",
            stderr);
    return true;
}

bool rate_option(const Args& args, uint64_t& rate_hz, std::string& error) {
    // Parsed into a local, so a refused value such as --rate 0 leaves `rate_hz` as it was.
    uint64_t rate = 0;
    if (!args.has("--rate")) return true;
    if (number_option(args, "--rate", rate) && rate != 0) {
        rate_hz = rate;
        return true;
    }
    error = "--rate needs a whole number of hertz above 0 (1000000, 500k, 24M)";
    return false;
}

bool read_options(const Args& args, core::ReadOptions& options, std::string& error) {
    if (!rate_option(args, options.rate_hz, error)) return false;
    // --wires wins when both are given; the two lists are not merged.
    const std::string list = args.has("--wires") ? args.get("--wires") : args.get("--channels");
    if (!list.empty()) options.channels = split_list(list);
    return true;
}

void print_warnings(const core::CaptureInfo& info) {
    for (const std::string& w : info.warnings)
        std::fprintf(stderr, "kvtool: warning: %s\n", w.c_str());
}

bool output_is_not_input(const std::string& in, const std::string& out, std::string& error) {
    // Either path may be "-", which the message words as standard output or input.
    if (!core::same_file(in, out)) return true;
    error = (out == "-" ? std::string("standard output") : platform::printable_text(out)) +
            ": the same file as the input " +
            (in == "-" ? std::string("on standard input") : platform::printable_text(in)) +
            "; nothing was written";
    return false;
}

}  // namespace tools
