#include "tools/render.h"

#include <algorithm>
#include <cstdio>

#include "core/capture_formats.h"
#include "core/number_text.h"
#include "platform/font.h"
#include "platform/screenshot.h"
#include "platform/video.h"
#include "tools/args.h"
#include "tools/capture_input.h"
#include "tools/commands.h"
#include "tools/output_file.h"

namespace tools {

namespace {

constexpr uint8_t BLUE = 1, BLACK = 0, WHITE = 15, LETTER = 10;
constexpr int LEFT = 24;             // the letters' column
constexpr int HEIGHT = 40, GAP = 8;  // a strip and the space below it
constexpr int TRACE_INSET = 4;       // the trace's high row inside its strip
// From the high row to the low, as the analyser's strips of 40 rows (four channels).
constexpr int TRACE_ROWS = HEIGHT - 7;

constexpr OptionSpec RENDER_OPTIONS[] = {
    {"--from", "S", "the first sample drawn (0)"},
    {"--count", "N", "how many samples are drawn (all)"},
    {"--zoom", nullptr, "four pixels a sample (two)"},
    {"--channels", "NAME,...|N", "the channels to draw, by name or number, or how many (1-8)"},
    {"--format", "FORMAT", "IN's format (else by its content or extension)", format_names},
    {"--rate", "HZ", "the rate to sample a VCD or CSV at (the file's own)"},
};

}  // namespace

const Usage RENDER_USAGE = {
    "render", "IN OUT.png", RENDER_OPTIONS,
    "Draws the traces as the analyser does: from sample S (0), N samples (all), two pixels a "
    "sample or four with --zoom."};

size_t render_max_samples(bool zoom) {
    return static_cast<size_t>(RENDER_MAX_WIDTH - LEFT - GAP) / (zoom ? 4 : 2);
}

TraceImage render_traces(const std::vector<uint8_t>& samples, uint8_t previous, unsigned channels,
                         const std::vector<std::string>& names, bool zoom) {
    const int cell = zoom ? 4 : 2;
    const int count = static_cast<int>(std::min(samples.size(), render_max_samples(zoom)));
    TraceImage img;
    img.width = LEFT + count * cell + GAP;
    img.height = GAP + static_cast<int>(channels) * (HEIGHT + GAP);
    img.pixels.assign(static_cast<size_t>(img.width) * img.height, BLUE);
    const auto put = [&](int x, int y, uint8_t c) {
        if (x >= 0 && y >= 0 && x < img.width && y < img.height)
            img.pixels[static_cast<size_t>(y) * img.width + x] = c;
    };
    const platform::BitmapFont& font = platform::FONT_8X14;
    for (unsigned ch = 0; ch < channels; ++ch) {
        const int top = GAP + static_cast<int>(ch) * (HEIGHT + GAP);
        for (int y = top; y < top + HEIGHT; ++y)
            for (int x = LEFT; x < LEFT + count * cell; ++x) put(x, y, BLACK);
        // The letter, centred on the strip.
        const std::string name = ch < names.size() ? names[ch] : std::string(1, char('A' + ch));
        const uint8_t letter = static_cast<uint8_t>(name.empty() ? '?' : name[0]);
        for (int gy = 0; gy < font.height; ++gy)
            for (int gx = 0; gx < font.cell_width; ++gx)
                if (font.cell_pixel(letter, gx, gy)) put(8 + gx, top + HEIGHT / 2 - 7 + gy, LETTER);
        // As the analyser's strip: in the cell of sample k the level before it
        // runs on, and the cell's last column takes the new level and, when
        // the level changed, the edge from the high row to the low.
        //
        // The levels are 0 or 1 in a uint8_t and compared as integers. Written
        // with bool levels (`bool level = (s >> ch) & 1` compared with the
        // previous sample's `... != 0`), GCC 12 at -O1 and above compiles the
        // comparison into a bit test of the previous sample alone, so a
        // channel held high draws an edge in every cell. That is the
        // compiler's: the code has no undefined behaviour (-fwrapv and
        // -fno-strict-aliasing keep the fault, the optimised GIMPLE is right),
        // and -fno-thread-jumps, clang, -O0 and UBSan all draw it right. With
        // integer levels GCC does not take that path at any level.
        const int high = top + TRACE_INSET, low = high + TRACE_ROWS - 1;
        uint8_t before = static_cast<uint8_t>((previous >> ch) & 1u);
        for (int k = 0; k < count; ++k) {
            const uint8_t now = static_cast<uint8_t>((samples[static_cast<size_t>(k)] >> ch) & 1u);
            const int x = LEFT + k * cell, last = x + cell - 1;
            for (int dx = 0; dx < cell - 1; ++dx) put(x + dx, before != 0 ? high : low, WHITE);
            if (now != before)
                for (int y = high; y <= low; ++y) put(last, y, WHITE);
            else
                put(last, now != 0 ? high : low, WHITE);
            before = now;
        }
    }
    return img;
}

int render_main(int argc, char** argv, int first) {
    const Args args = parse_args(argc, argv, first, RENDER_USAGE);
    if (args.help) return print_usage(RENDER_USAGE);
    if (!args.error.empty()) return usage_error(RENDER_USAGE, args.error);
    if (args.operands.size() != 2) return usage_error(RENDER_USAGE, "render takes IN and OUT.png");
    uint64_t from = 0, count = UINT64_MAX, strips = 0;
    if (args.has("--from") && !core::parse_u64(args.get("--from"), from))
        return usage_error(RENDER_USAGE, "--from needs a sample number");
    if (args.has("--count") && (!core::parse_u64(args.get("--count"), count) || count == 0))
        return usage_error(RENDER_USAGE, "--count needs a number of samples above 0");
    core::ReadOptions options;
    std::string error;
    if (!rate_option(args, options.rate_hz, error)) return usage_error(RENDER_USAGE, error);
    const std::string picked = args.get("--channels");
    if (!picked.empty() && core::parse_u64(picked, strips)) {
        if (strips < 1 || strips > 8) return usage_error(RENDER_USAGE, "--channels N: 1 to 8");
    } else if (!picked.empty()) {
        options.channels = split_list(picked);
    }
    Args format_args = args;
    format_args.values.erase("--from");
    if (args.has("--format")) format_args.values["--from"] = args.get("--format");
    core::CaptureFormat format;
    if (!input_format(format_args, args.operands[0], format, error))
        return usage_error(RENDER_USAGE, error);
    if (!output_is_not_input(args.operands[0], args.operands[1], error)) return file_error(error);
    // The picture's width bounds what is read: one sample past what fits
    // ends the reading, so an over-long input is refused without being held.
    const bool zoom = args.has("--zoom");
    const size_t fits = render_max_samples(zoom);
    const uint64_t take = std::min<uint64_t>(count, fits + 1);
    core::CaptureInfo info;
    std::vector<uint8_t> samples;
    uint8_t previous = 0;
    uint64_t seen = 0;
    const bool read = core::read_capture_stream(
        args.operands[0], format, options, info,
        [&](const uint8_t* s, size_t n) {
            for (size_t i = 0; i < n; ++i, ++seen) {
                if (seen + 1 == from) previous = s[i];
                if (seen < from) continue;
                if (samples.size() >= take) return false;
                samples.push_back(s[i]);
            }
            return samples.size() < take;
        },
        error);
    print_warnings(info);
    if (!read) return file_error(error);
    if (samples.size() > fits)
        return usage_error(RENDER_USAGE,
                           "the picture would be wider than 65535 pixels: choose --count");
    if (from == 0 && !samples.empty()) previous = samples[0];
    std::vector<std::string> names = info.channel_names;
    if (format == core::CaptureFormat::raw) names = {"A", "B", "C", "D", "E", "F", "G", "H"};
    if (strips == 0) strips = std::clamp<uint64_t>(names.size() < 4 ? names.size() : 4, 1, 8);
    if (!options.channels.empty()) strips = options.channels.size();
    const TraceImage img =
        render_traces(samples, previous, static_cast<unsigned>(strips), names, zoom);
    OutputFile out;
    if (!out.open(args.operands[1], error)) return file_error(error);
    std::string png_error;
    const bool drawn = platform::png_write_indexed(
        out.get(), img.width, img.height, img.pixels.data(), platform::DEFAULT_DAC, png_error);
    // A failed write has marked the stream: close drops the file and names the reason.
    if (!out.close(drawn || std::ferror(out.get()) != 0, error))
        return file_error(error.empty() ? args.operands[1] + ": " + png_error : error);
    return EXIT_OK;
}

}  // namespace tools
