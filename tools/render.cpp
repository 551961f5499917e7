#include "tools/render.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>

#include "core/capture_formats.h"
#include "core/number_text.h"
#include "platform/font.h"
#include "platform/printable_text.h"
#include "platform/screenshot.h"
#include "platform/text.h"
#include "platform/video.h"
#include "tools/args.h"
#include "tools/capture_input.h"
#include "tools/commands.h"
#include "tools/output_file.h"
#include "tools/terminal_output.h"

namespace tools {

namespace {

constexpr uint8_t BLUE = 1, BLACK = 0, WHITE = 15, LETTER = 10;
constexpr int LABEL_X = 8;           // the labels' column
constexpr int LABEL_GAP = 8;         // from the widest label to the traces
constexpr int HEIGHT = 40, GAP = 8;  // a strip and the space below it
constexpr int TRACE_INSET = 4;       // the trace's high row inside its strip
// From the high row to the low, as the analyser's strips of 40 rows (four channels).
constexpr int TRACE_ROWS = HEIGHT - 7;

constexpr OptionSpec RENDER_OPTIONS[] = {
    {"--start", "S", "the first sample drawn (0)"},
    {"--count", "N", "how many samples are drawn (all)"},
    {"--zoom", nullptr, "four pixels a sample (two)"},
    {"--every", "N", "zoomed out: a pixel column for every N samples"},
    {"--width", "PIXELS", "zoomed out: the samples drawn fitted into PIXELS columns"},
    {"--channels", "NAME,...|N", "the channels to draw, by name or number, or how many (1-8)"},
    {"--from", "FORMAT", "IN's format (else by its content or extension)", format_names},
    {"--format", "FORMAT", "the same as --from", format_names},
    {"--rate", "HZ", "the rate to sample a VCD or CSV at (the file's own)"},
    FORCE_OPTION,
};

int trace_left(const std::vector<std::string>& labels) {
    size_t widest = 1;
    for (const std::string& label : labels) widest = std::max(widest, label.size());
    return LABEL_X + static_cast<int>(widest) * platform::FONT_8X14.cell_width + LABEL_GAP;
}

// The picture without its traces: the strips black on blue, the labels.
TraceImage frame(int columns, const std::vector<std::string>& labels) {
    const int left = trace_left(labels);
    TraceImage img;
    img.width = left + columns + GAP;
    img.height = GAP + static_cast<int>(labels.size()) * (HEIGHT + GAP);
    img.pixels.assign(static_cast<size_t>(img.width) * img.height, BLUE);
    const platform::BitmapFont& font = platform::FONT_8X14;
    for (size_t ch = 0; ch < labels.size(); ++ch) {
        const int top = GAP + static_cast<int>(ch) * (HEIGHT + GAP);
        for (int y = top; y < top + HEIGHT; ++y)
            std::fill_n(img.pixels.begin() + static_cast<ptrdiff_t>(y) * img.width + left, columns,
                        BLACK);
        // The name, centred on the strip.
        for (size_t i = 0; i < labels[ch].size(); ++i) {
            const uint8_t c = static_cast<uint8_t>(labels[ch][i]);
            const int x = LABEL_X + static_cast<int>(i) * font.cell_width;
            for (int gy = 0; gy < font.height; ++gy)
                for (int gx = 0; gx < font.cell_width; ++gx)
                    if (font.cell_pixel(c, gx, gy))
                        img.pixels[static_cast<size_t>(top + HEIGHT / 2 - 7 + gy) * img.width + x +
                                   gx] = LETTER;
        }
    }
    return img;
}

int strip_top(unsigned ch) {
    return GAP + static_cast<int>(ch) * (HEIGHT + GAP);
}

}  // namespace

const Usage RENDER_USAGE = {
    "render", "IN OUT.png", RENDER_OPTIONS,
    "Draws the traces as the analyser does: from sample S (0), N samples (all), two pixels a "
    "sample or four with --zoom.\n"
    "Zoomed out, a pixel column stands for many samples, so that a whole capture fits: "
    "--every N samples, or all that is drawn fitted into --width PIXELS columns. A column in "
    "which a line changed is a line from low to high, any other the line's level.\n"
    "The picture is a PNG: OUT is named .png, \"-\" (standard output, not a terminal "
    "without -f) or with no extension of another image format; out.jpg, out.gif, out.bmp, "
    "out.webp, out.tiff and the like are refused (exit 2)."};

std::vector<std::string> render_labels(unsigned channels, const std::vector<std::string>& names) {
    std::vector<std::string> labels;
    for (unsigned ch = 0; ch < channels; ++ch) {
        std::string label = ch < names.size() ? platform::utf8_to_cp866(names[ch])
                                              : std::string(1, static_cast<char>('A' + ch));
        if (label.empty()) label = "?";
        if (label.size() > RENDER_LABEL_CHARACTERS) label.resize(RENDER_LABEL_CHARACTERS);
        labels.push_back(label);
    }
    return labels;
}

int render_max_columns(const std::vector<std::string>& labels) {
    return RENDER_MAX_WIDTH - trace_left(labels) - GAP;
}

int render_max_columns_any() {
    return render_max_columns({std::string(RENDER_LABEL_CHARACTERS, 'W')});
}

TraceImage render_traces(const std::vector<uint8_t>& samples, uint8_t previous,
                         const std::vector<std::string>& labels, bool zoom) {
    const int cell = zoom ? 4 : 2;
    const int count = static_cast<int>(
        std::min(samples.size(), static_cast<size_t>(render_max_columns(labels) / cell)));
    TraceImage img = frame(count * cell, labels);
    const int left = trace_left(labels);
    const auto put = [&](int x, int y, uint8_t c) {
        img.pixels[static_cast<size_t>(y) * img.width + x] = c;
    };
    for (unsigned ch = 0; ch < labels.size(); ++ch) {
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
        const int high = strip_top(ch) + TRACE_INSET, low = high + TRACE_ROWS - 1;
        uint8_t before = static_cast<uint8_t>((previous >> ch) & 1u);
        for (int k = 0; k < count; ++k) {
            const uint8_t now = static_cast<uint8_t>((samples[static_cast<size_t>(k)] >> ch) & 1u);
            const int x = left + k * cell, last = x + cell - 1;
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

TraceImage render_columns(const std::vector<TraceColumn>& columns,
                          const std::vector<std::string>& labels) {
    const int count =
        static_cast<int>(std::min(columns.size(), static_cast<size_t>(render_max_columns(labels))));
    TraceImage img = frame(count, labels);
    const int left = trace_left(labels);
    for (unsigned ch = 0; ch < labels.size(); ++ch) {
        const int high = strip_top(ch) + TRACE_INSET, low = high + TRACE_ROWS - 1;
        for (int k = 0; k < count; ++k) {
            const TraceColumn& c = columns[static_cast<size_t>(k)];
            const size_t x = static_cast<size_t>(left + k);
            if (((c.changed >> ch) & 1u) != 0) {
                for (int y = high; y <= low; ++y)
                    img.pixels[static_cast<size_t>(y) * img.width + x] = WHITE;
            } else {
                const int y = ((c.level >> ch) & 1u) != 0 ? high : low;
                img.pixels[static_cast<size_t>(y) * img.width + x] = WHITE;
            }
        }
    }
    return img;
}

namespace {

// The OR and the AND of `count` samples, 32 then 8 at a time as words.
void or_and(const uint8_t* s, size_t count, uint8_t& any, uint8_t& all) {
    uint64_t o = 0, a = ~uint64_t{0};
    size_t i = 0;
    const auto word = [&](size_t at) {
        uint64_t w;
        std::memcpy(&w, s + at, sizeof w);
        return w;
    };
    for (; i + 32 <= count; i += 32) {
        const uint64_t w0 = word(i), w1 = word(i + 8), w2 = word(i + 16), w3 = word(i + 24);
        o |= (w0 | w1) | (w2 | w3);
        a &= (w0 & w1) & (w2 & w3);
    }
    for (; i + 8 <= count; i += 8) {
        const uint64_t w = word(i);
        o |= w;
        a &= w;
    }
    for (int shift = 32; shift >= 8; shift /= 2) {
        o |= o >> shift;
        a &= a >> shift;
    }
    uint8_t bytes_or = static_cast<uint8_t>(o), bytes_and = static_cast<uint8_t>(a);
    for (; i < count; ++i) {
        bytes_or = static_cast<uint8_t>(bytes_or | s[i]);
        bytes_and = static_cast<uint8_t>(bytes_and & s[i]);
    }
    any = bytes_or;
    all = bytes_and;
}

// The samples of a capture, read through once.
bool count_samples(const std::string& path, core::CaptureFormat format,
                   const core::ReadOptions& options, uint64_t& total, std::string& error) {
    core::CaptureInfo info;
    total = 0;
    return core::read_capture_stream(
        path, format, options, info,
        [&](const uint8_t*, size_t n) {
            total += n;
            return true;
        },
        error);
}

// The samples of a capture whose format gives their number by the file's
// size (raw: a byte a sample), without reading it: false for another.
bool samples_by_size(const std::string& path, core::CaptureFormat format, uint64_t& total) {
    struct stat info {};
    if (format != core::CaptureFormat::raw || ::stat(path.c_str(), &info) != 0 ||
        !S_ISREG(info.st_mode))
        return false;
    total = static_cast<uint64_t>(info.st_size);
    return true;
}

// The extensions of the other image formats a viewer or a browser opens by
// name: PNG data under one of them is a file that lies about what it is.
constexpr const char* OTHER_IMAGE_EXTENSIONS[] = {
    "jpg", "jpeg", "jpe",  "jfif", "gif",  "bmp",  "dib", "webp", "tif", "tiff", "ico",
    "cur", "svg",  "svgz", "heic", "heif", "avif", "jxl", "jp2",  "j2k", "pbm",  "pgm",
    "ppm", "pnm",  "pam",  "tga",  "pcx",  "xpm",  "xbm", "psd",  "exr", "hdr",
};

// OUT's extension when it names an image format other than PNG, else "".
std::string other_image_extension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return "";
    std::string extension = name.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* other : OTHER_IMAGE_EXTENSIONS)
        if (extension == other) return name.substr(dot);
    return "";
}

bool read_once_only(const std::string& path) {
    struct stat info {};
    return path == "-" || (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode));
}

}  // namespace

bool ColumnScan::feed(const uint8_t* samples, size_t count) {
    size_t i = 0;
    if (seen_ < start_) {
        const size_t skip = static_cast<size_t>(std::min<uint64_t>(count, start_ - seen_));
        seen_ += skip;
        i = skip;
        if (seen_ == start_ && skip != 0) previous_ = samples[skip - 1];
    }
    // At the capture's start the first sample is its own sample before.
    if (seen_ == 0 && i < count) previous_ = samples[0];
    while (i < count) {
        if (columns_.size() == max_columns_) {
            too_wide_ = true;
            return false;
        }
        const uint64_t offset = seen_ - start_;
        const size_t run = static_cast<size_t>(
            std::min({static_cast<uint64_t>(count - i), column_end_ - offset, window_ - offset}));
        uint8_t any = 0, all = 0;
        or_and(samples + i, run, any, all);
        column_.changed |= static_cast<uint8_t>((any | previous_) ^ (all & previous_));
        column_.level = previous_ = samples[i + run - 1];
        column_open_ = true;
        i += run;
        seen_ += run;
        if (offset + run == column_end_) {
            columns_.push_back(column_);
            column_ = TraceColumn{};
            column_open_ = false;
            column_end_ = split_.end_of(columns_.size());
        }
        if (offset + run == window_) return false;
    }
    return true;
}

std::vector<TraceColumn> ColumnScan::finish() {
    if (column_open_) columns_.push_back(column_);
    column_open_ = false;
    return std::move(columns_);
}

int render_main(int argc, char** argv, int first) {
    const Args args = parse_args(argc, argv, first, RENDER_USAGE);
    if (args.help) return print_usage(RENDER_USAGE);
    if (!args.error.empty()) return usage_error(RENDER_USAGE, args.error);
    if (args.operands.size() != 2) return usage_error(RENDER_USAGE, "render takes IN and OUT.png");
    const std::string& in_path = args.operands[0];
    uint64_t start = 0, count = UINT64_MAX, strips = 0, every = 0, width = 0;
    if (!number_option(args, "--start", start))
        return usage_error(RENDER_USAGE, "--start needs a sample number");
    if (!number_option(args, "--count", count) || count == 0)
        return usage_error(RENDER_USAGE, "--count needs a number of samples above 0");
    if (!number_option(args, "--every", every) || (args.has("--every") && every == 0))
        return usage_error(RENDER_USAGE, "--every needs a number of samples above 0");
    const uint64_t widest = static_cast<uint64_t>(render_max_columns_any());
    if (!number_option(args, "--width", width) ||
        (args.has("--width") && (width == 0 || width > widest)))
        return usage_error(RENDER_USAGE, "--width needs 1 to " + std::to_string(widest) +
                                             " columns (a picture is at most " +
                                             std::to_string(RENDER_MAX_WIDTH) + " pixels wide)");
    if (every != 0 && width != 0)
        return usage_error(RENDER_USAGE, "--every and --width both set the scale: give one");
    const bool zoom = args.has("--zoom");
    const bool zoomed_out = every != 0 || width != 0;
    if (zoom && zoomed_out)
        return usage_error(RENDER_USAGE,
                           "--zoom draws four pixels a sample, --every and --width many samples "
                           "a pixel: give one");
    core::ReadOptions options;
    std::string error;
    if (!rate_option(args, options.rate_hz, error)) return usage_error(RENDER_USAGE, error);
    const std::string picked = args.get("--channels");
    if (!picked.empty() && core::parse_u64(picked, strips)) {
        if (strips < 1 || strips > 8) return usage_error(RENDER_USAGE, "--channels N: 1 to 8");
    } else if (!picked.empty()) {
        options.channels = split_list(picked);
    }
    if (args.has("--from") && args.has("--format"))
        return usage_error(RENDER_USAGE, "--format is --from: give one");
    Args format_args = args;
    if (args.has("--format")) format_args.values["--from"] = args.get("--format");
    core::CaptureFormat format;
    if (!input_format(format_args, in_path, format, error)) {
        // Before, --from was the first sample: a script may still say so.
        uint64_t number = 0;
        if (core::parse_u64(format_args.get("--from"), number))
            error += "; the first sample is --start S";
        return usage_error(RENDER_USAGE, error);
    }
    if (const std::string other = other_image_extension(args.operands[1]); !other.empty())
        return usage_error(RENDER_USAGE, args.operands[1] + ": " + other +
                                             " is another image format; render writes PNG: "
                                             "name OUT .png, \"-\" or with no image extension");
    if (!output_is_not_input(in_path, args.operands[1], error)) return file_error(error);
    if (!binary_output_allowed(args, args.operands[1], "a PNG", error)) return file_error(error);

    // --width spreads the window over its columns: without --count the
    // window is the rest of the capture, whose length takes a reading first.
    ColumnSplit split;
    split.every = every;
    uint64_t window = count;
    if (width != 0) {
        if (!args.has("--count")) {
            if (read_once_only(in_path))
                return usage_error(RENDER_USAGE,
                                   "--width needs --count when IN can be read only once (standard "
                                   "input, a pipe)");
            uint64_t total = 0;
            if (!samples_by_size(in_path, format, total) &&
                !count_samples(in_path, format, options, total, error))
                return file_error(error);
            window = total > start ? total - start : 0;
        }
        split.window = window;
        split.columns = std::min(window, width);
    }

    core::CaptureInfo info;
    std::vector<std::string> labels;
    size_t max_columns = 0;
    bool laid_out = false;
    std::optional<ColumnScan> scan;
    // The strips from what the reader knows by its first samples (or its
    // end): the labels' width sets how much the picture holds.
    const auto lay_out = [&] {
        laid_out = true;
        std::vector<std::string> names = info.channel_names;
        if (format == core::CaptureFormat::raw) names = {"A", "B", "C", "D", "E", "F", "G", "H"};
        uint64_t n = strips;
        if (n == 0) n = std::clamp<uint64_t>(names.size() < 4 ? names.size() : 4, 1, 8);
        if (!options.channels.empty()) n = options.channels.size();
        labels = render_labels(static_cast<unsigned>(n), names);
        max_columns = static_cast<size_t>(render_max_columns(labels));
        scan.emplace(split, start, window, max_columns);
    };

    // Unzoomed, the samples are held (at most a picture's width of them);
    // zoomed out, only the columns, so any length is read in the same memory.
    const size_t cell = zoom ? 4 : 2;
    std::vector<uint8_t> samples;
    uint8_t previous = 0;
    uint64_t seen = 0;
    const auto unzoomed = [&](const uint8_t* s, size_t n) {
        const uint64_t take = std::min<uint64_t>(count, max_columns / cell + 1);
        for (size_t i = 0; i < n; ++i, ++seen) {
            if (seen + 1 == start) previous = s[i];
            if (seen < start) continue;
            if (samples.size() >= take) return false;
            samples.push_back(s[i]);
        }
        return samples.size() < take;
    };
    const bool read = core::read_capture_stream(
        in_path, format, options, info,
        [&](const uint8_t* s, size_t n) {
            if (!laid_out) lay_out();
            return zoomed_out ? scan->feed(s, n) : unzoomed(s, n);
        },
        error);
    print_warnings(info);
    if (!read) return file_error(error);
    if (!laid_out) lay_out();
    const std::vector<TraceColumn> columns = scan->finish();
    if (scan->too_wide() || samples.size() > max_columns / cell)
        return usage_error(RENDER_USAGE,
                           zoomed_out ? "the picture would be wider than 65535 pixels: choose "
                                        "--count or a larger --every"
                                      : "the picture would be wider than 65535 pixels: choose "
                                        "--count, --every or --width");
    if (start == 0 && !samples.empty()) previous = samples[0];
    const TraceImage img = zoomed_out ? render_columns(columns, labels)
                                      : render_traces(samples, previous, labels, zoom);
    OutputFile out;
    if (!out.open(args.operands[1], error)) return file_error(error);
    std::string png_error;
    const bool drawn = platform::png_write_indexed(
        out.get(), img.width, img.height, img.pixels.data(), platform::DEFAULT_DAC, png_error);
    // A failed write has marked the stream: close drops the file and names the reason.
    if (!out.close(drawn || std::ferror(out.get()) != 0, error))
        return file_error(
            error.empty() ? platform::printable_text(args.operands[1]) + ": " + png_error : error);
    return EXIT_OK;
}

}  // namespace tools
