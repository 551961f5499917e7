// Value Change Dump: the readers of waveform viewers take it, and other
// analysers write it. Read: 1-bit wires, each sample one timescale unit or
// 1/rate; written: one wire a channel, a line a change.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/capture_io.h"
#include "platform/printable_text.h"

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

namespace {

constexpr uint64_t FS_PER_SECOND = 1000000000000000ull;

struct Wire {
    std::string id, name;
    uint64_t width = 1;
};

// What the definitions say: the wires, the timescale and a sample rate when
// a writer left one (ours: "kvtool samplerate N"; sigrok-cli: "Acquisition
// with 4/4 channels at 16 MHz").
struct VcdHeader {
    std::vector<Wire> wires;
    uint64_t unit_fs = 0;
    uint64_t rate_hz = 0;
};

uint64_t rate_in_comment(const std::string& text) {
    const std::string own = "kvtool samplerate ";
    uint64_t rate = 0;
    if (text.rfind(own, 0) == 0 && parse_u64(text.substr(own.size()), rate)) return rate;
    const size_t at = text.rfind(" at ");
    if (text.rfind("Acquisition with ", 0) == 0 && at != std::string::npos)
        return parse_rate(text.substr(at + 4));
    return 0;
}

bool read_header(Tokens& t, const std::string& path, VcdHeader& header, CaptureInfo& info,
                 std::string& error) {
    std::string token, text;
    for (;;) {
        if (!t.next(token)) {
            error = path + ": the VCD ends before $enddefinitions";
            note_failure(info, ReadReason::vcd_no_enddefinitions);
            return false;
        }
        if (token == "$timescale") {
            until_end(t, text);
            if (!parse_timescale(text, header.unit_fs)) {
                error = path + ": unknown $timescale \"" + platform::printable_text(text) + "\"";
                note_failure(info, ReadReason::vcd_unknown_timescale, {text.substr(0, 24)});
                return false;
            }
        } else if (token == "$var") {
            std::vector<std::string> f;
            std::string v;
            while (t.next(v) && v != "$end") f.push_back(v);
            Wire wire;
            if (f.size() < 4 || !parse_u64(f[1], wire.width) || wire.width == 0) {
                error = path + ": a $var without type, width, id and name";
                note_failure(info, ReadReason::vcd_bad_var);
                return false;
            }
            wire.id = f[2];
            wire.name = f[3];
            header.wires.push_back(std::move(wire));
        } else if (token == "$comment") {
            until_end(t, text);
            if (header.rate_hz == 0) header.rate_hz = rate_in_comment(text);
        } else if (token == "META") {
            // sigrok-cli 0.7.2 puts "META samplerate: N" before its VCD.
            t.skip_line();
            info.warnings.push_back("skipped a line \"META ...\" before the VCD");
        } else if (token == "$enddefinitions") {
            until_end(t, text);
            break;
        } else if (!token.empty() && token[0] == '$') {
            // $date, $version, $scope, $upscope and sections of other tools.
            until_end(t, text);
        } else {
            error = path + ": not a VCD (\"" + platform::printable_text(token.substr(0, 20)) +
                    "\" before $enddefinitions)";
            note_failure(info, ReadReason::vcd_not_vcd, {token.substr(0, 20)});
            return false;
        }
    }
    if (header.unit_fs == 0) {
        error = path + ": the VCD has no $timescale";
        note_failure(info, ReadReason::vcd_no_timescale);
        return false;
    }
    return true;
}

std::string width_error(const Wire& wire) {
    return "wire " + platform::printable_text(wire.name) + " is " + std::to_string(wire.width) +
           " bits wide; only 1-bit wires are read (pick them with --wires)";
}

// The 1-bit wires become channels; a wider one (a simulator's buses) is left
// out, unless it is picked by name or stands among the first four, which
// would be A-D: that is refused, naming it, rather than shifting the rest.
bool pick_wires(const VcdHeader& header, const ReadOptions& options,
                std::unordered_map<std::string, uint8_t>& bits_of_id, CaptureInfo& info,
                std::string& error) {
    std::vector<std::string> names;
    std::vector<const Wire*> narrow;
    std::string left_out;
    for (size_t i = 0; i < header.wires.size(); ++i) {
        const Wire& w = header.wires[i];
        if (w.width == 1) {
            names.push_back(w.name);
            narrow.push_back(&w);
            continue;
        }
        const bool picked = std::find(options.channels.begin(), options.channels.end(), w.name) !=
                            options.channels.end();
        const bool named_narrow =
            std::any_of(header.wires.begin(), header.wires.end(),
                        [&](const Wire& o) { return o.width == 1 && o.name == w.name; });
        if ((picked && !named_narrow) || (options.channels.empty() && i < 4)) {
            error = width_error(w);
            note_failure(info, ReadReason::vcd_wide_wire, {w.name, std::to_string(w.width)});
            return false;
        }
        left_out += (left_out.empty() ? "" : ", ") + platform::printable_text(w.name);
    }
    if (!left_out.empty())
        info.warnings.push_back("left out the wires wider than one bit: " + left_out);
    std::vector<uint8_t> bits_of;
    if (!pick_channels(names, options, bits_of, info, error)) return false;
    // Every 1-bit wire's id is known (0: not taken); wires may share an id.
    for (size_t i = 0; i < narrow.size(); ++i) bits_of_id[narrow[i]->id] |= bits_of[i];
    return true;
}

// A time stamp's number; false with the reason.
bool time_of(const std::string& token, const std::string& path, uint64_t& time, CaptureInfo& info,
             std::string& error) {
    if (token.size() > 1 && token[1] == '-') {
        error = path + ": a negative time stamp " + platform::printable_text(token.substr(0, 24));
        note_failure(info, ReadReason::vcd_negative_time, {token.substr(0, 24)});
        return false;
    }
    if (!parse_u64(token.substr(1), time)) {
        error =
            path + ": a bad time stamp \"" + platform::printable_text(token.substr(0, 24)) + "\"";
        note_failure(info, ReadReason::vcd_bad_time, {token.substr(0, 24)});
        return false;
    }
    return true;
}

// A first look at the value changes of a VCD that gives no sample rate: the
// closest two time stamps set it (a sample each), and times that go back
// are refused here, before anything is read.
bool closest_times(Tokens& t, const std::string& path, uint64_t& spacing, CaptureInfo& info,
                   std::string& error) {
    std::string token;
    bool seen = false;
    uint64_t previous = 0;
    spacing = 0;
    while (t.next(token)) {
        if (token[0] != '#') {
            if (token[0] == 'b' || token[0] == 'B' || token[0] == 'r' || token[0] == 'R')
                t.next(token);  // the vector's id
            continue;
        }
        uint64_t time = 0;
        if (!time_of(token, path, time, info, error)) return false;
        if (seen && time < previous) {
            error = path + ": time goes back at " + platform::printable_text(token);
            note_failure(info, ReadReason::vcd_time_goes_back, {token.substr(0, 24)});
            return false;
        }
        if (seen && time > previous && (spacing == 0 || time - previous < spacing))
            spacing = time - previous;
        previous = time;
        seen = true;
    }
    return true;
}

}  // namespace

bool read_vcd(ByteStream& in, const std::string& path, const ReadOptions& options,
              CaptureInfo& info, Emitter& out, std::string& error) {
    Tokens header_tokens(in);
    VcdHeader header;
    if (!read_header(header_tokens, path, header, info, error)) return false;
    std::unordered_map<std::string, uint8_t> bits_of_id;
    if (!pick_wires(header, options, bits_of_id, info, error)) {
        error = path + ": " + error;
        return false;
    }
    // A sample is 1/rate (the one asked for, else the file's own), rounded to
    // the nearest: a writer's times are exact only to its timescale. With no
    // rate, the closest two time stamps are a sample apart.
    unsigned __int128 per_time = 1, per_sample = 1;
    uint64_t rate = options.rate_hz != 0 ? options.rate_hz : header.rate_hz;
    std::unique_ptr<ByteStream> kept;
    ByteStream* body = &in;
    if (rate != 0) {
        per_time = static_cast<unsigned __int128>(header.unit_fs) * rate;
        per_sample = FS_PER_SECOND;
    } else {
        uint64_t start = 0;
        if (!in.tell(start) || !in.seek(start)) {
            // Standard input is read once: the rest is kept aside to be read twice.
            if (!(kept = keep_aside(in, path, info, error))) return false;
            body = kept.get();
            start = 0;
        }
        Tokens scan(*body);
        uint64_t spacing = 0;
        if (!closest_times(scan, path, spacing, info, error)) return false;
        if (body->failed() || !body->seek(start)) {
            error = path + ": read error";
            note_failure(info, ReadReason::read_error);
            return false;
        }
        if (spacing != 0) {
            per_sample = spacing;
            const unsigned __int128 period_fs =
                static_cast<unsigned __int128>(spacing) * header.unit_fs;
            rate = static_cast<uint64_t>((FS_PER_SECOND + period_fs / 2) / period_fs);
        } else if (FS_PER_SECOND % header.unit_fs == 0) {
            rate = FS_PER_SECOND / header.unit_fs;
        }
    }
    info.rate_hz = rate;
    const auto index_of = [&](uint64_t time) -> unsigned __int128 {
        return (static_cast<unsigned __int128>(time) * per_time + per_sample / 2) / per_sample;
    };
    Tokens t(*body);
    std::string token;
    uint8_t state = 0;
    bool seen_time = false;
    uint64_t previous_time = 0;
    uint64_t changes_since_time = 0;
    while (t.next(token)) {
        if (token[0] == '#') {
            uint64_t time = 0;
            if (!time_of(token, path, time, info, error)) return false;
            if (seen_time && time < previous_time) {
                error = path + ": time goes back at " + platform::printable_text(token);
                note_failure(info, ReadReason::vcd_time_goes_back, {token.substr(0, 24)});
                return false;
            }
            const unsigned __int128 index = index_of(time);
            if (index > MAX_CAPTURE_SAMPLES) {
                error =
                    path + ": time stamp " + platform::printable_text(token) + " is too far out";
                note_failure(info, ReadReason::vcd_time_too_far, {token.substr(0, 24)});
                return false;
            }
            const uint64_t at = static_cast<uint64_t>(index);
            if (at > out.emitted() && !out.put(state, at - out.emitted())) return true;
            seen_time = true;
            previous_time = time;
            changes_since_time = 0;
            continue;
        }
        if (token[0] == '$') continue;  // $dumpvars, $dumpall, $dumpon, $dumpoff, $end
        char value = static_cast<char>(std::tolower(static_cast<unsigned char>(token[0])));
        std::string id = token.substr(1);
        if (value == 'b' || value == 'r') {
            // A vector value: a wide wire's, which is not read, or a 1-bit
            // wire written as a vector ("b1 !"), whose one bit is.
            const std::string bits = id;
            t.next(id);
            const auto wire = bits_of_id.find(id);
            if (wire == bits_of_id.end() || wire->second == 0) continue;
            if (value == 'r' || bits.empty()) {
                error = path + ": a real value for a 1-bit wire (\"" +
                        platform::printable_text(token.substr(0, 24)) + "\")";
                note_failure(info, ReadReason::vcd_real_value, {token.substr(0, 24)});
                return false;
            }
            value = static_cast<char>(std::tolower(static_cast<unsigned char>(bits.back())));
        }
        if (value != '0' && value != '1' && value != 'x' && value != 'z') {
            error = path + ": a bad value change \"" +
                    platform::printable_text(token.substr(0, 24)) + "\"";
            note_failure(info, ReadReason::vcd_bad_value, {token.substr(0, 24)});
            return false;
        }
        const auto wire = bits_of_id.find(id);
        if (wire != bits_of_id.end())
            state =
                static_cast<uint8_t>(value == '1' ? state | wire->second : state & ~wire->second);
        ++changes_since_time;
    }
    if (body->failed()) {
        error = path + ": read error";
        note_failure(info, ReadReason::read_error);
        return false;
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
    // A section's keyword: "$date", "$timescale", "$scope", "$var", ... (a
    // raw capture of the analyser never holds a "$", 24h).
    if (i == count || head[i] != '$') return false;
    size_t letters = 0;
    while (i + 1 + letters < count && head[i + 1 + letters] >= 'a' && head[i + 1 + letters] <= 'z')
        ++letters;
    const size_t after = i + 1 + letters;
    return letters > 0 && (after == count || std::isspace(head[after]));
}

namespace {

// The VCD timescale a capture at `rate` is written in: the coarsest unit a
// sample is a whole number of (1 MHz: 1 us), else one that splits a sample
// into at least ten, so that the reader's rounding to the nearest sample
// gives every sample back at a rate the units do not divide (9729606 Hz).
void vcd_time_base(uint64_t rate, std::string& timescale, uint64_t& unit_fs) {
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
    rate = std::max<uint64_t>(rate, 1);
    const bool whole = FS_PER_SECOND % rate == 0;
    const uint64_t period_fs = FS_PER_SECOND / rate;
    for (const auto& [name, fs] : UNITS) {
        if (whole ? period_fs % fs == 0 : fs * 10 <= period_fs) {
            timescale = name;
            unit_fs = fs;
            return;
        }
    }
    timescale = "1 fs";
    unit_fs = 1;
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
        uint64_t unit_fs = 1;
        vcd_time_base(options.rate_hz, timescale, unit_fs);
        per_unit_ =
            static_cast<unsigned __int128>(std::max<uint64_t>(options.rate_hz, 1)) * unit_fs;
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
            out_.put_number(time_of(index_));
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
        out_.put_number(time_of(index_));
        out_.put('\n');
        out_.flush();
        return out_.check(error);
    }

  private:
    // Sample `index`'s time in timescale units, to the nearest.
    uint64_t time_of(uint64_t index) const {
        const unsigned __int128 fs = static_cast<unsigned __int128>(index) * FS_PER_SECOND;
        return static_cast<uint64_t>((fs + per_unit_ / 2) / per_unit_);
    }

    WriteBuffer out_;
    size_t channels_ = 0;
    unsigned mask_ = 0;
    unsigned __int128 per_unit_ = 1000000000;  // rate x unit, in fs/s
    uint64_t index_ = 0;
    unsigned previous_ = 0;
};

}  // namespace

std::unique_ptr<CaptureWriter> make_vcd_writer(std::FILE* out) {
    return std::make_unique<VcdWriter>(out);
}

}  // namespace core
