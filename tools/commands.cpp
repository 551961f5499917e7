#include "tools/commands.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/capture_formats.h"
#include "core/file_replace.h"
#include "core/protocols.h"
#include "decode/log_sink.h"
#include "decode/protocol_table.h"
#include "platform/screenshot.h"
#include "platform/video.h"
#include "tools/args.h"
#include "tools/output_file.h"
#include "tools/ports.h"
#include "tools/record.h"
#include "tools/image.h"
#include "tools/render.h"

namespace tools {

namespace {

constexpr const char* USAGE =
    "usage: kvtool COMMAND [OPTIONS] ARGS\n"
    "\n"
    "  decode   decode a capture into a log, as the analyser's decoder does\n"
    "  convert  convert between raw captures, VCD, sigrok sessions (.sr) and CSV\n"
    "  render   draw the traces of a capture as a PNG\n"
    "  info     length, recorded length and per channel edges, pulses, frequency\n"
    "  image    a serial memory's contents from its traffic, for a chip programmer\n"
    "  record   record from the probe as the analyser does, of any length, headless\n"
    "  ports    the parallel and serial ports of this machine and who may use them\n"
    "\n"
    "kvtool COMMAND --help tells more. Exit status: 0 done, 1 a bad file or device, 2 bad\n"
    "usage.\n";

constexpr const char* DECODE_USAGE =
    "usage: kvtool decode [-p i2c|24c02|93c46|sda2506|cxk101x] [-o LOG] [--from FORMAT]\n"
    "                     [--channels NAME,...] [--rate HZ] FILE\n"
    "Runs a protocol's decoder over a capture of any length (FILE \"-\": standard input)\n"
    "and writes the log the analyser's \" Декодер \" writes: to LOG, or standard output.\n"
    "The default protocol is i2c.\n";

constexpr const char* CONVERT_USAGE =
    "usage: kvtool convert [--from FORMAT] [--to FORMAT] [--rate HZ] [--every]\n"
    "                      [--channels NAME,...] [--wires NAME,...] IN OUT\n"
    "Converts between raw (one byte a sample, bit i = channel i), vcd, sr (sigrok session)\n"
    "and csv, chosen by the extension or by --from/--to. --rate: the sample rate to write\n"
    "(and to sample a VCD or CSV at); --every: a CSV row for every sample; --channels or\n"
    "--wires: the channels of IN to take, by name or number, in order.\n";

constexpr const char* RENDER_USAGE =
    "usage: kvtool render [--from S] [--count N] [--zoom] [--channels NAME,...|N]\n"
    "                     [--format FORMAT] IN OUT.png\n"
    "Draws the traces as the analyser does: from sample S (0), N samples (all), two pixels\n"
    "a sample or four with --zoom; --channels: the channels, or their number (1-8).\n";

constexpr const char* INFO_USAGE =
    "usage: kvtool info [--rate HZ] [--from FORMAT] [--channels NAME,...] IN\n"
    "Prints the length, the recorded length (the last change) and, per channel, the edges\n"
    "and the shortest high and low; with a rate also the frequency and the duty cycle.\n";

int usage_error(const char* usage, const std::string& error) {
    std::fprintf(stderr, "kvtool: %s\n%s", error.c_str(), usage);
    return EXIT_USAGE;
}

int file_error(const std::string& error) {
    std::fprintf(stderr, "kvtool: %s\n", error.c_str());
    return EXIT_BAD_FILE;
}

// The input's format: --from, else the content of a file, else its extension.
bool input_format(const Args& args, const std::string& path, core::CaptureFormat& format,
                  std::string& error) {
    if (args.has("--from")) {
        if (!core::format_from_text(args.get("--from"), format)) {
            error = "unknown format " + args.get("--from") + " (raw, vcd, sr, csv)";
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

// What info counts, sample by sample, in constant memory.
struct CaptureStats {
    struct Channel {
        uint64_t edges = 0, rising = 0, high_samples = 0;
        uint64_t shortest_high = UINT64_MAX, shortest_low = UINT64_MAX;
        uint64_t run_start = 0;
        bool in_run = false;  // a run that began at an edge: whole once it ends
    };
    Channel channels[8];
    uint64_t samples = 0;
    uint64_t last_change = 0;
    uint8_t previous = 0;

    void add(const uint8_t* s, size_t count) {
        for (size_t i = 0; i < count; ++i) add_one(s[i]);
    }
    void add_one(uint8_t v) {
        const uint64_t at = samples++;
        const uint8_t changed = at == 0 ? uint8_t{0} : static_cast<uint8_t>(v ^ previous);
        previous = v;
        if (changed != 0) last_change = at;
        for (int c = 0; c < 8; ++c) {
            Channel& ch = channels[c];
            const bool level = (v >> c) & 1;
            ch.high_samples += level ? 1 : 0;
            if (((changed >> c) & 1) == 0) continue;
            ++ch.edges;
            if (level) ++ch.rising;
            if (ch.in_run) {
                uint64_t& shortest = level ? ch.shortest_low : ch.shortest_high;
                shortest = std::min(shortest, at - ch.run_start);
            }
            ch.in_run = true;
            ch.run_start = at;
        }
    }
};

}  // namespace

int decode_main(int argc, char** argv, int first) {
    const Args args = parse_args(argc, argv, first,
                                 {{"-p", true},
                                  {"-o", true},
                                  {"--from", true},
                                  {"--channels", true},
                                  {"--wires", true},
                                  {"--rate", true}});
    if (args.help) return std::fputs(DECODE_USAGE, stdout), EXIT_OK;
    if (!args.error.empty()) return usage_error(DECODE_USAGE, args.error);
    if (args.operands.size() != 1) return usage_error(DECODE_USAGE, "decode takes one FILE");
    const uint16_t protocol = decode::protocol_by_short_name(args.get("-p", "i2c").c_str());
    if (protocol == 0) return usage_error(DECODE_USAGE, "unknown protocol " + args.get("-p"));
    core::ReadOptions options;
    std::string error;
    core::CaptureFormat format;
    if (!read_options(args, options, error) || !input_format(args, args.operands[0], format, error))
        return usage_error(DECODE_USAGE, error);

    OutputFile out;
    if (!out.open(args.get("-o", "-"), error)) return file_error(error);
    decode::FileSink sink(out.get());
    auto decoder = decode::make_decoder(protocol, sink);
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

int render_main(int argc, char** argv, int first) {
    const Args args = parse_args(argc, argv, first,
                                 {{"--from", true},
                                  {"--count", true},
                                  {"--zoom", false},
                                  {"--channels", true},
                                  {"--format", true},
                                  {"--rate", true}});
    if (args.help) return std::fputs(RENDER_USAGE, stdout), EXIT_OK;
    if (!args.error.empty()) return usage_error(RENDER_USAGE, args.error);
    if (args.operands.size() != 2) return usage_error(RENDER_USAGE, "render takes IN and OUT.png");
    uint64_t from = 0, count = UINT64_MAX, strips = 0;
    if (args.has("--from") && !parse_count(args.get("--from"), from))
        return usage_error(RENDER_USAGE, "--from needs a sample number");
    if (args.has("--count") && (!parse_count(args.get("--count"), count) || count == 0))
        return usage_error(RENDER_USAGE, "--count needs a number of samples above 0");
    core::ReadOptions options;
    const std::string picked = args.get("--channels");
    if (!picked.empty() && parse_count(picked, strips)) {
        if (strips < 1 || strips > 8) return usage_error(RENDER_USAGE, "--channels N: 1 to 8");
    } else if (!picked.empty()) {
        options.channels = split_list(picked);
    }
    Args format_args = args;
    format_args.values.erase("--from");
    if (args.has("--format")) format_args.values["--from"] = args.get("--format");
    std::string error;
    core::CaptureFormat format;
    if (!input_format(format_args, args.operands[0], format, error))
        return usage_error(RENDER_USAGE, error);
    core::CaptureInfo info;
    std::vector<uint8_t> samples;
    uint64_t seen = 0;
    const bool read = core::read_capture_stream(
        args.operands[0], format, options, info,
        [&](const uint8_t* s, size_t n) {
            for (size_t i = 0; i < n; ++i, ++seen) {
                if (seen < from) continue;
                if (samples.size() >= count) return false;
                samples.push_back(s[i]);
            }
            return samples.size() < count;
        },
        error);
    print_warnings(info);
    if (!read) return file_error(error);
    const int cell = args.has("--zoom") ? 4 : 2;
    if (samples.size() * cell > RENDER_MAX_WIDTH)
        return usage_error(RENDER_USAGE,
                           "the picture would be wider than 65535 pixels: choose --count");
    std::vector<std::string> names = info.channel_names;
    if (format == core::CaptureFormat::raw) names = {"A", "B", "C", "D", "E", "F", "G", "H"};
    if (strips == 0) strips = std::clamp<uint64_t>(names.size() < 4 ? names.size() : 4, 1, 8);
    if (!options.channels.empty()) strips = options.channels.size();
    const TraceImage img =
        render_traces(samples, static_cast<unsigned>(strips), names, args.has("--zoom"));
    if (!platform::png_write_indexed(args.operands[1], img.width, img.height, img.pixels.data(),
                                     platform::DEFAULT_DAC, error))
        return file_error(args.operands[1] + ": " + error);
    return EXIT_OK;
}

int info_main(int argc, char** argv, int first) {
    const Args args =
        parse_args(argc, argv, first,
                   {{"--rate", true}, {"--from", true}, {"--channels", true}, {"--wires", true}});
    if (args.help) return std::fputs(INFO_USAGE, stdout), EXIT_OK;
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
    std::printf("samples: %llu\nrecorded: %llu (the last change)\n",
                static_cast<unsigned long long>(n),
                static_cast<unsigned long long>(stats.last_change));
    if (rate != 0) std::printf("rate: %s\n", core::rate_text(rate).c_str());
    std::vector<std::string> names = info.channel_names;
    if (format == core::CaptureFormat::raw) names = {"A", "B", "C", "D"};
    for (size_t c = 0; c < names.size() && c < 8; ++c) {
        const auto shortest = [](uint64_t v) {
            return v == UINT64_MAX ? std::string("-") : std::to_string(v);
        };
        std::printf("%s: %llu edges, shortest high %s, shortest low %s", names[c].c_str(),
                    static_cast<unsigned long long>(ch[c].edges),
                    shortest(ch[c].shortest_high).c_str(), shortest(ch[c].shortest_low).c_str());
        if (rate != 0 && n != 0) {
            const double seconds = static_cast<double>(n) / static_cast<double>(rate);
            std::printf(", %.6g Hz, duty %.1f %%", static_cast<double>(ch[c].rising) / seconds,
                        100.0 * static_cast<double>(ch[c].high_samples) / static_cast<double>(n));
        }
        std::printf("\n");
    }
    return EXIT_OK;
}

int kvtool_main(int argc, char** argv) {
    if (argc < 2) return usage_error(USAGE, "no command");
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help")
        return std::fputs(USAGE, stdout), EXIT_OK;
    if (command == "decode") return decode_main(argc, argv, 2);
    if (command == "convert") return convert_main(argc, argv, 2);
    if (command == "render") return render_main(argc, argv, 2);
    if (command == "info") return info_main(argc, argv, 2);
    if (command == "image") return image_main(argc, argv, 2);
    if (command == "record") return record_main(argc, argv, 2);
    if (command == "ports") return ports_main(argc, argv, 2);
    return usage_error(USAGE, "unknown command " + command);
}

}  // namespace tools
