#include <algorithm>
#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include "core/capture_formats.h"
#include "core/sample_scan.h"
#include "tools/args.h"
#include "tools/capture_input.h"
#include "tools/commands.h"

namespace tools {

namespace {

constexpr OptionSpec INFO_OPTIONS[] = {
    {"--rate", "HZ",
     "the sample rate (the file's own): to sample a VCD or CSV at, and for the frequency and "
     "the duty cycle"},
    {"--from", "FORMAT", "IN's format (else by its content or extension)", format_names},
    {"--channels", "NAME,...", "the channels of IN to take, by name or number, in order"},
    {"--wires", "NAME,...", "the same as --channels"},
};

constexpr uint64_t NONE = UINT64_MAX;

// What info counts, in constant memory. Runs of equal samples are skipped
// as the decoders skip them: only a sample that differs from the one before
// does work, and only for the channels that changed in it.
struct CaptureStats {
    struct Channel {
        uint64_t edges = 0, rising = 0;
        uint64_t high_samples = 0;  // of the high runs that have ended
        // The shortest whole low [0] and high [1] run: one that began at an edge.
        uint64_t shortest[2] = {UINT64_MAX, UINT64_MAX};
        uint64_t run_start = 0;  // where the present level began
        uint64_t first_change = NONE;
    };
    Channel channels[8];
    uint64_t samples = 0;
    uint64_t last_change = 0;
    uint64_t first_change = NONE;
    uint8_t previous = 0;

    void add(const uint8_t* s, size_t count) {
        if (count == 0) return;
        if (samples == 0) previous = s[0];
        if (s[0] != previous) change(s[0], samples);
        core::for_each_change(s, 1, count, 0xFF, [&](size_t at) { change(s[at], samples + at); });
        samples += count;
    }
    void change(uint8_t now, uint64_t at) {
        first_change = std::min(first_change, at);
        last_change = at;
        for (unsigned changed = now ^ previous; changed != 0; changed &= changed - 1) {
            const int c = std::countr_zero(changed);
            Channel& ch = channels[c];
            // Without branches on the levels, which a busy line makes unforeseeable.
            const unsigned level = (now >> c) & 1;
            const uint64_t run = at - ch.run_start;
            ch.first_change = std::min(ch.first_change, at);
            ch.rising += level;
            ch.high_samples += run & (uint64_t{level} - 1);  // a high run ended
            uint64_t& shortest = ch.shortest[level ^ 1];
            shortest = std::min(shortest, ch.edges != 0 ? run : UINT64_MAX);
            ++ch.edges;
            ch.run_start = at;
        }
        previous = now;
    }
    // With the run the capture ends in.
    uint64_t high_samples(int c) const {
        const Channel& ch = channels[c];
        return ch.high_samples + (((previous >> c) & 1) != 0 ? samples - ch.run_start : 0);
    }
};

std::string sample_text(uint64_t v) {
    return v == NONE ? std::string("-") : std::to_string(v);
}

}  // namespace

const Usage INFO_USAGE = {
    "info", "IN", INFO_OPTIONS,
    "Prints the length, the recorded length (the last change), the first change and, per "
    "channel, the edges, its first change and the shortest high and low (in samples); with a "
    "rate also the frequency and the duty cycle."};

int info_main(int argc, char** argv, int first) {
    const Args args = parse_args(argc, argv, first, INFO_USAGE);
    if (args.help) return print_usage(INFO_USAGE);
    if (!args.error.empty()) return usage_error(INFO_USAGE, args.error);
    if (args.operands.size() != 1) return usage_error(INFO_USAGE, "info takes one IN");
    core::ReadOptions options;
    std::string error;
    core::CaptureFormat format;
    if (!read_options(args, options, error) || !input_format(args, args.operands[0], format, error))
        return usage_error(INFO_USAGE, error);
    CaptureStats stats;
    core::CaptureInfo info;
    const bool read = core::read_capture_stream(
        args.operands[0], format, options, info,
        [&stats](const uint8_t* s, size_t count) {
            stats.add(s, count);
            return true;
        },
        error);
    print_warnings(info);
    if (!read) return file_error(error);
    const uint64_t rate = options.rate_hz != 0 ? options.rate_hz : info.rate_hz;
    const uint64_t n = stats.samples;
    const CaptureStats::Channel* ch = stats.channels;
    std::printf("samples: %llu\nrecorded: %llu (the last change)\nfirst change: %s\n",
                static_cast<unsigned long long>(n),
                static_cast<unsigned long long>(stats.last_change),
                sample_text(stats.first_change).c_str());
    if (rate != 0) std::printf("rate: %s\n", core::rate_text(rate).c_str());
    std::vector<std::string> names = info.channel_names;
    if (format == core::CaptureFormat::raw) names = {"A", "B", "C", "D"};
    for (size_t c = 0; c < names.size() && c < 8; ++c) {
        const auto shortest = [](uint64_t v) {
            return v == UINT64_MAX ? std::string("-") : std::to_string(v);
        };
        std::printf("%s: %llu edges, first change %s, shortest high %s, shortest low %s",
                    names[c].c_str(), static_cast<unsigned long long>(ch[c].edges),
                    sample_text(ch[c].first_change).c_str(), shortest(ch[c].shortest[1]).c_str(),
                    shortest(ch[c].shortest[0]).c_str());
        if (rate != 0 && n != 0) {
            const double seconds = static_cast<double>(n) / static_cast<double>(rate);
            std::printf(", %.6g Hz, duty %.1f %%", static_cast<double>(ch[c].rising) / seconds,
                        100.0 * static_cast<double>(stats.high_samples(static_cast<int>(c))) /
                            static_cast<double>(n));
        }
        std::printf("\n");
    }
    return EXIT_OK;
}

}  // namespace tools
