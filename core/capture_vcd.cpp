// Value Change Dump: the readers of waveform viewers take it, and other
// analysers write it. Read: 1-bit wires, and single bits of wider ones (a
// simulator's buses) where they are picked, each sample one timescale unit or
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

// A $var: its id, its reference's name without the index, and the index as
// the reference gives it ("[3]", "[7:0]"; a bus without one is [width-1:0]).
struct Wire {
    std::string id, name;
    std::string type;
    uint64_t width = 1;
    bool indexed = false;  // the reference has an index
    int64_t msb = 0, lsb = 0;
    bool single = false;  // a 1-bit wire with its bit's index ("[3]")

    bool bus() const { return width > 1; }
    bool real() const { return type == "real" || type == "realtime"; }
    // The name a 1-bit wire goes by ("d[3]" for one bit of a vector dumped
    // on its own), or a bus's with its range ("data[7:0]").
    std::string shown() const {
        if (single) return name + "[" + std::to_string(msb) + "]";
        if (bus() && indexed)
            return name + "[" + std::to_string(msb) + ":" + std::to_string(lsb) + "]";
        return name;
    }
    // The weight (a power of two) in the bus's value of bit `index`, false
    // when the bus has no such bit.
    bool bit_at(int64_t index, uint64_t& weight) const {
        const int64_t high = indexed ? msb : static_cast<int64_t>(width) - 1;
        const int64_t low = indexed ? lsb : 0;
        if (index < std::min(high, low) || index > std::max(high, low)) return false;
        weight = static_cast<uint64_t>(high >= low ? index - low : low - index);
        return weight < width;
    }
    int64_t low_index() const { return indexed ? lsb : 0; }
    int64_t high_index() const { return indexed ? msb : static_cast<int64_t>(width) - 1; }
};

// A decimal index, signed as Verilog's may be.
bool parse_index(const std::string& text, int64_t& value) {
    const bool negative = !text.empty() && text[0] == '-';
    uint64_t magnitude = 0;
    if (!parse_u64(negative ? text.substr(1) : text, magnitude) || magnitude > (1ull << 62))
        return false;
    value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

// "[3]" or "[7:0]" into the wire; false when it is neither.
bool take_index(const std::string& text, Wire& wire) {
    if (text.size() < 3 || text.front() != '[' || text.back() != ']') return false;
    const std::string inside = text.substr(1, text.size() - 2);
    const size_t colon = inside.find(':');
    if (colon == std::string::npos) {
        if (!parse_index(inside, wire.msb)) return false;
        wire.lsb = wire.msb;
    } else if (!parse_index(inside.substr(0, colon), wire.msb) ||
               !parse_index(inside.substr(colon + 1), wire.lsb)) {
        return false;
    }
    wire.indexed = true;
    return true;
}

// The reference of a $var: its name, and an index after it, apart
// ("data [7:0]") or joined ("data[7:0]"). An index that reads as none stays
// part of the name.
void take_reference(const std::vector<std::string>& f, Wire& wire) {
    wire.name = f[3];
    std::string index;
    for (size_t i = 4; i < f.size(); ++i) index += f[i];
    if (index.empty()) {
        const size_t open = wire.name.rfind('[');
        if (open == std::string::npos || open == 0 || wire.name.back() != ']') return;
        index = wire.name.substr(open);
        Wire trial = wire;
        if (take_index(index, trial)) {
            wire = trial;
            wire.name.resize(open);
        }
        return;
    }
    take_index(index, wire);
}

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
            wire.type = f[0];
            wire.id = f[2];
            take_reference(f, wire);
            // An index that spans another width than the wire's says nothing
            // of its bits; a 1-bit wire's names the one bit it is.
            const int64_t span =
                (wire.msb >= wire.lsb ? wire.msb - wire.lsb : wire.lsb - wire.msb) + 1;
            if (wire.indexed && static_cast<uint64_t>(span) != wire.width) wire.indexed = false;
            wire.single = wire.indexed && !wire.bus();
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

// Where a channel's level comes from: the 1-bit wires by id, and single bits
// of buses by the bus's id and the bit's weight in its value.
struct BusBit {
    uint64_t weight = 0;  // bit number from the value's right end
    uint8_t bits = 0;     // the channels it gives
};
struct Taps {
    std::unordered_map<std::string, uint8_t> bits_of_id;  // 1-bit wires (0: not taken)
    std::unordered_map<std::string, std::vector<BusBit>> bus_bits;
};

std::string bit_example(const Wire& bus) {
    return platform::printable_text(bus.name) + "[" + std::to_string(bus.low_index()) + "]";
}

std::string whole_bus_error(const Wire& bus) {
    if (bus.real())
        return "wire " + platform::printable_text(bus.name) +
               " is a real number, not bits; it cannot be read";
    return "wire " + platform::printable_text(bus.name) + " is " + std::to_string(bus.width) +
           " bits wide; take one of its bits, as --wires " + bit_example(bus) + " (" +
           platform::printable_text(bus.name) + "[" + std::to_string(bus.high_index()) + "] to " +
           bit_example(bus) + ")";
}

// "data[3]": a bus's name and the bit's index; false for any other name.
bool split_bit(const std::string& want, std::string& name, int64_t& index) {
    const size_t open = want.rfind('[');
    if (open == std::string::npos || open == 0 || want.back() != ']') return false;
    name = want.substr(0, open);
    return parse_index(want.substr(open + 1, want.size() - open - 2), index);
}

// The 1-bit wires become channels; a bus (a simulator's wider wire) gives one
// of its bits to a channel where it is picked so ("data[3]"), and is
// otherwise left out, with a warning that says how to take one.
bool pick_wires(const VcdHeader& header, const ReadOptions& options, Taps& taps, CaptureInfo& info,
                std::string& error) {
    std::vector<std::string> names;
    std::vector<const Wire*> narrow;
    for (const Wire& w : header.wires) {
        if (w.bus()) continue;
        names.push_back(w.shown());
        narrow.push_back(&w);
    }
    std::vector<uint8_t> bits_of(narrow.size(), 0);
    std::vector<bool> tapped(header.wires.size(), false);
    if (options.channels.empty()) {
        const auto bus = std::find_if(header.wires.begin(), header.wires.end(),
                                      [](const Wire& w) { return !w.real(); });
        if (narrow.empty() && bus != header.wires.end()) {
            error = "the VCD has no 1-bit wire; take one bit of a bus with --wires, as --wires " +
                    bit_example(*bus);
            note_failure(info, ReadReason::vcd_no_narrow_wire, {bus->name});
            return false;
        }
        if (!pick_channels(names, options, bits_of, info, error)) return false;
    } else {
        if (options.channels.size() > MAX_CAPTURE_CHANNELS) {
            error = "at most 8 channels can be picked";
            note_failure(info, ReadReason::too_many_picked);
            return false;
        }
        info.channel_names.clear();
        for (size_t k = 0; k < options.channels.size(); ++k) {
            const std::string& want = options.channels[k];
            const uint8_t bit = static_cast<uint8_t>(1u << k);
            // A 1-bit wire by the name it goes by, by its bare name, or by its
            // number among them (from 1).
            int found = -1;
            for (size_t i = 0; i < narrow.size() && found < 0; ++i)
                if (names[i] == want) found = static_cast<int>(i);
            for (size_t i = 0; i < narrow.size() && found < 0; ++i)
                if (narrow[i]->name == want) found = static_cast<int>(i);
            uint64_t number = 0;
            if (found < 0 && parse_u64(want, number) && number >= 1 && number <= narrow.size())
                found = static_cast<int>(number - 1);
            if (found >= 0) {
                bits_of[static_cast<size_t>(found)] |= bit;
                info.channel_names.push_back(names[static_cast<size_t>(found)]);
                continue;
            }
            std::string bus_name;
            int64_t index = 0;
            const bool one_bit = split_bit(want, bus_name, index);
            const Wire* bus = nullptr;
            size_t bus_at = 0;
            for (size_t i = 0; i < header.wires.size() && bus == nullptr; ++i) {
                const Wire& w = header.wires[i];
                if (w.bus() && (w.name == (one_bit ? bus_name : want) || w.shown() == want)) {
                    bus = &w;
                    bus_at = i;
                }
            }
            if (bus != nullptr && (!one_bit || bus->real())) {
                error = whole_bus_error(*bus);
                note_failure(info, ReadReason::vcd_wide_wire,
                             {bus->name, std::to_string(bus->width)});
                return false;
            }
            uint64_t weight = 0;
            if (bus != nullptr && !bus->bit_at(index, weight)) {
                error = "wire " + platform::printable_text(bus->name) + " has no bit " +
                        std::to_string(index) + " (its bits are " + bus->name + "[" +
                        std::to_string(bus->high_index()) + "] to " + bit_example(*bus) + ")";
                note_failure(info, ReadReason::no_such_channel, {want});
                return false;
            }
            if (bus == nullptr) {
                std::string list;
                for (const std::string& n : names)
                    list += (list.empty() ? "" : ", ") + platform::printable_text(n);
                for (const Wire& w : header.wires)
                    if (w.bus() && !w.real())
                        list += (list.empty() ? "" : ", ") + platform::printable_text(w.name) +
                                "[" + std::to_string(w.high_index()) + ":" +
                                std::to_string(w.low_index()) + "]";
                error = "no channel \"" + platform::printable_text(want) +
                        "\" in the file (it has: " + list + ")";
                note_failure(info, ReadReason::no_such_channel, {want});
                return false;
            }
            taps.bus_bits[bus->id].push_back(BusBit{weight, bit});
            tapped[bus_at] = true;
            info.channel_names.push_back(bus->name + "[" + std::to_string(index) + "]");
        }
    }
    std::string left_out;
    const Wire* first_left = nullptr;
    for (size_t i = 0; i < header.wires.size(); ++i) {
        const Wire& w = header.wires[i];
        if (!w.bus() || tapped[i]) continue;
        left_out += (left_out.empty() ? "" : ", ") + platform::printable_text(w.name);
        if (first_left == nullptr && !w.real()) first_left = &w;
    }
    if (!left_out.empty())
        info.warnings.push_back("left out the wires wider than one bit: " + left_out +
                                (first_left != nullptr ? " (take one bit with --wires, as " +
                                                             bit_example(*first_left) + ")"
                                                       : std::string()));
    // Every 1-bit wire's id is known (0: not taken); wires may share an id.
    for (size_t i = 0; i < narrow.size(); ++i) taps.bits_of_id[narrow[i]->id] |= bits_of[i];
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
    Taps taps;
    if (!pick_wires(header, options, taps, info, error)) {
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
        std::string bits(1, value);  // a vector's value, MSB first
        if (value == 'b' || value == 'r') {
            // A vector value: a bus's, of which picked bits are read, or a
            // 1-bit wire written as a vector ("b1 !").
            bits = id;
            t.next(id);
            const auto wire = taps.bits_of_id.find(id);
            const bool narrow = wire != taps.bits_of_id.end() && wire->second != 0;
            if (!narrow && taps.bus_bits.find(id) == taps.bus_bits.end()) continue;
            if (value == 'r' || bits.empty()) {
                error = path + ": a real value for a wire read as bits (\"" +
                        platform::printable_text(token.substr(0, 24)) + "\")";
                note_failure(info, ReadReason::vcd_real_value, {token.substr(0, 24)});
                return false;
            }
            // A bus's bits are checked where they are read.
            value = narrow
                        ? static_cast<char>(std::tolower(static_cast<unsigned char>(bits.back())))
                        : '0';
        }
        if (value != '0' && value != '1' && value != 'x' && value != 'z') {
            error = path + ": a bad value change \"" +
                    platform::printable_text(token.substr(0, 24)) + "\"";
            note_failure(info, ReadReason::vcd_bad_value, {token.substr(0, 24)});
            return false;
        }
        const auto set = [&state](uint8_t channels, char level) {
            state = static_cast<uint8_t>(level == '1' ? state | channels : state & ~channels);
        };
        const auto wire = taps.bits_of_id.find(id);
        if (wire != taps.bits_of_id.end()) set(wire->second, value);
        const auto bus = taps.bus_bits.find(id);
        if (bus != taps.bus_bits.end()) {
            // A value shorter than the bus is filled on the left: with 0 after
            // a 0 or 1, with x or z after those.
            const char lead = static_cast<char>(std::tolower(static_cast<unsigned char>(bits[0])));
            const char fill = lead == 'x' || lead == 'z' ? lead : '0';
            for (const BusBit& b : bus->second) {
                const char level = b.weight < bits.size()
                                       ? static_cast<char>(std::tolower(static_cast<unsigned char>(
                                             bits[bits.size() - 1 - b.weight])))
                                       : fill;
                if (level != '0' && level != '1' && level != 'x' && level != 'z') {
                    error = path + ": a bad value change \"" +
                            platform::printable_text(token.substr(0, 24)) + "\"";
                    note_failure(info, ReadReason::vcd_bad_value, {token.substr(0, 24)});
                    return false;
                }
                set(b.bits, level);
            }
        }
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
