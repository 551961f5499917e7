#include "tools/capture_input.h"

#include <cstdio>

namespace tools {

bool input_format(const Args& args, const std::string& path, core::CaptureFormat& format,
                  std::string& error) {
    if (args.has("--from")) {
        if (!core::format_from_text(args.get("--from"), format)) {
            error = "unknown format " + args.get("--from") + " (" + core::format_list_text() + ")";
            return false;
        }
        return true;
    }
    format = core::format_of_file(path);
    return true;
}

bool read_options(const Args& args, core::ReadOptions& options, std::string& error) {
    if (args.has("--rate") &&
        (!parse_count(args.get("--rate"), options.rate_hz) || options.rate_hz == 0)) {
        error = "--rate needs a whole number of hertz above 0";
        return false;
    }
    const std::string list = args.has("--wires") ? args.get("--wires") : args.get("--channels");
    if (!list.empty()) options.channels = split_list(list);
    return true;
}

void print_warnings(const core::CaptureInfo& info) {
    for (const std::string& w : info.warnings)
        std::fprintf(stderr, "kvtool: warning: %s\n", w.c_str());
}

}  // namespace tools
