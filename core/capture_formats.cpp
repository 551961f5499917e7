#include "core/capture_formats.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>

#include "core/file_replace.h"
#include "core/number_text.h"

namespace core {

namespace {

constexpr size_t CHUNK = 1 << 18;
// A file that asks for more samples than this is refused rather than read for hours.
constexpr uint64_t MAX_SAMPLES = 1ull << 36;
constexpr const char* VCD_IDS = "!\"#$%&'(";
constexpr const char* DEFAULT_NAMES[] = {"A", "B", "C", "D", "E", "F", "G", "H"};

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Collects samples and hands them on a chunk at a time.
class Emitter {
  public:
    explicit Emitter(const SampleSink& sink) : sink_(sink) { buffer_.reserve(CHUNK); }
    // False once the sink wants no more.
    bool put(uint8_t sample, uint64_t count = 1) {
        while (count-- > 0) {
            buffer_.push_back(sample);
            ++emitted_;
            if (buffer_.size() == CHUNK && !flush()) return false;
        }
        return !stopped_;
    }
    // A whole chunk at once, straight to the sink (raw captures).
    bool put_chunk(const uint8_t* samples, size_t count) {
        if (!flush() || count == 0) return !stopped_;
        emitted_ += count;
        stopped_ = !sink_(samples, count);
        return !stopped_;
    }
    bool flush() {
        if (!buffer_.empty() && !stopped_) stopped_ = !sink_(buffer_.data(), buffer_.size());
        buffer_.clear();
        return !stopped_;
    }
    uint64_t emitted() const { return emitted_; }
    bool stopped() const { return stopped_; }

  private:
    const SampleSink& sink_;
    std::vector<uint8_t> buffer_;
    uint64_t emitted_ = 0;
    bool stopped_ = false;
};

// Which of the file's channels become bits 0.., from --channels (names, or
// numbers from 1) or the first eight. -1 entries are not taken.
bool pick_channels(const std::vector<std::string>& names, const ReadOptions& options,
                   std::vector<int>& bit_of, CaptureInfo& info, std::string& error) {
    bit_of.assign(names.size(), -1);
    info.channel_names.clear();
    if (options.channels.empty()) {
        if (names.size() > MAX_CAPTURE_CHANNELS) {
            error = "the file has " + std::to_string(names.size()) +
                    " channels; pick at most 8 with --channels";
            return false;
        }
        for (size_t i = 0; i < names.size(); ++i) {
            bit_of[i] = static_cast<int>(i);
            info.channel_names.push_back(names[i]);
        }
        return true;
    }
    if (options.channels.size() > MAX_CAPTURE_CHANNELS) {
        error = "at most 8 channels can be picked";
        return false;
    }
    for (size_t k = 0; k < options.channels.size(); ++k) {
        const std::string& want = options.channels[k];
        int found = -1;
        for (size_t i = 0; i < names.size() && found < 0; ++i)
            if (names[i] == want) found = static_cast<int>(i);
        uint64_t number = 0;
        if (found < 0 && parse_u64(want, number) && number >= 1 && number <= names.size())
            found = static_cast<int>(number - 1);
        if (found < 0) {
            std::string list;
            for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
            error = "no channel \"" + want + "\" in the file (it has: " + list + ")";
            return false;
        }
        bit_of[static_cast<size_t>(found)] = static_cast<int>(k);
        info.channel_names.push_back(names[static_cast<size_t>(found)]);
    }
    return true;
}

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f != nullptr && f != stdin) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Opens a capture for reading: a regular file or standard input, never
// something that would block (a pipe by name) or a directory.
FilePtr open_input(const std::string& path, std::string& error) {
    if (path == "-") return FilePtr(stdin);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        error = path + ": not a regular file";
        return nullptr;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) error = path + ": " + std::strerror(errno);
    return FilePtr(f);
}

// --- raw ----------------------------------------------------------------------

bool read_raw(std::FILE* in, const std::string& path, Emitter& out, std::string& error) {
    std::vector<uint8_t> chunk(CHUNK);
    for (;;) {
        const size_t n = std::fread(chunk.data(), 1, chunk.size(), in);
        if (!out.put_chunk(chunk.data(), n)) return true;
        if (n < chunk.size()) break;
    }
    if (std::ferror(in)) {
        error = path + ": read error";
        return false;
    }
    return true;
}

// --- VCD ----------------------------------------------------------------------

// Whitespace-separated tokens of a text stream (CR is whitespace too).
class Tokens {
  public:
    explicit Tokens(std::FILE* in) : in_(in) {}
    bool next(std::string& token) {
        token.clear();
        int c;
        while ((c = std::getc(in_)) != EOF && std::isspace(c)) {
        }
        if (c == EOF) return false;
        do {
            token.push_back(static_cast<char>(c));
            if (token.size() > 4096) return true;  // a runaway token ends here
        } while ((c = std::getc(in_)) != EOF && !std::isspace(c));
        return true;
    }

    void skip_line() {
        int c;
        while ((c = std::getc(in_)) != EOF && c != '\n') {
        }
    }

  private:
    std::FILE* in_;
};

// Skips to the next "$end"; the tokens before it, joined by blanks.
bool until_end(Tokens& t, std::string& text) {
    std::string token;
    text.clear();
    while (t.next(token)) {
        if (token == "$end") return true;
        text += (text.empty() ? "" : " ") + token;
        if (text.size() > 65536) text.resize(65536);
    }
    return false;
}

// A $timescale value ("1 us", "10ns") in femtoseconds.
bool parse_timescale(const std::string& text, uint64_t& fs) {
    std::string s;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) s.push_back(c);
    size_t digits = 0;
    while (digits < s.size() && std::isdigit(static_cast<unsigned char>(s[digits]))) ++digits;
    uint64_t number = 0;
    if (!parse_u64(s.substr(0, digits), number) || (number != 1 && number != 10 && number != 100))
        return false;
    const std::string unit = s.substr(digits);
    static const std::pair<const char*, uint64_t> UNITS[] = {
        {"s", 1000000000000000ull}, {"ms", 1000000000000ull}, {"us", 1000000000ull},
        {"ns", 1000000ull},         {"ps", 1000ull},          {"fs", 1ull}};
    for (const auto& [name, scale] : UNITS) {
        if (unit == name) {
            fs = number * scale;
            return true;
        }
    }
    return false;
}

bool read_vcd(std::FILE* in, const std::string& path, const ReadOptions& options, CaptureInfo& info,
              Emitter& out, std::string& error) {
    Tokens t(in);
    std::string token, text;
    uint64_t unit_fs = 0;
    uint64_t own_rate = 0;
    std::vector<std::string> names;
    std::vector<std::string> ids;
    bool definitions_done = false;
    while (!definitions_done) {
        if (!t.next(token)) {
            error = path + ": the VCD ends before $enddefinitions";
            return false;
        }
        if (token == "$timescale") {
            until_end(t, text);
            if (!parse_timescale(text, unit_fs)) {
                error = path + ": unknown $timescale \"" + text + "\"";
                return false;
            }
        } else if (token == "$var") {
            std::vector<std::string> f;
            std::string v;
            while (t.next(v) && v != "$end") f.push_back(v);
            if (f.size() < 4) {
                error = path + ": a $var without type, width, id and name";
                return false;
            }
            if (f[1] != "1") {
                error = path + ": wire " + f[3] + " is " + f[1] +
                        " bits wide; only 1-bit wires are read";
                return false;
            }
            ids.push_back(f[2]);
            names.push_back(f[3]);
        } else if (token == "$comment") {
            until_end(t, text);
            const std::string key = "kvtool samplerate ";
            if (text.rfind(key, 0) == 0) parse_u64(text.substr(key.size()), own_rate);
        } else if (token == "META") {
            // sigrok-cli 0.7.2 puts "META samplerate: N" before its VCD.
            t.skip_line();
            info.warnings.push_back("skipped a line \"META ...\" before the VCD");
        } else if (token == "$enddefinitions") {
            until_end(t, text);
            definitions_done = true;
        } else if (!token.empty() && token[0] == '$') {
            // $date, $version, $scope, $upscope and sections of other tools.
            until_end(t, text);
        } else {
            error = path + ": not a VCD (\"" + token.substr(0, 20) + "\" before $enddefinitions)";
            return false;
        }
    }
    if (unit_fs == 0) {
        error = path + ": the VCD has no $timescale";
        return false;
    }
    std::vector<int> bit_of;
    if (!pick_channels(names, options, bit_of, info, error)) {
        error = path + ": " + error;
        return false;
    }
    // Each sample lasts one timescale unit, or 1/rate.
    const uint64_t rate = options.rate_hz != 0 ? options.rate_hz : own_rate;
    info.rate_hz =
        rate != 0 ? rate : (1000000000000000ull % unit_fs == 0 ? 1000000000000000ull / unit_fs : 0);
    const auto index_of = [&](uint64_t time) -> uint64_t {
        if (rate == 0) return time;
        const unsigned __int128 fs = static_cast<unsigned __int128>(time) * unit_fs;
        return static_cast<uint64_t>(fs * rate / 1000000000000000ull);
    };
    uint8_t state = 0;
    bool seen_time = false;
    uint64_t changes_since_time = 0;
    while (t.next(token)) {
        if (token[0] == '#') {
            if (token.size() > 1 && token[1] == '-') {
                error = path + ": a negative time stamp " + token;
                return false;
            }
            uint64_t time = 0;
            if (!parse_u64(token.substr(1), time)) {
                error = path + ": a bad time stamp \"" + token.substr(0, 24) + "\"";
                return false;
            }
            const uint64_t index = index_of(time);
            if (index > MAX_SAMPLES) {
                error = path + ": time stamp " + token + " is too far out";
                return false;
            }
            if (index > out.emitted() && !out.put(state, index - out.emitted())) return true;
            seen_time = true;
            changes_since_time = 0;
            continue;
        }
        if (token[0] == '$') continue;  // $dumpvars, $dumpall, $dumpon, $dumpoff, $end
        char value = token[0];
        std::string id = token.substr(1);
        if (value == 'b' || value == 'B' || value == 'r' || value == 'R') {
            std::string vector_id;
            t.next(vector_id);
            for (size_t i = 0; i < ids.size(); ++i) {
                if (ids[i] == vector_id && bit_of[i] >= 0) {
                    error = path + ": a vector value for wire " + names[i];
                    return false;
                }
            }
            continue;
        }
        value = static_cast<char>(std::tolower(static_cast<unsigned char>(value)));
        if (value != '0' && value != '1' && value != 'x' && value != 'z') {
            error = path + ": a bad value change \"" + token.substr(0, 24) + "\"";
            return false;
        }
        for (size_t i = 0; i < ids.size(); ++i) {
            if (ids[i] != id || bit_of[i] < 0) continue;
            const uint8_t bit = static_cast<uint8_t>(1u << bit_of[i]);
            state = static_cast<uint8_t>(value == '1' ? state | bit : state & ~bit);
        }
        ++changes_since_time;
    }
    // Changes after the last time stamp last one sample; a closing time stamp
    // without changes ends the capture there.
    if (!seen_time || changes_since_time != 0) out.put(state);
    return true;
}

// --- sigrok session (.sr) -----------------------------------------------------

struct ZipCloser {
    void operator()(zip_t* z) const {
        if (z != nullptr) zip_discard(z);
    }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const {
        if (f != nullptr) zip_fclose(f);
    }
};

bool zip_read_whole(zip_t* z, const char* name, std::string& text, size_t limit) {
    std::unique_ptr<zip_file_t, ZipFileCloser> f(zip_fopen(z, name, 0));
    if (!f) return false;
    char buffer[4096];
    zip_int64_t n;
    while ((n = zip_fread(f.get(), buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(n));
        if (text.size() > limit) return false;
    }
    return n == 0;
}

bool read_sr(const std::string& path, const ReadOptions& options, CaptureInfo& info, Emitter& out,
             std::string& error) {
    if (path == "-") {
        error = "a sigrok session cannot be read from standard input: name the file";
        return false;
    }
    int zerr = 0;
    std::unique_ptr<zip_t, ZipCloser> z(zip_open(path.c_str(), ZIP_RDONLY, &zerr));
    if (!z) {
        error = path + ": not a readable sigrok session (a damaged or truncated zip)";
        return false;
    }
    std::string metadata;
    if (!zip_read_whole(z.get(), "metadata", metadata, 1 << 20)) {
        error = path + ": the sigrok session has no readable metadata";
        return false;
    }
    // The [device 1] section: capturefile, unitsize, samplerate, probeN=NAME.
    std::string capturefile = "logic-1";
    uint64_t unitsize = 1, total_probes = 0, rate = 0;
    std::vector<std::pair<uint64_t, std::string>> probes;
    bool in_device = false;
    size_t from = 0;
    while (from < metadata.size()) {
        size_t to = metadata.find('\n', from);
        if (to == std::string::npos) to = metadata.size();
        std::string line = metadata.substr(from, to - from);
        from = to + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            in_device = line.rfind("[device 1]", 0) == 0;
            continue;
        }
        const size_t eq = line.find('=');
        if (!in_device || eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "capturefile") capturefile = value;
        if (key == "unitsize") parse_u64(value, unitsize);
        if (key == "total probes") parse_u64(value, total_probes);
        if (key == "samplerate") rate = parse_rate(value);
        uint64_t n = 0;
        if (key.rfind("probe", 0) == 0 && parse_u64(key.substr(5), n) && n >= 1 && n <= 64)
            probes.emplace_back(n, value);
    }
    if (unitsize < 1 || unitsize > 8) {
        error = path + ": unitsize " + std::to_string(unitsize) + " (1 to 8 are read)";
        return false;
    }
    if (rate == 0) {
        error = path + ": the sigrok session has no sample rate (or a rate of 0)";
        return false;
    }
    info.rate_hz = rate;
    std::sort(probes.begin(), probes.end());
    std::vector<std::string> names;
    std::vector<uint64_t> probe_bits;
    for (const auto& [n, name] : probes) {
        if (n > unitsize * 8) continue;
        names.push_back(name);
        probe_bits.push_back(n - 1);
    }
    if (names.empty()) {
        error = path + ": the sigrok session names no logic channels";
        return false;
    }
    std::vector<int> bit_of;
    if (!pick_channels(names, options, bit_of, info, error)) {
        error = path + ": " + error;
        return false;
    }
    // A table from each byte of a sample to its bits in ours.
    std::vector<std::array<uint8_t, 256>> table(unitsize);
    for (auto& t : table) t.fill(0);
    for (size_t i = 0; i < names.size(); ++i) {
        if (bit_of[i] < 0) continue;
        const size_t byte = probe_bits[i] / 8;
        const unsigned bit = probe_bits[i] % 8;
        for (unsigned v = 0; v < 256; ++v)
            if (v & (1u << bit)) table[byte][v] |= static_cast<uint8_t>(1u << bit_of[i]);
    }
    std::vector<uint8_t> buffer(CHUNK * unitsize);
    std::vector<uint8_t> partial;  // a sample split over two logic files
    bool found_any = false;
    for (uint64_t part = 1;; ++part) {
        const std::string name = capturefile + "-" + std::to_string(part);
        std::unique_ptr<zip_file_t, ZipFileCloser> f(zip_fopen(z.get(), name.c_str(), 0));
        if (!f) {
            if (part == 1 && zip_name_locate(z.get(), capturefile.c_str(), 0) >= 0) {
                f.reset(zip_fopen(z.get(), capturefile.c_str(), 0));  // an old session: one file
            }
            if (!f) break;
        }
        found_any = true;
        zip_int64_t n;
        while ((n = zip_fread(f.get(), buffer.data(), buffer.size())) > 0) {
            partial.insert(partial.end(), buffer.begin(), buffer.begin() + n);
            size_t i = 0;
            for (; i + unitsize <= partial.size(); i += unitsize) {
                uint8_t sample = 0;
                for (size_t b = 0; b < unitsize; ++b) sample |= table[b][partial[i + b]];
                if (!out.put(sample)) return true;
            }
            partial.erase(partial.begin(), partial.begin() + static_cast<std::ptrdiff_t>(i));
        }
        if (n < 0) {
            error = path + ": " + name + " is damaged";
            return false;
        }
        if (zip_name_locate(z.get(), capturefile.c_str(), 0) >= 0 && part == 1 &&
            zip_name_locate(z.get(), (capturefile + "-1").c_str(), 0) < 0)
            break;
    }
    if (!found_any) {
        error = path + ": the sigrok session holds no " + capturefile + " data";
        return false;
    }
    return true;
}

// --- CSV ----------------------------------------------------------------------

bool read_line(std::FILE* in, std::string& line) {
    line.clear();
    int c;
    while ((c = std::getc(in)) != EOF && c != '\n') {
        if (line.size() < 65536) line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return c != EOF || !line.empty();
}

std::vector<std::string> split_csv(const std::string& line) {
    std::vector<std::string> fields;
    size_t from = 0;
    for (;;) {
        size_t to = line.find(',', from);
        std::string f = line.substr(from, to == std::string::npos ? std::string::npos : to - from);
        while (!f.empty() && std::isspace(static_cast<unsigned char>(f.back()))) f.pop_back();
        while (!f.empty() && std::isspace(static_cast<unsigned char>(f.front()))) f.erase(0, 1);
        fields.push_back(f);
        if (to == std::string::npos) break;
        from = to + 1;
    }
    return fields;
}

bool read_csv(std::FILE* in, const std::string& path, const ReadOptions& options, CaptureInfo& info,
              Emitter& out, std::string& error) {
    std::string line;
    std::vector<std::string> header;
    uint64_t line_number = 0;
    while (read_line(in, line)) {
        ++line_number;
        if (line.empty() || line[0] == ';') continue;
        if (line.rfind("META samplerate:", 0) == 0) {
            // sigrok-cli puts this before its own header: not CSV.
            info.warnings.push_back("skipped \"" + line + "\"");
            uint64_t r = parse_rate(line.substr(16));
            if (r != 0 && info.rate_hz == 0) info.rate_hz = r;
            continue;
        }
        header = split_csv(line);
        break;
    }
    if (header.empty()) {
        info.channel_names.clear();
        return true;  // an empty capture
    }
    // Ours: "sample,A,B,..." and a row a change; otherwise every row is a sample.
    const bool indexed = lower(header[0]) == "sample";
    std::vector<std::string> names(header.begin() + (indexed ? 1 : 0), header.end());
    // sigrok names every column "logic": number them.
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i].empty() || names[i] == "logic") names[i] = std::to_string(i + 1);
    std::vector<int> bit_of;
    if (!pick_channels(names, options, bit_of, info, error)) {
        error = path + ": " + error;
        return false;
    }
    uint8_t state = 0;
    bool any_row = false;
    while (read_line(in, line)) {
        ++line_number;
        if (line.empty() || line[0] == ';') continue;
        const std::vector<std::string> f = split_csv(line);
        if (f.size() != header.size()) {
            error = path + ": line " + std::to_string(line_number) + " has " +
                    std::to_string(f.size()) + " fields, the header " +
                    std::to_string(header.size());
            return false;
        }
        uint64_t index = out.emitted();
        if (indexed && (!parse_u64(f[0], index) || index < out.emitted() || index > MAX_SAMPLES)) {
            error = path + ": line " + std::to_string(line_number) + ": a bad sample number";
            return false;
        }
        if (indexed && index > out.emitted() && !out.put(state, index - out.emitted())) return true;
        uint8_t sample = 0;
        for (size_t i = 0; i < names.size(); ++i) {
            const std::string& v = f[i + (indexed ? 1 : 0)];
            if (v != "0" && v != "1") {
                error = path + ": line " + std::to_string(line_number) + ": \"" + v.substr(0, 16) +
                        "\" is no level (0 or 1)";
                return false;
            }
            if (bit_of[i] >= 0 && v == "1") sample |= static_cast<uint8_t>(1u << bit_of[i]);
        }
        state = sample;
        any_row = true;
        if (!out.put(state)) return true;
    }
    (void)any_row;
    return true;
}

// --- writing ------------------------------------------------------------------

std::vector<std::string> names_for(const std::vector<uint8_t>& samples,
                                   const WriteOptions& options) {
    if (!options.channel_names.empty()) return options.channel_names;
    bool high_bits = false;
    for (uint8_t s : samples) high_bits |= (s & 0xF0) != 0;
    return std::vector<std::string>(DEFAULT_NAMES, DEFAULT_NAMES + (high_bits ? 8 : 4));
}

// The VCD timescale and the length of a sample in its units.
void vcd_time_base(uint64_t rate, std::string& timescale, uint64_t& period) {
    static const std::pair<const char*, uint64_t> UNITS[] = {{"1 s", 1000000000000000ull},
                                                             {"100 ms", 100000000000000ull},
                                                             {"10 ms", 10000000000000ull},
                                                             {"1 ms", 1000000000000ull},
                                                             {"100 us", 100000000000ull},
                                                             {"10 us", 10000000000ull},
                                                             {"1 us", 1000000000ull},
                                                             {"100 ns", 100000000ull},
                                                             {"10 ns", 10000000ull},
                                                             {"1 ns", 1000000ull},
                                                             {"100 ps", 100000ull},
                                                             {"10 ps", 10000ull},
                                                             {"1 ps", 1000ull},
                                                             {"100 fs", 100ull},
                                                             {"10 fs", 10ull},
                                                             {"1 fs", 1ull}};
    const uint64_t period_fs = 1000000000000000ull / std::max<uint64_t>(rate, 1);
    for (const auto& [name, fs] : UNITS) {
        if (period_fs % fs == 0) {
            timescale = name;
            period = period_fs / fs;
            return;
        }
    }
    timescale = "1 fs";
    period = std::max<uint64_t>(period_fs, 1);
}

std::string vcd_text(const std::vector<uint8_t>& samples, const std::vector<std::string>& names,
                     uint64_t rate) {
    std::string timescale;
    uint64_t period = 1;
    vcd_time_base(rate, timescale, period);
    std::string s = "$version kvtool $end\n$comment kvtool samplerate " + std::to_string(rate) +
                    " $end\n$timescale " + timescale + " $end\n$scope module kalvero $end\n";
    for (size_t i = 0; i < names.size(); ++i)
        s += "$var wire 1 " + std::string(1, VCD_IDS[i]) + " " + names[i] + " $end\n";
    s += "$upscope $end\n$enddefinitions $end\n";
    const unsigned mask = (1u << names.size()) - 1;
    unsigned previous = 0;
    for (size_t k = 0; k < samples.size(); ++k) {
        const unsigned v = samples[k] & mask;
        if (k != 0 && v == previous) continue;
        s += "#" + std::to_string(static_cast<uint64_t>(k) * period) + "\n";
        if (k == 0) s += "$dumpvars\n";
        for (size_t i = 0; i < names.size(); ++i) {
            if (k == 0 || ((v ^ previous) >> i & 1)) {
                s += (v >> i & 1) ? '1' : '0';
                s += VCD_IDS[i];
                s += '\n';
            }
        }
        if (k == 0) s += "$end\n";
        previous = v;
    }
    // The closing time: the length survives.
    s += "#" + std::to_string(static_cast<uint64_t>(samples.size()) * period) + "\n";
    return s;
}

std::string csv_text(const std::vector<uint8_t>& samples, const std::vector<std::string>& names,
                     bool every) {
    std::string s = "sample";
    for (const std::string& n : names) s += "," + n;
    s += "\n";
    const unsigned mask = (1u << names.size()) - 1;
    for (size_t k = 0; k < samples.size(); ++k) {
        const unsigned v = samples[k] & mask;
        // Every change, and the last sample: the length survives.
        if (!every && k != 0 && k + 1 != samples.size() && v == (samples[k - 1] & mask)) continue;
        s += std::to_string(k);
        for (size_t i = 0; i < names.size(); ++i) s += (v >> i & 1) ? ",1" : ",0";
        s += "\n";
    }
    return s;
}

bool write_text_file(const std::string& path, const std::string& text, std::string& error) {
    if (path == "-") {
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
            std::fflush(stdout) != 0) {
            error = "standard output: write error";
            return false;
        }
        return true;
    }
    struct stat old {};
    const bool exists = ::stat(path.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        error = path + ": not a regular file";
        return false;
    }
    switch (replace_file(path, reinterpret_cast<const uint8_t*>(text.data()), text.size())) {
        case ReplaceResult::written:
            return true;
        case ReplaceResult::not_created:
            error = path + ": cannot create the file (" + std::strerror(errno) + ")";
            return false;
        case ReplaceResult::not_written:
            error = path + ": write error";
            return false;
    }
    return false;
}

bool write_sr(const std::string& path, const std::vector<uint8_t>& samples,
              const std::vector<std::string>& names, uint64_t rate, std::string& error) {
    if (path == "-") {
        error = "a sigrok session cannot be written to standard output: name the file";
        return false;
    }
    // Built in memory, then written beside the old file and renamed over it.
    zip_error_t zerror;
    zip_error_init(&zerror);
    zip_source_t* memory = zip_source_buffer_create(nullptr, 0, 0, &zerror);
    zip_t* z = memory ? zip_open_from_source(memory, ZIP_TRUNCATE, &zerror) : nullptr;
    if (z == nullptr) {
        if (memory) zip_source_free(memory);
        error = path + ": cannot build the session";
        return false;
    }
    zip_source_keep(memory);
    std::string metadata =
        "[global]\nsigrok version=0.5.2\n\n[device 1]\ncapturefile=logic-1\n"
        "total probes=" +
        std::to_string(names.size()) + "\nsamplerate=" + std::to_string(rate) +
        "\ntotal analog=0\n";
    for (size_t i = 0; i < names.size(); ++i)
        metadata += "probe" + std::to_string(i + 1) + "=" + names[i] + "\n";
    metadata += "unitsize=1\n";
    const unsigned mask = (1u << names.size()) - 1;
    std::vector<std::string> parts;
    constexpr size_t PART_BYTES = 4 << 20;  // sigrok's own chunk size
    for (size_t at = 0; at < samples.size(); at += PART_BYTES) {
        std::string part(samples.begin() + static_cast<std::ptrdiff_t>(at),
                         samples.begin() + static_cast<std::ptrdiff_t>(
                                               std::min(samples.size(), at + PART_BYTES)));
        for (char& c : part) c = static_cast<char>(static_cast<unsigned char>(c) & mask);
        parts.push_back(std::move(part));
    }
    if (parts.empty()) parts.emplace_back();
    // libzip reads the data only when the archive is closed: it must live till then.
    const std::string version = "2";
    const auto add = [&](const std::string& name, const std::string& data) {
        zip_source_t* s = zip_source_buffer(z, data.data(), data.size(), 0);
        return s != nullptr && zip_file_add(z, name.c_str(), s, ZIP_FL_OVERWRITE) >= 0;
    };
    bool ok = add("version", version) && add("metadata", metadata);
    for (size_t i = 0; i < parts.size() && ok; ++i)
        ok = add("logic-1-" + std::to_string(i + 1), parts[i]);
    ok = ok && zip_close(z) == 0;
    if (!ok) {
        if (!ok) zip_discard(z);
        zip_source_free(memory);
        error = path + ": cannot build the session";
        return false;
    }
    std::string bytes;
    if (zip_source_open(memory) == 0) {
        char buffer[65536];
        zip_int64_t n;
        while ((n = zip_source_read(memory, buffer, sizeof buffer)) > 0)
            bytes.append(buffer, static_cast<size_t>(n));
        zip_source_close(memory);
    }
    zip_source_free(memory);
    return write_text_file(path, bytes, error);
}

}  // namespace

CaptureFormat format_from_name(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return CaptureFormat::raw;
    const std::string ext = lower(path.substr(dot + 1));
    if (ext == "vcd") return CaptureFormat::vcd;
    if (ext == "sr") return CaptureFormat::sr;
    if (ext == "csv") return CaptureFormat::csv;
    return CaptureFormat::raw;
}

bool format_from_text(const std::string& text, CaptureFormat& format) {
    for (CaptureFormat f :
         {CaptureFormat::raw, CaptureFormat::vcd, CaptureFormat::sr, CaptureFormat::csv}) {
        if (text == format_text(f)) {
            format = f;
            return true;
        }
    }
    return false;
}

const char* format_text(CaptureFormat format) {
    switch (format) {
        case CaptureFormat::vcd:
            return "vcd";
        case CaptureFormat::sr:
            return "sr";
        case CaptureFormat::csv:
            return "csv";
        case CaptureFormat::raw:
            break;
    }
    return "raw";
}

CaptureFormat format_from_content(const uint8_t* head, size_t count) {
    if (count >= 4 && std::memcmp(head, "PK\x03\x04", 4) == 0) return CaptureFormat::sr;
    size_t i = 0;
    // sigrok-cli's text outputs begin with a stray "META samplerate: N" line.
    if (count >= 5 && std::memcmp(head, "META ", 5) == 0) {
        while (i < count && head[i] != '\n') ++i;
    }
    while (i < count && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n'))
        ++i;
    static const char* const SECTIONS[] = {"$date",    "$version", "$timescale",
                                           "$comment", "$scope",   "$var"};
    for (const char* s : SECTIONS) {
        const size_t n = std::strlen(s);
        if (count - i >= n && std::memcmp(head + i, s, n) == 0) return CaptureFormat::vcd;
    }
    return CaptureFormat::raw;
}

bool read_capture_stream(const std::string& path, CaptureFormat format, const ReadOptions& options,
                         CaptureInfo& info, const SampleSink& sink, std::string& error) {
    info = CaptureInfo{};
    Emitter out(sink);
    bool ok = false;
    if (format == CaptureFormat::sr) {
        ok = read_sr(path, options, info, out, error);
    } else {
        FilePtr in = open_input(path, error);
        if (!in) return false;
        switch (format) {
            case CaptureFormat::raw:
                info.rate_hz = options.rate_hz;
                info.channel_names.assign(DEFAULT_NAMES, DEFAULT_NAMES + 8);
                ok = read_raw(in.get(), path, out, error);
                break;
            case CaptureFormat::vcd:
                ok = read_vcd(in.get(), path, options, info, out, error);
                break;
            case CaptureFormat::csv:
                ok = read_csv(in.get(), path, options, info, out, error);
                if (options.rate_hz != 0) info.rate_hz = options.rate_hz;
                break;
            case CaptureFormat::sr:
                break;
        }
    }
    if (options.rate_hz != 0) info.rate_hz = options.rate_hz;
    return ok && (out.flush() || out.stopped());
}

bool read_capture_samples(const std::string& path, CaptureFormat format, const ReadOptions& options,
                          CaptureInfo& info, std::vector<uint8_t>& samples, std::string& error,
                          size_t limit) {
    samples.clear();
    return read_capture_stream(
        path, format, options, info,
        [&](const uint8_t* s, size_t n) {
            const size_t take = std::min(n, limit - samples.size());
            samples.insert(samples.end(), s, s + take);
            return samples.size() < limit;
        },
        error);
}

bool write_capture(const std::string& path, CaptureFormat format,
                   const std::vector<uint8_t>& samples, const WriteOptions& options,
                   std::string& error) {
    const std::vector<std::string> names = names_for(samples, options);
    const uint64_t rate = options.rate_hz != 0 ? options.rate_hz : 1000000;
    switch (format) {
        case CaptureFormat::raw:
            return write_text_file(path, std::string(samples.begin(), samples.end()), error);
        case CaptureFormat::vcd:
            return write_text_file(path, vcd_text(samples, names, rate), error);
        case CaptureFormat::csv:
            return write_text_file(path, csv_text(samples, names, options.every_sample), error);
        case CaptureFormat::sr:
            return write_sr(path, samples, names, rate, error);
    }
    return false;
}

CaptureFormat format_of_file(const std::string& path) {
    const CaptureFormat named = format_from_name(path);
    if (path == "-") return named;
    CaptureFormat seen = CaptureFormat::raw;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t head[64];
        seen = format_from_content(head, std::fread(head, 1, sizeof head, f));
        std::fclose(f);
    }
    return seen != CaptureFormat::raw ? seen : named;
}

bool write_whole_file(const std::string& path, const std::string& bytes, std::string& error) {
    return write_text_file(path, bytes, error);
}

bool read_any_capture(const std::string& path, std::vector<uint8_t>& samples, std::string& error,
                      size_t limit) {
    CaptureFormat format = format_of_file(path);
    if (format == CaptureFormat::csv) format = CaptureFormat::raw;  // only by content here
    CaptureInfo info;
    if (format != CaptureFormat::raw &&
        read_capture_samples(path, format, ReadOptions{}, info, samples, error, limit))
        return true;
    std::string raw_error;
    if (read_capture_samples(path, CaptureFormat::raw, ReadOptions{}, info, samples, raw_error,
                             limit + 1)) {
        if (samples.size() <= limit) return true;
        error = "capture file " + path + " is larger than " + std::to_string(limit >> 20) + " MiB";
        return false;
    }
    error = "cannot open capture file " + raw_error;
    return false;
}

std::string rate_text(uint64_t rate) {
    if (rate >= 1000000000 && rate % 1000000000 == 0)
        return std::to_string(rate / 1000000000) + " GHz";
    if (rate >= 1000000 && rate % 1000000 == 0) return std::to_string(rate / 1000000) + " MHz";
    if (rate >= 1000 && rate % 1000 == 0) return std::to_string(rate / 1000) + " kHz";
    return std::to_string(rate) + " Hz";
}

uint64_t parse_rate(const std::string& text) {
    std::string s;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) s.push_back(c);
    size_t digits = 0;
    while (digits < s.size() &&
           (std::isdigit(static_cast<unsigned char>(s[digits])) || s[digits] == '.'))
        ++digits;
    const std::string number = s.substr(0, digits), unit = lower(s.substr(digits));
    uint64_t scale = 0;
    if (unit.empty() || unit == "hz") scale = 1;
    if (unit == "khz") scale = 1000;
    if (unit == "mhz") scale = 1000000;
    if (unit == "ghz") scale = 1000000000;
    if (scale == 0 || number.empty()) return 0;
    // "2.5 MHz": whole hertz.
    const size_t dot = number.find('.');
    uint64_t whole = 0, fraction = 0, fraction_scale = 1;
    if (!parse_u64(number.substr(0, dot), whole) && dot != 0) return 0;
    if (dot != std::string::npos) {
        const std::string f = number.substr(dot + 1);
        if (f.size() > 9 || (!f.empty() && !parse_u64(f, fraction))) return 0;
        for (size_t i = 0; i < f.size(); ++i) fraction_scale *= 10;
    }
    if (whole > UINT64_MAX / scale) return 0;
    return whole * scale + fraction * scale / fraction_scale;
}

}  // namespace core
