// Value Change Dump: the readers of waveform viewers take it, and other
// analysers write it. Read: 1-bit wires, each sample one timescale unit or
// 1/rate; written: one wire a channel, a line a change.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "core/capture_io.h"

namespace core {

namespace {

constexpr const char* VCD_IDS = "!\"#$%&'(";

// Whitespace-separated tokens of a text stream (CR is whitespace too).
class Tokens {
  public:
    explicit Tokens(ByteStream& in) : in_(in) {}
    bool next(std::string& token) {
        token.clear();
        int c;
        while ((c = in_.get()) != EOF && std::isspace(c)) {
        }
        if (c == EOF) return false;
        do {
            token.push_back(static_cast<char>(c));
            if (token.size() > 4096) return true;  // a runaway token ends here
        } while ((c = in_.get()) != EOF && !std::isspace(c));
        return true;
    }

    void skip_line() {
        int c;
        while ((c = in_.get()) != EOF && c != '\n') {
        }
    }

  private:
    ByteStream& in_;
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

}  // namespace

bool read_vcd(ByteStream& in, const std::string& path, const ReadOptions& options,
              CaptureInfo& info, Emitter& out, std::string& error) {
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
            if (index > MAX_CAPTURE_SAMPLES) {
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

bool looks_like_vcd(const uint8_t* head, size_t count) {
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
        if (count - i >= n && std::memcmp(head + i, s, n) == 0) return true;
    }
    return false;
}

namespace {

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

// A time stamp a change; the first sample with $dumpvars of every wire; a
// closing time stamp, so the length survives.
class VcdWriter : public CaptureWriter {
  public:
    explicit VcdWriter(std::FILE* out) : out_(out) {}

    bool begin(const WriteOptions& given, std::string& error) override {
        const WriteOptions options = writer_options(given);
        channels_ = options.channel_names.size();
        mask_ = (1u << channels_) - 1;
        std::string timescale;
        vcd_time_base(options.rate_hz, timescale, period_);
        out_.put("$version kvtool $end\n$comment kvtool samplerate " +
                 std::to_string(options.rate_hz) + " $end\n$timescale " + timescale +
                 " $end\n$scope module kalvero $end\n");
        for (size_t i = 0; i < channels_; ++i)
            out_.put("$var wire 1 " + std::string(1, VCD_IDS[i]) + " " + options.channel_names[i] +
                     " $end\n");
        out_.put("$upscope $end\n$enddefinitions $end\n");
        return out_.check(error);
    }

    bool write(const uint8_t* samples, size_t count, std::string& error) override {
        for (size_t k = 0; k < count; ++k, ++index_) {
            const unsigned v = samples[k] & mask_;
            if (index_ != 0 && v == previous_) continue;
            out_.put('#');
            out_.put_number(index_ * period_);
            out_.put('\n');
            if (index_ == 0) out_.put("$dumpvars\n", 10);
            for (size_t i = 0; i < channels_; ++i) {
                if (index_ == 0 || ((v ^ previous_) >> i & 1)) {
                    out_.put((v >> i & 1) ? '1' : '0');
                    out_.put(VCD_IDS[i]);
                    out_.put('\n');
                }
            }
            if (index_ == 0) out_.put("$end\n", 5);
            previous_ = v;
        }
        return out_.check(error);
    }

    bool finish(std::string& error) override {
        out_.put('#');
        out_.put_number(index_ * period_);
        out_.put('\n');
        out_.flush();
        return out_.check(error);
    }

  private:
    WriteBuffer out_;
    size_t channels_ = 0;
    unsigned mask_ = 0;
    uint64_t period_ = 1;
    uint64_t index_ = 0;
    unsigned previous_ = 0;
};

}  // namespace

std::unique_ptr<CaptureWriter> make_vcd_writer(std::FILE* out) {
    return std::make_unique<VcdWriter>(out);
}

}  // namespace core
