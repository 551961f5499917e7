#include "decode/uart.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/sample_scan.h"

namespace decode {

namespace {

constexpr const char* ROLE[2] = {"RX", "TX"};
constexpr unsigned LINE_CHARACTERS = 28;
constexpr size_t NAME_CHARACTERS = 20;  // of a line's name from the capture
static_assert(NAME_CHARACTERS <= 24, "a line's name fits UartLog's copy of it");
constexpr uint64_t NEVER = UINT64_MAX;
constexpr uint8_t LINES = 0x03;  // A and B
constexpr size_t BATCH = 64;     // blocks a call of changed_blocks
constexpr char HEX_DIGITS[] = "0123456789ABCDEF";
constexpr size_t TEXT_CHARACTERS = 31;  // of a warning's text the log keeps

// Two upper-case hex digits of each byte.
struct HexPairs {
    char text[512];
    constexpr HexPairs() : text() {
        for (unsigned v = 0; v < 256; ++v) {
            text[2 * v] = HEX_DIGITS[v >> 4];
            text[2 * v + 1] = HEX_DIGITS[v & 0xF];
        }
    }
};
constexpr HexPairs HEX_PAIR_TABLE;
constexpr const char* HEX_PAIRS = HEX_PAIR_TABLE.text;

// What the log calls line `line` (0 = A): the capture's name for it where it
// is one, else its role. A log is plain ASCII and its numbers are hex: a
// name's spaces become '_', its other bytes outside printable ASCII '?', and
// a name of digits only, or the line's own letter (the name of a capture
// that names none), is no name.
std::string line_label(const std::string& name, unsigned line) {
    std::string label;
    bool digits = true;
    for (const unsigned char c : name) {
        if (label.size() == NAME_CHARACTERS) break;
        label.push_back(c == ' ' ? '_' : c > ' ' && c < 0x7F ? static_cast<char>(c) : '?');
        digits = digits && c >= '0' && c <= '9';
    }
    const bool own_letter = label.size() == 1 && label[0] == static_cast<char>('A' + line);
    if (label.empty() || digits || own_letter) return ROLE[line];
    return label;
}

char parity_letter(UartParity p) {
    switch (p) {
        case UartParity::odd:
            return 'O';
        case UartParity::even:
            return 'E';
        case UartParity::mark:
            return 'M';
        case UartParity::space:
            return 'S';
        case UartParity::none:
            break;
    }
    return 'N';
}

const char* stop_text(UartStop s) {
    return s == UartStop::two ? "2" : s == UartStop::one_and_half ? "1.5" : "1";
}

// Sum of widths over the bits they hold, each width taken as the nearest
// whole number of `bit` samples up to `max_bits`.
double mean_bit(const std::vector<uint64_t>& widths, double bit, unsigned max_bits) {
    double total = 0, bits = 0;
    for (uint64_t w : widths) {
        // With `bit` 26, widths of 26, 53 and 78 count as 1, 2 and 3 bits: 157 / 6 refines it to
        // 26.17.
        const double k = std::round(static_cast<double>(w) / bit);
        if (k < 1 || k > max_bits) continue;
        total += static_cast<double>(w);
        bits += k;
    }
    // With no usable width the estimate comes back unchanged, which also avoids a division by
    // zero.
    return bits > 0 ? total / bits : bit;
}

unsigned direction_line(Direction d) {
    return d == Direction::tx ? 1 : 0;
}

// Events of one start, as the decoder sends them: line A first.
uint64_t order_key(const Event& e) {
    return e.start * 2 + direction_line(e.direction);
}

}  // namespace

// --- Timing ------------------------------------------------------------------

uint8_t UartTiming::data_bits_of(const UartOptions& options) {
    return options.data_bits < 5 || options.data_bits > 9 ? 8 : options.data_bits;
}

UartTiming::UartTiming(const UartOptions& options, double spb)
    : data_bits(data_bits_of(options)), samples_per_bit(spb) {
    frame_bits = 1u + data_bits + (options.parity == UartParity::none ? 0u : 1u);
    stop_count = options.stop == UartStop::one ? 1 : 2;
    const double stop_bits = options.stop == UartStop::two            ? 2.0
                             : options.stop == UartStop::one_and_half ? 1.5
                                                                      : 1.0;
    frame_samples = spb * (frame_bits + stop_bits);
    // Each bit in its middle; of one and a half stop bits the first's middle
    // and the middle of the half.
    const double stop_points[2] = {frame_bits + 0.5,
                                   frame_bits + (options.stop == UartStop::two ? 1.5 : 1.25)};
    for (unsigned b = 0; b < frame_bits + stop_count; ++b) {
        const double at = b < frame_bits ? b + 0.5 : stop_points[b - frame_bits];
        point[b] = static_cast<uint64_t>(at * spb);
    }
    last_point = point[frame_bits + stop_count - 1];
    length = std::max<uint64_t>(1, static_cast<uint64_t>(std::ceil(frame_samples)));
}

// --- The log -----------------------------------------------------------------

// An event the log holds until it knows its place: the sample the decoder
// knew its line at (a frame's last stop bit, the edge after a short pulse;
// NEVER for the frames the end cut), then a pulse before a frame known at
// the same sample, then line A before B.
struct UartLog::Held {
    uint64_t at = 0;
    uint64_t start = 0;
    uint32_t value = 0;
    EventKind kind = EventKind::frame;
    uint8_t dir = 0;   // 0: line A
    uint8_t rank = 0;  // 0: a pulse, 1: a frame
    bool cut = false;
    uint32_t text = 0;  // 1 + its place in texts_ where it has one (a few)

    bool before(const Held& o) const {
        if (at != o.at) return at < o.at;
        if (rank != o.rank) return rank < o.rank;
        return dir < o.dir;
    }
};

UartLog::UartLog(LogSink& log, const UartOptions& options) : log_(log), options_(options) {
    for (unsigned d = 0; d < 2; ++d) {
        label_[d] = line_label(options_.line_names[d], d);
        std::memcpy(label_text_[d], label_[d].data(), label_[d].size());
    }
    if (options.baud != 0 && options.sample_rate_hz != 0)
        timing_ = UartTiming(options, static_cast<double>(options.sample_rate_hz) / options.baud);
    else
        timing_ = UartTiming(options, 0);
    set_widths();
}

void UartLog::set_widths() {
    digits_ = timing_.data_bits > 8 ? 3 : 2;
    for (unsigned d = 0; d < 2; ++d)
        per_line_[d] = std::max<unsigned>(
            1, (LINE_CHARACTERS - static_cast<unsigned>(label_[d].size())) / (digits_ + 1));
}

UartLog::~UartLog() = default;

void UartLog::bit_time(double samples_per_bit) {
    timing_ = UartTiming(options_, samples_per_bit);
    set_widths();
}

void UartLog::begin() {
    log_.event_at(LogSink::NO_SAMPLE);
    log_.write(";UART decoder\n");
}

void UartLog::info(std::string_view text) {
    close_line();
    log_.event_at(LogSink::NO_SAMPLE);
    log_.write(text);
}

void UartLog::event(const Event& e) {
    // A pulse or frame known before this event starts: none still to come,
    // which start here or later, can come before it.
    write_held(e.start);
    hold(e);
}

void UartLog::write_held(uint64_t before) {
    while (held_head_ < held_.size() && held_[held_head_].at < before) write(held_[held_head_++]);
    if (held_head_ == held_.size()) {
        held_.clear();
        held_head_ = 0;
        texts_.clear();
    }
}

void UartLog::hold(const Event& e) {
    Held h;
    h.start = e.start;
    h.value = static_cast<uint32_t>(e.value);
    h.kind = e.kind;
    h.dir = static_cast<uint8_t>(direction_line(e.direction));
    h.cut = e.cut;
    if (!e.text.empty()) {
        texts_.emplace_back(e.text.substr(0, TEXT_CHARACTERS));
        h.text = static_cast<uint32_t>(texts_.size());
    }
    if (e.kind == EventKind::warning) {
        h.at = e.end + 1;  // the edge that ended the pulse
        h.rank = 0;
    } else if (e.cut && !e.text.empty()) {
        h.at = NEVER;
        h.rank = 1;
    } else {
        h.at = e.start + timing_.last_point;
        h.rank = 1;
    }
    insert(h);
}

void UartLog::hold_frame(unsigned dir, EventKind kind, uint64_t start, uint32_t value) {
    Held h;
    h.at = start + timing_.last_point;
    h.start = start;
    h.value = value;
    h.kind = kind;
    h.dir = static_cast<uint8_t>(dir);
    h.rank = 1;
    insert(h);
}

void UartLog::insert(const Held& h) {
    // Mostly the last of those held: a frame's place is its start's.
    if (held_head_ == held_.size() || !h.before(held_.back())) {
        held_.push_back(h);
        return;
    }
    size_t at = held_.size();
    while (at > held_head_ && h.before(held_[at - 1])) --at;
    held_.insert(held_.begin() + static_cast<std::ptrdiff_t>(at), h);
}

void UartLog::finish() {
    write_held(NEVER);
    for (; held_head_ < held_.size(); ++held_head_) write(held_[held_head_]);
    held_.clear();
    held_head_ = 0;
    texts_.clear();
    write_parity();
    close_line();
    log_.flush();
}

std::string_view UartLog::text_of(const Held& h) const {
    return h.text == 0 ? std::string_view() : std::string_view(texts_[h.text - 1]);
}

void UartLog::write(const Held& e) {
    const unsigned dir = e.dir;
    if (parity_pending_) {
        if (e.kind == EventKind::framing_error && dir == parity_dir_ && e.start == parity_start_) {
            parity_pending_ = false;
            close_line();
            log_.event_at(e.start);
            LogLine line;
            line.text(label_[dir]).character(' ');
            line.hex(static_cast<unsigned>(e.value), timing_.data_bits > 8 ? 3 : 2);
            line.text(" parity+framing error\n");
            log_.write(line.view());
            return;
        }
        write_parity();
    }
    switch (e.kind) {
        case EventKind::frame:
            if (e.cut && e.text != 0) {
                write_line(dir, text_of(e), e.start);
                return;
            }
            write_value(dir, e.value, e.start);
            break;
        case EventKind::parity_error:
            parity_pending_ = true;
            parity_dir_ = dir;
            parity_start_ = e.start;
            parity_value_ = e.value;
            break;
        case EventKind::framing_error: {
            close_line();
            log_.event_at(e.start);
            LogLine line;
            line.text(label_[dir]).character(' ');
            line.hex(static_cast<unsigned>(e.value), timing_.data_bits > 8 ? 3 : 2);
            line.text(" framing error\n");
            log_.write(line.view());
            break;
        }
        case EventKind::break_condition:
            write_line(dir, "break", e.start);
            break;
        case EventKind::warning:
            write_line(dir, text_of(e), e.start);
            return;
        default:
            return;
    }
    has_frame_[dir] = true;
    frame_point_[dir] = e.at;
}

void UartLog::write_parity() {
    if (!parity_pending_) return;
    parity_pending_ = false;
    close_line();
    log_.event_at(parity_start_);
    LogLine line;
    line.text(label_[parity_dir_]).character(' ');
    line.hex(static_cast<unsigned>(parity_value_), timing_.data_bits > 8 ? 3 : 2);
    line.text(" parity error\n");
    log_.write(line.view());
}

void UartLog::write_value(unsigned dir, uint32_t value, uint64_t start) {
    const bool run = has_frame_[dir] &&
                     static_cast<double>(start - frame_point_[dir]) <= 2 * timing_.frame_samples;
    const bool more = open_dir_ == static_cast<int>(dir) && open_count_ < per_line_[dir] && run;
    if (!more) log_.event_at(start);
    // Straight into the sink's buffer where it keeps one: a frame's few
    // characters, its hex from a table.
    const LogSink::Room room = log_.room(1 + sizeof label_text_[0] + 4);
    if (room.at != nullptr) {
        char* at = room.at;
        if (!more) {
            if (open_dir_ >= 0) *at++ = '\n';
            // The whole padded name, a copy of fixed size; the room holds it.
            std::memcpy(at, label_text_[dir], sizeof label_text_[dir]);
            at += label_[dir].size();
            open_dir_ = static_cast<int>(dir);
            open_count_ = 0;
        }
        *at++ = ' ';
        if (digits_ == 3) *at++ = HEX_DIGITS[(value >> 8) & 0xF];
        std::memcpy(at, HEX_PAIRS + 2 * (value & 0xFF), 2);
        log_.wrote(at + 2);
        ++open_count_;
        return;
    }
    LogLine line;
    if (more) {
        line.character(' ').hex(value, digits_);
        log_.write(line.view());
        ++open_count_;
        return;
    }
    close_line();
    log_.event_at(start);
    line.text(label_[dir]).character(' ').hex(value, digits_);
    log_.write(line.view());
    open_dir_ = static_cast<int>(dir);
    open_count_ = 1;
}

void UartLog::write_line(unsigned dir, std::string_view text, uint64_t start) {
    close_line();
    log_.event_at(start);
    LogLine line;
    line.text(label_[dir]).character(' ').text(text).character('\n');
    log_.write(line.view());
}

void UartLog::close_line() {
    if (open_dir_ < 0) return;
    log_.write("\n");
    open_dir_ = -1;
    open_count_ = 0;
}

// --- The decoder -------------------------------------------------------------

UartDecoder::UartDecoder(EventSink& out, const UartOptions& options)
    : Decoder(out), options_(options), log_(dynamic_cast<UartLog*>(&out)) {
    held_.reserve(AUTO_EDGES);
}

UartDecoder::UartDecoder(LogSink& log, const UartOptions& options)
    : UartDecoder(std::make_unique<UartLog>(log, options), options) {}

UartDecoder::UartDecoder(std::unique_ptr<UartLog> log, const UartOptions& options)
    : UartDecoder(static_cast<EventSink&>(*log), options) {
    adopt(std::move(log));
}

UartDecoder::~UartDecoder() = default;

void UartDecoder::begin() {
    if (options_.data_bits < 5 || options_.data_bits > 9) {
        char line[64];
        std::snprintf(line, sizeof line, "; %u data bits? using 8\n", options_.data_bits);
        info(line);
        options_.data_bits = 8;
    }
    timing_ = UartTiming(options_, 0);
    if (options_.baud != 0 && options_.sample_rate_hz != 0) {
        char line[96];
        std::snprintf(line, sizeof line, "; %u baud %u%c%s\n", options_.baud, options_.data_bits,
                      parity_letter(options_.parity), stop_text(options_.stop));
        info(line);
        setup_bit_time(static_cast<double>(options_.sample_rate_hz) / options_.baud);
        if (timing_.samples_per_bit < 2) {
            std::snprintf(line, sizeof line, "; %.2f samples a bit: too few\n",
                          timing_.samples_per_bit);
            info(line);
        }
    } else {
        if (options_.baud != 0) info("; no sample rate: auto baud\n");
        auto_ = true;
    }
}

void UartDecoder::setup_bit_time(double samples_per_bit) {
    timing_ = UartTiming(options_, samples_per_bit);
    // 2 w < samples a bit, for whole w: w < ceil(samples a bit / 2).
    short_pulse_ = static_cast<uint64_t>(std::ceil(samples_per_bit / 2));
    frame_points_ = timing_.frame_bits + timing_.stop_count;
    out().bit_time(samples_per_bit);
    decoding_ = true;
}

void UartDecoder::first_sample(uint8_t sample) {
    first_ = sample;
    for (unsigned d = 0; d < 2; ++d) {
        Rx& rx = rx_[d];
        rx.level = (((sample >> d) & 1) != 0) != options_.invert;
        // A line found at space may be in the middle of a character, so it must rise before a fall
        // counts as a start bit.
        rx.state = rx.level ? State::idle : State::wait_mark;
    }
}

void UartDecoder::on_change(uint8_t previous, uint8_t current, uint64_t index) {
    if (decoding_) {
        run_edge(previous, current, index);
        release(index + 1);
        return;
    }
    held_.push_back({index, current});
    if (held_.size() < AUTO_EDGES) return;
    if (!find_bit_time()) {
        // No bit time in these edges (noise, or one line toggling once):
        // drop the oldest half and look again with the next.
        held_.erase(held_.begin(), held_.begin() + AUTO_EDGES / 2);
        first_ = held_.front().sample;
        first_sample(first_);
        held_.erase(held_.begin());
    }
}

void UartDecoder::scan(const uint8_t* samples, size_t count, uint8_t previous,
                       uint64_t first_index) {
    size_t at = 0;
    if (!decoding_) {
        // The edges held one at a time until the bit time is known.
        at = scan_held(samples, count, previous, first_index);
        if (at == count) return;
        previous = samples[at - 1] & SAMPLE_MASK;
    }
    scan_blocks(samples + at, count - at, previous, first_index + at);
}

// Each change to on_change while the bit time is not known; where it becomes
// known, the place after the change that found it (else `count`).
size_t UartDecoder::scan_held(const uint8_t* samples, size_t count, uint8_t previous,
                              uint64_t first_index) {
    uint64_t masks[BATCH];
    size_t at = 0;
    const auto change = [&](size_t i) {
        const uint8_t current = samples[i] & SAMPLE_MASK;
        on_change(previous, current, first_index + i);
        previous = current;
        return decoding_;
    };
    if ((samples[0] & SAMPLE_MASK) != previous && change(0)) return 1;
    at = 1;
    while (count - at >= core::CHANGE_BLOCK) {
        const size_t blocks = std::min((count - at) / core::CHANGE_BLOCK, BATCH);
        core::change_masks(samples + at, blocks, SAMPLE_MASK, masks);
        for (size_t b = 0; b < blocks; ++b) {
            const size_t base = at + b * core::CHANGE_BLOCK;
            for (uint64_t m = masks[b]; m != 0; m &= m - 1) {
                const size_t i = base + static_cast<size_t>(std::countr_zero(m));
                if (change(i)) return i + 1;
            }
        }
        at += blocks * core::CHANGE_BLOCK;
    }
    for (; at < count; ++at)
        if (((samples[at] ^ samples[at - 1]) & SAMPLE_MASK) != 0 && change(at)) return at + 1;
    return count;
}

// Both lines a block of 64 samples at a time: a block where neither changes
// costs a compare, and inside a frame only its bits' middles are looked at.
void UartDecoder::scan_blocks(const uint8_t* samples, size_t count, uint8_t previous,
                              uint64_t first_index) {
    uint32_t changed[BATCH];
    uint64_t planes[2 * BATCH];
    uint8_t before = previous;
    size_t at = 0;
    while (count - at >= core::CHANGE_BLOCK) {
        const size_t blocks = std::min((count - at) / core::CHANGE_BLOCK, BATCH);
        uint8_t differ = 0;
        const size_t n = core::changed_blocks(samples + at, before, blocks, LINES, LINES, changed,
                                              planes, differ);
        for (size_t j = 0; j < n; ++j) {
            const uint64_t base = first_index + at + changed[j] * core::CHANGE_BLOCK;
            line_block(0, planes[2 * j], base, core::CHANGE_BLOCK);
            line_block(1, planes[2 * j + 1], base, core::CHANGE_BLOCK);
            send_ready(base + core::CHANGE_BLOCK);
        }
        at += blocks * core::CHANGE_BLOCK;
        before = samples[at - 1];
    }
    if (at < count) {
        core::bit_planes_part(samples + at, count - at, LINES, planes);
        const auto n = static_cast<unsigned>(count - at);
        line_block(0, planes[0], first_index + at, n);
        line_block(1, planes[1], first_index + at, n);
    }
    // Every bit before the chunk's end: the lines hold their levels to it.
    const uint64_t end = first_index + count;
    take_points(0, end);
    take_points(1, end);
    send_ready(end);
}

// Line `dir` over the `count` samples from `base` (bit k of `plane` the
// line's bit in sample base + k), its level before them rx.level.
void UartDecoder::line_block(unsigned dir, uint64_t plane, uint64_t base, unsigned count) {
    const Rx& rx = rx_[dir];
    const uint64_t valid = count == 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
    const uint64_t mark = (options_.invert ? ~plane : plane) & valid;
    const uint64_t edges = (mark ^ (mark << 1 | (rx.level ? 1 : 0))) & valid;
    // Nothing to do in a block where the line holds its level and takes no
    // bit (a dense bus's other line, a long frame's middle).
    if (edges == 0 && (rx.state != State::frame || rx.next_point >= base + count)) return;
    line_changes(dir, mark, edges, base, count);
}

// Line `dir` over a block where it changes or takes a bit: `mark` its
// levels (1: mark), `edges` the samples where it changed.
void UartDecoder::line_changes(unsigned dir, uint64_t mark, uint64_t edges, uint64_t base,
                               unsigned count) {
    Rx& rx = rx_[dir];
    const uint64_t end = base + count;
    // The bits taken since the last block this line changed in, at the level
    // it held.
    take_points(dir, base);
    if (edges != 0) {
        if (!auto_ && !rx.hinted && may_be_short(rx, edges, base)) {
            for (uint64_t m = edges; m != 0; m &= m - 1) {
                const uint64_t i = base + static_cast<unsigned>(std::countr_zero(m));
                line_pulse(dir, i);
            }
        } else {
            rx.seen_change = true;
            rx.last_edge = base + 63 - static_cast<unsigned>(std::countl_zero(edges));
        }
    }
    for (;;) {
        if (rx.state == State::frame) {
            if (rx.next_point >= end) break;
            const bool level = ((mark >> (rx.next_point - base)) & 1) != 0;
            if (rx.bit != 0 && rx.bit + 1 < frame_points_) {
                // The bits inside the frame (neither its start bit, which
                // may be a glitch, nor its last) that lie in this block, in
                // one run.
                const unsigned last = frame_points_ - 1;
                unsigned bit = rx.bit;
                uint32_t bits = rx.bits | static_cast<uint32_t>(level) << bit;
                uint64_t at = rx.start + timing_.point[++bit];
                while (bit < last && at < end) {
                    bits |= static_cast<uint32_t>((mark >> (at - base)) & 1) << bit;
                    at = rx.start + timing_.point[++bit];
                }
                rx.bit = bit;
                rx.bits = bits;
                rx.next_point = at;
                continue;
            }
            take_point(dir, level);
            continue;
        }
        // The first edge from rx.from on: to space from idle (a start bit),
        // to mark from wait_mark.
        uint64_t want = edges & (rx.state == State::idle ? ~mark : mark);
        if (rx.from > base) want &= rx.from >= end ? 0 : ~uint64_t{0} << (rx.from - base);
        if (want == 0) break;
        const uint64_t i = base + static_cast<unsigned>(std::countr_zero(want));
        if (rx.state == State::wait_mark) {
            rx.state = State::idle;
            rx.from = i + 1;
        } else {
            start_frame(dir, i);
        }
    }
    rx.level = ((mark >> (count - 1)) & 1) != 0;
}

// Whether a pulse shorter than half a bit may end at one of `edges` (of the
// block at `base`): two edges nearer than that, or the first near the last
// edge before the block. Shifts, not a step for each edge.
bool UartDecoder::may_be_short(const Rx& rx, uint64_t edges, uint64_t base) const {
    const uint64_t k = short_pulse_;
    if (k <= 1) return false;  // no pulse is shorter than one sample
    const uint64_t first = base + static_cast<unsigned>(std::countr_zero(edges));
    if (rx.seen_change && first - rx.last_edge < k) return true;
    // A lone edge: no other in the block near it.
    if (k > 64 || (edges & (edges - 1)) == 0) return (edges & (edges - 1)) != 0;
    // Each edge with another within k - 1 samples after it: the edges
    // shifted down by 1 to k - 1 ORed, a window doubled, then the rest.
    const uint64_t n = k - 1;
    uint64_t near = edges >> 1;
    uint64_t covered = 1;
    while (covered * 2 <= n) {
        near |= near >> covered;
        covered *= 2;
    }
    if (covered < n) near |= near >> (n - covered);
    return (edges & near) != 0;
}

bool UartDecoder::find_bit_time() {
    // Every pulse, and the space pulses alone: those run from a start bit or
    // a data bit to a data or stop bit, whole bits, where a mark pulse may
    // hold idle time that is no multiple of a bit.
    std::vector<uint64_t> widths, space;
    for (unsigned d = 0; d < 2; ++d) {
        bool level = ((first_ >> d) & 1) != 0, seen = false;
        uint64_t last = 0;
        for (const Edge& e : held_) {
            const bool now = ((e.sample >> d) & 1) != 0;
            if (now == level) continue;
            if (seen) {
                widths.push_back(e.index - last);
                if (level == options_.invert) space.push_back(e.index - last);
            }
            seen = true;
            last = e.index;
            level = now;
        }
    }
    if (widths.size() < 2) return false;
    std::sort(widths.begin(), widths.end());
    // The shortest width that several pulses share (within half of it): a
    // single bit; a lone narrower pulse is noise.
    const size_t need = std::max<size_t>(2, widths.size() / 16);
    double bit = 0;
    for (size_t i = 0; i < widths.size() && bit == 0; ++i) {
        const uint64_t limit = widths[i] + widths[i] / 2;
        size_t n = 0;
        for (size_t j = i; j < widths.size() && widths[j] <= limit; ++j) ++n;
        if (n >= need) bit = static_cast<double>(widths[i]);
    }
    if (bit == 0) return false;
    // Refined over the pulses of a few bits, then over the space pulses of
    // up to a frame.
    bit = mean_bit(widths, bit, 3);
    bit = mean_bit(space, bit, timing_.frame_bits);
    char line[96];
    if (options_.sample_rate_hz != 0) {
        std::snprintf(line, sizeof line, "; auto %.0f baud %u%c%s\n",
                      static_cast<double>(options_.sample_rate_hz) / bit, options_.data_bits,
                      parity_letter(options_.parity), stop_text(options_.stop));
    } else {
        std::snprintf(line, sizeof line, "; auto %.2f samples a bit %u%c%s\n", bit,
                      options_.data_bits, parity_letter(options_.parity), stop_text(options_.stop));
    }
    info(line);
    setup_bit_time(bit);
    // The held edges, now decoded from the first sample on.
    first_sample(first_);
    uint8_t previous = first_;
    std::vector<Edge> edges;
    edges.swap(held_);
    for (const Edge& e : edges) {
        run_edge(previous, e.sample, e.index);
        release(e.index + 1);
        previous = e.sample;
    }
    return true;
}

void UartDecoder::run_edge(uint8_t previous, uint8_t current, uint64_t index) {
    const uint8_t changed = previous ^ current;
    for (unsigned d = 0; d < 2; ++d) {
        take_points(d, index);
        if ((changed >> d) & 1) line_edge(d, (((current >> d) & 1) != 0) != options_.invert, index);
    }
}

// Every bit of line `dir` taken before `before`: its level holds from its
// last edge until then.
void UartDecoder::take_points(unsigned dir, uint64_t before) {
    const Rx& rx = rx_[dir];
    while (rx.state == State::frame && rx.next_point < before) take_point(dir, rx.level);
}

// The bit at next_point, the line at `level` (mark) there.
void UartDecoder::take_point(unsigned dir, bool level) {
    Rx& rx = rx_[dir];
    if (rx.bit == 0 && level) {  // back at mark in the middle of the start bit: a glitch
        rx.state = State::idle;
        rx.from = rx.next_point + 1;
        return;
    }
    rx.bits |= static_cast<uint32_t>(level) << rx.bit;
    if (++rx.bit < frame_points_) {
        rx.next_point = rx.start + timing_.point[rx.bit];
        return;
    }
    // An edge at the last point came before it: the next start bit falls
    // after it.
    rx.state = level ? State::idle : State::wait_mark;
    rx.from = rx.next_point + 1;
    frame_done(dir);
}

void UartDecoder::line_edge(unsigned dir, bool level, uint64_t index) {
    Rx& rx = rx_[dir];
    line_pulse(dir, index);
    rx.level = level;
    if (rx.state == State::wait_mark && level) {
        rx.state = State::idle;
        rx.from = index + 1;
    } else if (rx.state == State::idle && !level) {
        start_frame(dir, index);
    }
}

// An edge of line `dir` at `index`: the pulse it ends, and whether it was
// far shorter than a bit.
void UartDecoder::line_pulse(unsigned dir, uint64_t index) {
    Rx& rx = rx_[dir];
    if (hint_possible(rx) && index - rx.last_edge < short_pulse_) {
        char text[32];
        std::snprintf(text, sizeof text, "pulse %.2f bit: baud?",
                      static_cast<double>(index - rx.last_edge) / timing_.samples_per_bit);
        Event e;
        e.start = rx.last_edge;  // where the short pulse began
        e.end = index - 1;
        e.kind = EventKind::warning;
        e.row = EventRow::warnings;
        e.direction = dir == 0 ? Direction::rx : Direction::tx;
        push(e, text);
        rx.hinted = true;
    }
    rx.seen_change = true;
    rx.last_edge = index;
}

void UartDecoder::start_frame(unsigned dir, uint64_t index) {
    Rx& rx = rx_[dir];
    rx.state = State::frame;
    rx.start = index;
    rx.bit = 0;
    rx.bits = 0;
    rx.next_point = index + timing_.point[0];
}

void UartDecoder::frame_done(unsigned dir) {
    const Rx& rx = rx_[dir];
    const unsigned data_bits = timing_.data_bits;
    const auto data = static_cast<unsigned>((rx.bits >> 1) & ((1u << data_bits) - 1));
    const bool parity_bit = ((rx.bits >> (timing_.frame_bits - 1)) & 1) != 0;
    const unsigned stops = (1u << timing_.stop_count) - 1;
    const bool stop_bad = ((rx.bits >> timing_.frame_bits) & stops) != stops;
    bool parity_ok = true;
    const bool odd_ones = ((core::count_bits(data) + parity_bit) & 1) != 0;
    switch (options_.parity) {
        case UartParity::odd:
            parity_ok = odd_ones;
            break;
        case UartParity::even:
            parity_ok = !odd_ones;
            break;
        case UartParity::mark:
            parity_ok = parity_bit;
            break;
        case UartParity::space:
            parity_ok = !parity_bit;
            break;
        case UartParity::none:
            break;
    }
    const bool is_break =
        stop_bad && data == 0 && (options_.parity == UartParity::none || !parity_bit);
    if (log_ != nullptr) {
        // The log's own: what it writes of a frame, no event built.
        if (is_break) {
            log_->hold_frame(dir, EventKind::break_condition, rx.start, 0);
            return;
        }
        if (!parity_ok) log_->hold_frame(dir, EventKind::parity_error, rx.start, data);
        if (stop_bad) log_->hold_frame(dir, EventKind::framing_error, rx.start, data);
        if (parity_ok && !stop_bad) log_->hold_frame(dir, EventKind::frame, rx.start, data);
        return;
    }
    Event e;
    e.start = rx.start;
    e.end = rx.start + timing_.length - 1;
    e.direction = dir == 0 ? Direction::rx : Direction::tx;
    e.row = EventRow::warnings;
    if (is_break) {
        // All space from the start bit through the stop bits: a break, and
        // one however long the line stays there (it must rise before the
        // next start bit).
        e.kind = EventKind::break_condition;
        push(e);
        return;
    }
    e.value = data;
    e.value_bits = timing_.data_bits;
    if (!parity_ok) {
        e.kind = EventKind::parity_error;
        push(e);
    }
    if (stop_bad) {
        e.kind = EventKind::framing_error;
        push(e);
    }
    if (parity_ok && !stop_bad) {
        e.kind = EventKind::frame;
        e.row = EventRow::data;
        push(e);
    }
}

void UartDecoder::push(const Event& e, std::string_view text) {
    if (log_ != nullptr) {
        // The log orders what it is given by the places it knows its lines
        // at: no queue in their starts' order before it.
        Event held = e;
        held.text = text;
        log_->hold(held);
        return;
    }
    Pending p;
    p.event = e;
    p.event.text = {};
    p.text_size = static_cast<uint8_t>(std::min(text.size(), sizeof p.text));
    if (p.text_size != 0) std::memcpy(p.text, text.data(), p.text_size);
    // In the order of their starts, an event of the same start after those
    // pushed before it.
    const uint64_t key = order_key(e);
    size_t at = pending_.size();
    while (at > pending_head_ && order_key(pending_[at - 1].event) > key) --at;
    pending_.insert(pending_.begin() + static_cast<std::ptrdiff_t>(at), p);
}

// Sends every pending event that no event still to come starts before and
// whose end has been seen (every sample before `now` has).
void UartDecoder::release(uint64_t now) {
    if (log_ != nullptr) {
        // Every sample before `now` seen but the bits at now - 1 perhaps not
        // taken: no event to come has its place in the log before that.
        log_->write_held(now - 1);
        return;
    }
    if (pending_head_ == pending_.size()) return;
    uint64_t horizon = now * 2;
    for (unsigned d = 0; d < 2; ++d) {
        const Rx& rx = rx_[d];
        if (rx.state == State::frame) horizon = std::min(horizon, rx.start * 2 + d);
        if (hint_possible(rx) && now - rx.last_edge < short_pulse_)
            horizon = std::min(horizon, rx.last_edge * 2 + d);
    }
    while (pending_head_ < pending_.size()) {
        Pending& p = pending_[pending_head_];
        if (order_key(p.event) >= horizon || p.event.end >= now) break;
        ++pending_head_;
        send(p);
    }
    if (pending_head_ == pending_.size()) {
        pending_.clear();
        pending_head_ = 0;
    }
}

// The end of the capture: every pending event out, an end past the last
// sample cut there.
void UartDecoder::release_all(uint64_t last) {
    for (; pending_head_ < pending_.size(); ++pending_head_) {
        Pending& p = pending_[pending_head_];
        if (p.event.end > last) {
            p.event.end = last;
            p.event.cut = true;
        }
        send(p);
    }
    pending_.clear();
    pending_head_ = 0;
}

void UartDecoder::send(Pending& p) {
    Event& e = p.event;
    e.text = std::string_view(p.text, p.text_size);
    if (log_ != nullptr)
        log_->event(e);
    else
        emit(e);
}

void UartDecoder::on_finish() {
    if (!decoding_ && auto_ && !find_bit_time()) {
        if (!held_.empty()) info("; auto: no bit time in the pulses\n");
        return;
    }
    if (!decoding_) return;
    const uint64_t seen = samples_seen();
    for (unsigned d = 0; d < 2; ++d) take_points(d, seen);
    for (unsigned d = 0; d < 2; ++d) {
        const Rx& rx = rx_[d];
        if (rx.state != State::frame) continue;
        // The data bits it had.
        const unsigned data_taken =
            std::min<unsigned>(rx.bit == 0 ? 0 : rx.bit - 1, timing_.data_bits);
        Event e;
        e.start = rx.start;
        e.end = seen - 1;
        e.kind = EventKind::frame;
        e.row = EventRow::data;
        e.direction = d == 0 ? Direction::rx : Direction::tx;
        e.cut = true;
        e.value = (rx.bits >> 1) & ((1u << data_taken) - 1);
        e.value_bits = static_cast<uint8_t>(data_taken);
        char text[32];
        std::snprintf(text, sizeof text, "cut %u bits", rx.bit);
        push(e, text);
    }
    if (seen != 0) release_all(seen - 1);
}

}  // namespace decode
