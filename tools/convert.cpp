#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/capture_formats.h"
#include "core/number_text.h"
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
    // The row every command that writes a binary OUT has, with what it also
    // means here.
    {FORCE_OPTION.name, nullptr,
     "write an OUT of more than 1 GiB, or a binary OUT to standard output though it is a "
     "terminal",
     nullptr, false, FORCE_OPTION.alias},
};

// The warning in convert_main spells this rate out as 1 MHz, so the two must change together.
constexpr uint64_t ASSUMED_RATE_HZ = 1000000;

// What a format written to a terminal would be, or nullptr for text.
const char* binary_format(core::CaptureFormat format) {
    // Formats that fall to the default are written to a terminal without a check, so a new binary
    // format needs its own case here.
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
    // For standard input this starts as true, which skips the read below: looking through it would
    // use up the samples that the conversion needs.
    bool high_bits = path == "-";
    core::CaptureInfo info;
    if (!high_bits && !core::read_capture_stream(
                          path, core::CaptureFormat::raw, core::ReadOptions{}, info,
                          [&](const uint8_t* s, size_t n) {
                              // A sample of 0x13 has bit 4 set (0x13 & 0xF0 is 0x10) and ends the
                              // search; 0x0F does not. Returning false stops the reader early, and
                              // the code counts on that not being reported as a failure.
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

// An output larger than this is written only with --force.
constexpr uint64_t LARGE_OUTPUT_BYTES = uint64_t{1} << 30;
// The room of an output that fills no disk (a device, a pipe, a terminal).
constexpr uint64_t NO_DISK = UINT64_MAX;

// The room on the disk OUT is written to ("-": where standard output goes);
// NO_DISK for a device or a pipe, which are written where they are, and where
// the file system does not say.
uint64_t room_for(const std::string& out_path) {
    struct stat info {};
    struct statvfs disk {};
    if (out_path == "-") {
        if (::fstat(STDOUT_FILENO, &info) != 0 || !S_ISREG(info.st_mode) ||
            ::fstatvfs(STDOUT_FILENO, &disk) != 0)
            return NO_DISK;
    } else if (::stat(out_path.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode) || ::statvfs(out_path.c_str(), &disk) != 0) return NO_DISK;
    } else {
        const size_t slash = out_path.rfind('/');
        const std::string folder = slash == std::string::npos ? "."
                                   : slash == 0               ? "/"
                                                              : out_path.substr(0, slash);
        if (::statvfs(folder.c_str(), &disk) != 0) return NO_DISK;
    }
    const uint64_t blocks = disk.f_bavail,
                   block = disk.f_frsize != 0 ? disk.f_frsize : disk.f_bsize;
    return block != 0 && blocks > (NO_DISK - 1) / block ? NO_DISK - 1 : blocks * block;
}

// "1.5 GiB", "64.0 KiB", "300 bytes".
std::string size_text(uint64_t bytes) {
    static const char* const UNITS[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (bytes < 1024) return core::count_text(bytes, "byte", "bytes");
    double value = static_cast<double>(bytes);
    size_t unit = 0;
    for (value /= 1024; value >= 1024 && unit + 1 < std::size(UNITS); value /= 1024) ++unit;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, UNITS[unit]);
    return text;
}

// A stream that counts what a writer writes and passes it on to `to` (or,
// without one, only counts); a write that would take the count past `limit`
// fails (EFBIG), which ends the conversion.
class CountingStream {
  public:
    CountingStream(std::FILE* to, uint64_t limit) : to_(to), limit_(limit) {}
    ~CountingStream() { close(); }
    CountingStream(const CountingStream&) = delete;
    CountingStream& operator=(const CountingStream&) = delete;

    bool open(std::string& error) {
        const cookie_io_functions_t io{nullptr, &CountingStream::write, nullptr, nullptr};
        file_ = ::fopencookie(this, "w", io);
        // Unbuffered: the writers buffer, and the count must be at hand at once.
        if (file_ == nullptr || std::setvbuf(file_, nullptr, _IONBF, 0) != 0) {
            error = std::string("cannot count the output (") + std::strerror(errno) + ")";
            return false;
        }
        return true;
    }
    std::FILE* get() const { return file_; }
    bool over() const { return over_; }
    uint64_t bytes() const { return bytes_; }
    void close() {
        if (file_ != nullptr) std::fclose(file_);
        file_ = nullptr;
    }

  private:
    // A failure is told by writing nothing (with errno), never by -1: glibc
    // takes a cookie's -1 as a count, and its unbuffered fwrite then reads
    // past the caller's data.
    static ssize_t write(void* cookie, const char* data, size_t count) {
        auto* self = static_cast<CountingStream*>(cookie);
        if (count > self->limit_ - self->bytes_) {
            self->over_ = true;
            errno = EFBIG;
            return 0;
        }
        if (self->to_ != nullptr && std::fwrite(data, 1, count, self->to_) != count) return 0;
        self->bytes_ += count;
        return static_cast<ssize_t>(count);
    }

    std::FILE* to_;
    uint64_t limit_;
    uint64_t bytes_ = 0;
    bool over_ = false;
    std::FILE* file_ = nullptr;
};

struct Conversion {
    const std::string& in_path;
    core::CaptureFormat in_format;
    const core::ReadOptions& options;
    core::CaptureFormat out_format;
    core::WriteOptions write;
    const std::vector<std::string>& raw_names;
};

// The input read and written to `out` in the output's format. False with
// `error` for the input, or `write_error` for the output. `quiet`: no
// warning of the writer's (the pass that measures the output).
bool run_conversion(const Conversion& c, std::FILE* out, bool quiet, core::CaptureInfo& info,
                    std::string& error, std::string& write_error) {
    const std::unique_ptr<core::CaptureWriter> writer =
        core::make_capture_writer(c.out_format, out);
    core::WriteOptions write = c.write;
    bool begun = false, write_failed = false;
    // The header from what the reader knows by its first samples (or its end).
    const auto begin = [&] {
        begun = true;
        write.rate_hz = info.rate_hz != 0 ? info.rate_hz : ASSUMED_RATE_HZ;
        // A session and a VCD keep a rate; one the input did not give is a guess.
        if (info.rate_hz == 0 && !quiet &&
            (c.out_format == core::CaptureFormat::sr || c.out_format == core::CaptureFormat::vcd))
            std::fputs("kvtool: warning: no --rate: the samples are written at 1 MHz\n", stderr);
        write.channel_names =
            c.in_format == core::CaptureFormat::raw ? c.raw_names : info.channel_names;
        write_failed = !writer->begin(write, write_error);
        return !write_failed;
    };
    const bool read = core::read_capture_stream(
        c.in_path, c.in_format, c.options, info,
        [&](const uint8_t* s, size_t n) {
            if (!begun && !begin()) return false;
            write_failed = !writer->write(s, n, write_error);
            return !write_failed;
        },
        error);
    if (!read) return false;
    if (!write_failed && (begun || begin())) write_failed = !writer->finish(write_error);
    return !write_failed;
}

}  // namespace

const Usage CONVERT_USAGE = {
    "convert", "IN OUT", CONVERT_OPTIONS,
    "Converts between raw (one byte a sample, bit i = channel i), vcd, sr (sigrok session) "
    "and csv, chosen by the extension or by --from/--to. An OUT on a disk is written only where "
    "it fits in the free space, and past 1 GiB only with --force."};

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

    // A few bytes of CSV or VCD may stand for 2^36 samples: a disk file is
    // neither to fill its disk nor to pass 1 GiB without --force. The count
    // of the output's bytes goes along with the writing and stops it at the
    // limit, which leaves a disk with twice 1 GiB free at least as much
    // again. Where writing up to the limit could fill the disk (with
    // --force, or where less is free) or could not be taken back (standard
    // output), the output is measured first: the conversion run once into
    // nothing but the count, stopped at the limit (standard input, read
    // once, cannot be).
    const bool force = args.has("--force");
    const uint64_t room = room_for(out_path);
    const bool on_disk = room != NO_DISK;
    const uint64_t limit = !on_disk ? NO_DISK : force ? room : std::min(room, LARGE_OUTPUT_BYTES);
    const bool measure_first =
        on_disk && in_path != "-" && (force || out_path == "-" || room / 2 < LARGE_OUTPUT_BYTES);
    const Conversion conversion{in_path, in_format, options, out_format, write, raw_names};
    // `written`: what standard output, which cannot be taken back, got of it.
    const auto too_large = [&](uint64_t written) {
        const std::string name = out_path == "-" ? "standard output" : out_path;
        const std::string part =
            written == 0 || out_path != "-" ? "" : "; it holds the first " + size_text(written);
        if (limit == room) {
            return file_error(name + ": the output would take more than the " + size_text(room) +
                              " free on its disk" + part);
        }
        return file_error(name + ": the output would take more than 1 GiB (" + size_text(room) +
                          " free on its disk): give --force to write it" + part);
    };
    if (measure_first) {
        CountingStream count(nullptr, limit);
        core::CaptureInfo info;
        std::string write_error;
        if (!count.open(error)) return file_error(error);
        const bool measured =
            run_conversion(conversion, count.get(), true, info, error, write_error);
        if (count.over()) return too_large(0);
        if (!measured) {
            // A bad input is told before any output is made.
            print_warnings(info);
            return file_error(error.empty() ? write_error : error);
        }
    }

    // From reader to writer a chunk at a time: memory stays the same for any length.
    OutputFile out;
    if (!out.open(out_path, error)) return file_error(error);
    CountingStream through(out.get(), limit);
    core::CaptureInfo info;
    std::string write_error;
    const bool done = through.open(error) &&
                      run_conversion(conversion, through.get(), false, info, error, write_error);
    print_warnings(info);
    const bool over = through.over();
    through.close();
    if (over) {
        std::string ignored;
        out.close(false, ignored);
        return too_large(through.bytes());
    }
    if (!done && !error.empty()) {
        out.close(false, error);
        return file_error(error);
    }
    if (!done) {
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
