#include "core/capture_formats.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>

#include "core/capture_io.h"
#include "core/file_replace.h"
#include "core/number_text.h"
#include "platform/printable_text.h"

namespace core {

namespace {

// One row a format: what names it, how its first bytes show it, its reader
// and its writer. A new format is a file of its own and a row here.
struct FormatRow {
    // Must equal the row's position in FORMATS, since row_of uses it as an index.
    CaptureFormat id;
    const char* name;       // on a command line: --from, --to
    const char* extension;  // of a file name, lower case
    // Whether a file's first bytes are of this format; none: known by name only.
    bool (*sniff)(const uint8_t* head, size_t count);
    bool (*read)(ByteStream& in, const std::string& path, const ReadOptions& options,
                 CaptureInfo& info, Emitter& out, std::string& error);
    std::unique_ptr<CaptureWriter> (*write)(std::FILE* out);
};

constexpr FormatRow FORMATS[] = {
    {CaptureFormat::raw, "raw", "bin", nullptr, read_raw, make_raw_writer},
    {CaptureFormat::vcd, "vcd", "vcd", looks_like_vcd, read_vcd, make_vcd_writer},
    {CaptureFormat::sr, "sr", "sr", looks_like_sr, read_sr, make_sr_writer},
    {CaptureFormat::csv, "csv", "csv", looks_like_csv, read_csv, make_csv_writer},
};

// Evaluated at compile time: a row added out of the enum's order stops the build instead of
// pairing a format with another's reader.
constexpr bool rows_in_enum_order() {
    for (size_t i = 0; i < std::size(FORMATS); ++i)
        if (static_cast<size_t>(FORMATS[i].id) != i) return false;
    return true;
}
static_assert(rows_in_enum_order(), "FORMATS is indexed by CaptureFormat");

const FormatRow& row_of(CaptureFormat format) {
    const size_t i = static_cast<size_t>(format);
    return FORMATS[i < std::size(FORMATS) ? i : 0];
}

// Opens a capture for reading: a regular file, never something that would
// block (a pipe by name) or a directory.
std::unique_ptr<ByteStream> open_input(const std::string& path, CaptureInfo& info,
                                       std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const std::string why = std::strerror(errno);
        error = platform::printable_text(path) + ": " + why;
        note_failure(info, ReadReason::cannot_open, {why});
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = platform::printable_text(path) + ": not a regular file";
        note_failure(info, ReadReason::not_regular_file);
        return nullptr;
    }
    return std::make_unique<ByteStream>(fd, true);
}

// The channel names a whole capture is written with when none are given:
// A-D, and E-H too when a sample sets bits 4-7.
std::vector<std::string> names_for(const uint8_t* samples, size_t count,
                                   const WriteOptions& options) {
    if (!options.channel_names.empty()) return options.channel_names;
    const bool high_bits =
        std::any_of(samples, samples + count, [](uint8_t s) { return (s & 0xF0) != 0; });
    return std::vector<std::string>(DEFAULT_CHANNEL_NAMES,
                                    DEFAULT_CHANNEL_NAMES + (high_bits ? 8 : 4));
}

}  // namespace

// Only the last extension counts, in any case: "a.VCD" is vcd, "a.vcd.old" is raw. A dot before
// the last slash belongs to a directory, so "runs.v2/capture" has no extension.
CaptureFormat format_from_name(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return CaptureFormat::raw;
    const std::string ext = lower_text(path.substr(dot + 1));
    for (const FormatRow& f : FORMATS)
        if (ext == f.extension) return f.id;
    return CaptureFormat::raw;
}

// The match is exact, capitals included. On false, format keeps its old value.
bool format_from_text(const std::string& text, CaptureFormat& format) {
    for (const FormatRow& f : FORMATS) {
        if (text == f.name) {
            format = f.id;
            return true;
        }
    }
    return false;
}

const char* format_text(CaptureFormat format) {
    return row_of(format).name;
}

std::vector<std::string> format_names() {
    std::vector<std::string> names;
    for (const FormatRow& f : FORMATS) names.push_back(f.name);
    return names;
}

CaptureFormat format_from_content(const uint8_t* head, size_t count) {
    for (const FormatRow& f : FORMATS)
        if (f.sniff != nullptr && f.sniff(head, count)) return f.id;
    return CaptureFormat::raw;
}

namespace {

// What the formats are known by: enough for sigrok's comment lines before a
// CSV header.
constexpr size_t HEAD_BYTES = 4096;

// `judge` of the first bytes of `path` ("-": standard input, looked at and
// not taken: the reading starts with these bytes again); `otherwise` when
// the file cannot be read.
template <typename Judge>
auto judge_head(const std::string& path, Judge judge, decltype(judge(nullptr, 0)) otherwise) {
    if (path == "-") {
        const uint8_t* head = nullptr;
        const size_t n = standard_input().peek(HEAD_BYTES, head);
        return judge(head, n);
    }
    const int fd = open_regular_file(path.c_str());
    if (fd < 0) return otherwise;
    std::vector<uint8_t> head(HEAD_BYTES);
    const size_t n = read_up_to(fd, head.data(), head.size());
    ::close(fd);
    return judge(head.data(), n);
}

CaptureFormat content_format(const std::string& path) {
    return judge_head(path, format_from_content, CaptureFormat::raw);
}

}  // namespace

CaptureFormat format_of_file(const std::string& path) {
    const CaptureFormat seen = content_format(path);
    return seen != CaptureFormat::raw ? seen : format_from_name(path);
}

bool reads_as_text(const std::string& path) {
    return judge_head(path, looks_like_text, false);
}

bool read_capture_stream(const std::string& path, CaptureFormat format, const ReadOptions& options,
                         CaptureInfo& info, const SampleSink& sink, std::string& error) {
    info = CaptureInfo{};
    std::unique_ptr<ByteStream> file;
    if (path != "-" && !(file = open_input(path, info, error))) return false;
    ByteStream& in = file ? *file : standard_input();
    Emitter out(sink);
    // A rate asked for is the capture's from its first sample on.
    const auto set_rate = [&] {
        if (options.rate_hz != 0) info.rate_hz = options.rate_hz;
    };
    out.on_start(set_rate);
    // The readers name the file in their messages: as a message may show it.
    const bool ok =
        row_of(format).read(in, platform::printable_text(path), options, info, out, error);
    set_rate();
    if (ok) out.flush();
    return ok;
}

bool read_capture_samples(const std::string& path, CaptureFormat format, const ReadOptions& options,
                          CaptureInfo& info, std::vector<uint8_t>& samples, std::string& error,
                          size_t limit) {
    samples.clear();
    return read_capture_stream(
        path, format, options, info,
        [&](const uint8_t* s, size_t n) {
            // The size never exceeds limit, so the subtraction can't wrap. With a limit of 100 and
            // 90 held, a block of 40 adds 10 and the sink then returns false, which ends the
            // reading.
            const size_t take = std::min(n, limit - samples.size());
            samples.insert(samples.end(), s, s + take);
            return samples.size() < limit;
        },
        error);
}

std::unique_ptr<CaptureWriter> make_capture_writer(CaptureFormat format, std::FILE* out) {
    return row_of(format).write(out);
}

bool capture_bytes(CaptureFormat format, const uint8_t* samples, size_t count,
                   const WriteOptions& options, std::string& bytes, std::string& error) {
    WriteOptions header = options;
    header.channel_names = names_for(samples, count, options);
    char* memory_bytes = nullptr;
    size_t size = 0;
    std::FILE* memory = ::open_memstream(&memory_bytes, &size);
    if (memory == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    bool ok;
    {
        const std::unique_ptr<CaptureWriter> writer = make_capture_writer(format, memory);
        ok = writer->begin(header, error) && writer->write(samples, count, error) &&
             writer->finish(error);
    }
    ok = std::fclose(memory) == 0 && ok;
    bytes = ok ? std::string(memory_bytes, size) : std::string();
    std::free(memory_bytes);
    if (!ok && error.empty()) error = "out of memory";
    return ok;
}

bool write_capture(const std::string& path, CaptureFormat format,
                   const std::vector<uint8_t>& samples, const WriteOptions& options,
                   std::string& error) {
    std::string text;
    if (!capture_bytes(format, samples.data(), samples.size(), options, text, error)) {
        error = platform::printable_text(path) + ": " + error;
        return false;
    }
    return write_whole_file(path, text, error);
}

bool write_whole_file(const std::string& path, const std::string& bytes, std::string& error) {
    // "-" is standard output; a file by the rule of every output (file_replace.h).
    OutputFile out;
    if (!out.open(path, error)) return false;
    const bool whole = std::fwrite(bytes.data(), 1, bytes.size(), out.get()) == bytes.size();
    // A failed write has marked the stream: close drops the file and names the reason.
    return out.close(true, error) && whole;
}

bool read_any_capture(const std::string& path, std::vector<uint8_t>& samples, std::string& error,
                      size_t limit) {
    // By content only: a name says nothing here.
    const CaptureFormat format = content_format(path);
    CaptureInfo info;
    if (format != CaptureFormat::raw &&
        read_capture_samples(path, format, ReadOptions{}, info, samples, error, limit))
        return true;
    std::string raw_error;
    if (read_capture_samples(path, CaptureFormat::raw, ReadOptions{}, info, samples, raw_error,
                             limit + 1)) {
        if (samples.size() <= limit) return true;
        error = "capture file " + platform::printable_text(path) + " is larger than " +
                std::to_string(limit >> 20) + " MiB";
        return false;
    }
    error = "cannot open capture file " + raw_error;
    return false;
}

// Takes the largest unit that divides the rate evenly, so no digits are lost: 2000000 is "2 MHz",
// 2500000 is "2500 kHz".
std::string rate_text(uint64_t rate) {
    if (rate >= 1000000000 && rate % 1000000000 == 0)
        return std::to_string(rate / 1000000000) + " GHz";
    if (rate >= 1000000 && rate % 1000000 == 0) return std::to_string(rate / 1000000) + " MHz";
    if (rate >= 1000 && rate % 1000 == 0) return std::to_string(rate / 1000) + " kHz";
    return std::to_string(rate) + " Hz";
}

// Returns 0 for text that is no rate, so a rate of zero can't be told from an error. Blanks are
// dropped anywhere and the unit may be in any case.
uint64_t parse_rate(const std::string& text) {
    std::string s;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) s.push_back(c);
    size_t digits = 0;
    while (digits < s.size() &&
           (std::isdigit(static_cast<unsigned char>(s[digits])) || s[digits] == '.'))
        ++digits;
    const std::string number = s.substr(0, digits), unit = lower_text(s.substr(digits));
    uint64_t scale = 0;
    if (unit.empty() || unit == "hz") scale = 1;
    if (unit == "khz") scale = 1000;
    if (unit == "mhz") scale = 1000000;
    if (unit == "ghz") scale = 1000000000;
    if (scale == 0 || number.empty()) return 0;
    // "2.5 MHz": whole hertz.
    const size_t dot = number.find('.');
    uint64_t whole = 0, fraction = 0, fraction_scale = 1;
    // A number starting with the dot has no whole part, which stays 0: ".5 MHz" is 500000.
    if (!parse_u64(number.substr(0, dot), whole) && dot != 0) return 0;
    if (dot != std::string::npos) {
        const std::string f = number.substr(dot + 1);
        // Nine digits at most, so that fraction * scale stays below 10^18 and fits 64 bits even
        // for GHz. A second dot fails here, as part of the fraction.
        if (f.size() > 9 || (!f.empty() && !parse_u64(f, fraction))) return 0;
        for (size_t i = 0; i < f.size(); ++i) fraction_scale *= 10;
    }
    if (whole > UINT64_MAX / scale) return 0;
    // "2.5 MHz" is 2 * 1000000 + 5 * 1000000 / 10 = 2500000. Multiplying before dividing keeps the
    // fraction; what is left below one hertz is cut, so "1.5 Hz" is 1.
    return whole * scale + fraction * scale / fraction_scale;
}

}  // namespace core
