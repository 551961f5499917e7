#include "decode/uart.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace decode {

namespace {

constexpr const char* ROLE[2] = {"RX", "TX"};
constexpr unsigned LINE_CHARACTERS = 28;
constexpr size_t NAME_CHARACTERS = 20;  // of a line's name from the capture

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
        const double k = std::round(static_cast<double>(w) / bit);
        if (k < 1 || k > max_bits) continue;
        total += static_cast<double>(w);
        bits += k;
    }
    return bits > 0 ? total / bits : bit;
}

}  // namespace

UartDecoder::UartDecoder(LogSink& log, const UartOptions& options)
    : Decoder(log), options_(options) {
    held_.reserve(AUTO_EDGES);
}

void UartDecoder::begin() {
    put(";UART decoder\n");
    for (unsigned d = 0; d < 2; ++d) label_[d] = line_label(options_.line_names[d], d);
    if (options_.data_bits < 5 || options_.data_bits > 9) {
        log_printf(log(), "; %u data bits? using 8\n", options_.data_bits);
        options_.data_bits = 8;
    }
    parity_bits_ = options_.parity == UartParity::none ? 0 : 1;
    frame_bits_ = 1 + options_.data_bits + parity_bits_;
    stop_points_[0] = frame_bits_ + 0.5;
    stop_count_ = options_.stop == UartStop::one ? 1 : 2;
    stop_points_[1] = frame_bits_ + (options_.stop == UartStop::two ? 1.5 : 1.25);
    if (options_.baud != 0 && options_.sample_rate_hz != 0) {
        log_printf(log(), "; %u baud %u%c%s\n", options_.baud, options_.data_bits,
                   parity_letter(options_.parity), stop_text(options_.stop));
        setup_bit_time(static_cast<double>(options_.sample_rate_hz) / options_.baud);
        if (samples_per_bit_ < 2) {
            log_printf(log(), "; %.2f samples a bit: too few\n", samples_per_bit_);
        }
    } else {
        if (options_.baud != 0) put("; no sample rate: auto baud\n");
        auto_ = true;
    }
}

void UartDecoder::setup_bit_time(double samples_per_bit) {
    samples_per_bit_ = samples_per_bit;
    frame_samples_ =
        samples_per_bit * (frame_bits_ + (options_.stop == UartStop::two            ? 2.0
                                          : options_.stop == UartStop::one_and_half ? 1.5
                                                                                    : 1.0));
    decoding_ = true;
}

void UartDecoder::first_sample(uint8_t sample) {
    first_ = sample;
    for (unsigned d = 0; d < 2; ++d) {
        Rx& rx = rx_[d];
        rx.level = (((sample >> d) & 1) != 0) != options_.invert;
        rx.state = rx.level ? State::idle : State::wait_mark;
    }
}

void UartDecoder::on_change(uint8_t previous, uint8_t current, uint64_t index) {
    if (decoding_) {
        run_edge(previous, current, index);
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
    bit = mean_bit(space, bit, frame_bits_);
    // A line of the header: of no event, whichever edge found the bit time.
    starts_at(LogSink::NO_SAMPLE);
    if (options_.sample_rate_hz != 0) {
        log_printf(log(), "; auto %.0f baud %u%c%s\n", options_.sample_rate_hz / bit,
                   options_.data_bits, parity_letter(options_.parity), stop_text(options_.stop));
    } else {
        log_printf(log(), "; auto %.2f samples a bit %u%c%s\n", bit, options_.data_bits,
                   parity_letter(options_.parity), stop_text(options_.stop));
    }
    setup_bit_time(bit);
    // The held edges, now decoded from the first sample on.
    first_sample(first_);
    uint8_t previous = first_;
    std::vector<Edge> edges;
    edges.swap(held_);
    for (const Edge& e : edges) {
        run_edge(previous, e.sample, e.index);
        previous = e.sample;
    }
    return true;
}

void UartDecoder::run_edge(uint8_t previous, uint8_t current, uint64_t index) {
    advance_to(index);
    const uint8_t changed = previous ^ current;
    for (unsigned d = 0; d < 2; ++d)
        if ((changed >> d) & 1) line_edge(d, (((current >> d) & 1) != 0) != options_.invert, index);
}

uint64_t UartDecoder::point_of(const Rx& rx, unsigned bit) const {
    const double at = bit < frame_bits_ ? bit + 0.5 : stop_points_[bit - frame_bits_];
    return rx.start + static_cast<uint64_t>(at * samples_per_bit_);
}

// Every bit of both lines taken before `index`, in the order of time: the
// level of each line holds from its last edge until `index`.
void UartDecoder::advance_to(uint64_t index) {
    for (;;) {
        int next = -1;
        for (unsigned d = 0; d < 2; ++d) {
            const Rx& rx = rx_[d];
            if (rx.state != State::frame || rx.next_point >= index) continue;
            if (next < 0 || rx.next_point < rx_[next].next_point) next = static_cast<int>(d);
        }
        if (next < 0) return;
        take_point(static_cast<unsigned>(next));
    }
}

void UartDecoder::take_point(unsigned dir) {
    Rx& rx = rx_[dir];
    const unsigned bit = rx.bit;
    if (bit == 0) {
        if (rx.level) {  // back at mark in the middle of the start bit: a glitch
            rx.state = State::idle;
            return;
        }
    } else if (bit <= options_.data_bits) {
        rx.data = static_cast<uint16_t>(rx.data | (rx.level ? 1u : 0u) << (bit - 1));
    } else if (bit < frame_bits_) {
        rx.parity_bit = rx.level;
    } else if (!rx.level) {
        rx.stop_bad = true;
    }
    rx.bit = bit + 1;
    if (rx.bit < frame_bits_ + stop_count_) {
        rx.next_point = point_of(rx, rx.bit);
        return;
    }
    frame_done(dir);
}

void UartDecoder::line_edge(unsigned dir, bool level, uint64_t index) {
    Rx& rx = rx_[dir];
    const uint64_t width = index - rx.last_edge;
    if (rx.seen_change && !auto_ && !rx.hinted &&
        2 * static_cast<double>(width) < samples_per_bit_) {
        close_line();
        starts_at(rx.last_edge);  // where the short pulse began
        log_printf(log(), "%s pulse %.2f bit: baud?\n", label_[dir].c_str(),
                   static_cast<double>(width) / samples_per_bit_);
        rx.hinted = true;
    }
    rx.seen_change = true;
    rx.last_edge = index;
    rx.level = level;
    if (rx.state == State::wait_mark && level) {
        rx.state = State::idle;
    } else if (rx.state == State::idle && !level) {
        rx.state = State::frame;
        rx.start = index;
        rx.bit = 0;
        rx.data = 0;
        rx.parity_bit = false;
        rx.stop_bad = false;
        rx.next_point = point_of(rx, 0);
    }
}

void UartDecoder::frame_done(unsigned dir) {
    Rx& rx = rx_[dir];
    const uint64_t start = rx.start;
    rx.state = rx.level ? State::idle : State::wait_mark;
    bool parity_ok = true;
    const bool odd_ones =
        ((std::popcount(static_cast<unsigned>(rx.data)) + rx.parity_bit) & 1) != 0;
    switch (options_.parity) {
        case UartParity::odd:
            parity_ok = odd_ones;
            break;
        case UartParity::even:
            parity_ok = !odd_ones;
            break;
        case UartParity::mark:
            parity_ok = rx.parity_bit;
            break;
        case UartParity::space:
            parity_ok = !rx.parity_bit;
            break;
        case UartParity::none:
            break;
    }
    // A frame is done at its last stop bit's middle, found at the edge after
    // it: its line is numbered at its start bit's fall.
    if (rx.stop_bad && rx.data == 0 && !rx.parity_bit) {
        // All space from the start bit through the stop bits: a break, and
        // one line however long the line stays there.
        emit_event(dir, "break", start);
    } else if (rx.stop_bad || !parity_ok) {
        close_line();
        starts_at(start);
        const char* what = rx.stop_bad && !parity_ok ? "parity+framing error"
                           : rx.stop_bad             ? "framing error"
                                                     : "parity error";
        log_printf(log(), "%s %0*X %s\n", label_[dir].c_str(), options_.data_bits > 8 ? 3 : 2,
                   rx.data, what);
    } else {
        emit_value(dir, rx.data, start);
    }
    rx.frame_end = rx.next_point;
    rx.has_frame = true;
}

void UartDecoder::emit_value(unsigned dir, uint16_t value, uint64_t start) {
    const Rx& rx = rx_[dir];
    const int digits = options_.data_bits > 8 ? 3 : 2;
    const unsigned per_line =
        std::max<unsigned>(1, (LINE_CHARACTERS - static_cast<unsigned>(label_[dir].size())) /
                                  (static_cast<unsigned>(digits) + 1));
    const bool run =
        rx.has_frame && static_cast<double>(start - rx.frame_end) <= 2 * frame_samples_;
    if (open_dir_ == static_cast<int>(dir) && open_count_ < per_line && run) {
        log_printf(log(), " %0*X", digits, value);
        ++open_count_;
        return;
    }
    close_line();
    starts_at(start);
    log_printf(log(), "%s %0*X", label_[dir].c_str(), digits, value);
    open_dir_ = static_cast<int>(dir);
    open_count_ = 1;
}

void UartDecoder::emit_event(unsigned dir, const char* text, uint64_t start) {
    close_line();
    starts_at(start);
    log_printf(log(), "%s %s\n", label_[dir].c_str(), text);
}

void UartDecoder::close_line() {
    if (open_dir_ < 0) return;
    put("\n");
    open_dir_ = -1;
    open_count_ = 0;
}

void UartDecoder::on_finish() {
    if (!decoding_ && auto_ && !find_bit_time()) {
        // The header's word on the bit time: of no event.
        starts_at(LogSink::NO_SAMPLE);
        if (!held_.empty()) put("; auto: no bit time in the pulses\n");
        return;
    }
    if (!decoding_) return;
    advance_to(samples_seen());
    for (unsigned d = 0; d < 2; ++d) {
        if (rx_[d].state != State::frame) continue;
        close_line();
        starts_at(rx_[d].start);
        log_printf(log(), "%s cut %u bits\n", label_[d].c_str(), rx_[d].bit);
    }
    close_line();
}

}  // namespace decode
