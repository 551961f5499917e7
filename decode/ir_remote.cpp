/*
 * Decodes infrared remote-control codes, NEC and RC-5, from channel bit 0, where a low level is a
 * burst and a high level is space. Falls and rises in the samples are joined into pulses, and each
 * pulse is offered to the frame in progress first, then, if that does not take it, tried as the
 * start of a new one. A pulse is passed on only once a later fall, or the capture's end, proves
 * that it is over. Details found inside a frame are held until its outcome is known, then sent
 * after the frame event in order of start. The log sink in turn delays a frame's line so that
 * repeats can be counted on it.
 */
#include "decode/ir_remote.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/sample_scan.h"

namespace decode {

namespace {

// The codes' times, in microseconds, with the room a receiver module's
// output needs (it lengthens bursts by up to a few carrier periods, and
// remotes run on cheap resonators).
constexpr double GLITCH_US = 150;  // the shortest element of either code is ~560 us
constexpr double IDLE_US = 10000;  // longer than any space inside a frame (4.5 ms)
constexpr double TIE_US = 250000;  // repeats come every 108 ms (NEC) or 114 ms (RC-5)
constexpr double NEC_LEADER_LOW_US = 6750, NEC_LEADER_HIGH_US = 11250;  // 9 ms
constexpr double NEC_SPACE_LOW_US = 3400, NEC_SPACE_HIGH_US = 5600;     // 4.5 ms
constexpr double NEC_REPEAT_LOW_US = 1700, NEC_REPEAT_HIGH_US = 2800;   // 2.25 ms
constexpr double NEC_BURST_LOW_US = 250, NEC_BURST_HIGH_US = 1000;      // 562 us
constexpr double NEC_ZERO_LOW_US = 750, NEC_ONE_LOW_US = 1690;          // 1125 us, 2250 us
constexpr double NEC_ONE_HIGH_US = 2800;                                // burst to burst
constexpr double NEC_STOP_US = 562;   // a final burst the capture's end cut
constexpr double RC5_HALF_US = 889;   // a bit is 64 periods of 36 kHz, two halves
constexpr unsigned CARRIER_GAPS = 4;  // a dropout or two is a glitch; more is a carrier
// Fourteen bits of two halves each; the levels of all 28 fit the 32 bits of `low_halves_`.
constexpr size_t RC5_HALVES = 28;
constexpr uint64_t NO_SPACE = UINT64_MAX;  // before the first pulse: idle

// Both ends are inclusive samples, which is why callers pass an exclusive pulse end less one. An
// end before the start is raised to it, so no event has a negative length.
Event make(EventKind kind, EventRow row, uint64_t start, uint64_t end) {
    Event e;
    e.kind = kind;
    e.row = row;
    e.start = start;
    e.end = std::max(start, end);
    return e;
}

}  // namespace

// --- The log ----------------------------------------------------------------

void IrLog::begin() {
    log_.event_at(LogSink::NO_SAMPLE);
    log_.write(";IR decoder\n");
}

// The held line goes out first, or this text would overtake a frame that came before it.
void IrLog::info(std::string_view text) {
    write_held();
    log_.event_at(LogSink::NO_SAMPLE);
    log_.write(text);
}

// Keeps one line back instead of writing it, because the repeats that follow change its ending. A
// line already held is overwritten, so callers run write_held() first.
void IrLog::hold(uint64_t at, const char* text, uint64_t repeats, bool orphan) {
    held_ = true;
    held_at_ = at;
    repeats_ = repeats;
    orphan_ = orphan;
    std::snprintf(text_, sizeof text_, "%s", text);
}

// Does nothing when no line is held, so it can be called before any other output. The line is
// stamped with the sample where its frame began, not with that of the last repeat: a frame and two
// repeats give one line such as "NEC 04 08 repeat 2".
void IrLog::write_held() {
    if (!held_) return;
    held_ = false;
    char line[64];
    int n = std::snprintf(line, sizeof line, "%s", text_);
    if (repeats_ != 0)
        n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), " repeat %" PRIu64,
                           repeats_);
    line[n++] = '\n';
    log_.event_at(held_at_);
    log_.write(std::string_view(line, static_cast<size_t>(n)));
}

void IrLog::event(const Event& e) {
    switch (e.kind) {
        case EventKind::frame: {
            write_held();
            // A cut frame is written at once under its own text and never held, so no repeat can
            // be counted on it.
            if (e.cut) {
                log_.event_at(e.start);
                log_.write(e.text);
                log_.write("\n");
                return;
            }
            char text[24];
            // A prefix test: the text after "RC-5 " is the toggle, so address 05, command 35 and
            // "RC-5 T1" give "RC-5 05 35 T1".
            if (e.text.rfind("RC-5 ", 0) == 0)
                std::snprintf(text, sizeof text, "RC-5 %02X %02X %.*s", e.address,
                              static_cast<unsigned>(e.value), static_cast<int>(e.text.size() - 5),
                              e.text.data() + 5);
            else if (e.address_bits > 8)
                std::snprintf(text, sizeof text, "NEC %04X %02X", e.address,
                              static_cast<unsigned>(e.value));
            else
                std::snprintf(text, sizeof text, "NEC %02X %02X", e.address,
                              static_cast<unsigned>(e.value));
            // Kept apart from the held line, since a warning writes that one out and a later
            // repeat must still name its frame. The copy takes the size of `last_`, which must not
            // exceed the 24 bytes of `text`.
            std::memcpy(last_, text, sizeof last_);
            hold(e.start, text, 0, false);
            return;
        }
        case EventKind::command:
            // A repeat: counted on the line of what it repeats, or on a line of its
            // own where a warning came between (of the frame before it), or for
            // repeat codes whose frame the capture does not hold.
            if (!e.has_address()) {
                if (held_ && orphan_) {
                    ++repeats_;
                    return;
                }
                // An orphan line starts at one repeat, this one, and later repeats without an
                // address raise its count. A held frame line is written out first, because the
                // repeat could not be tied to it.
                write_held();
                hold(e.start, "NEC -- --", 1, true);
                return;
            }
            if (held_ && !orphan_) {
                ++repeats_;
                return;
            }
            write_held();
            hold(e.start, last_, 1, false);
            return;
        case EventKind::warning:
            write_held();
            log_.event_at(e.start);
            log_.write(" ");
            log_.write(e.text);
            log_.write("\n");
            return;
        default:
            return;  // the bits are no lines
    }
}

void IrLog::finish() {
    write_held();
    log_.flush();
}

// --- The decoder ------------------------------------------------------------

IrDecoder::IrDecoder(EventSink& out, const IrOptions& options) : Decoder(out), options_(options) {
    // A full NEC frame holds a leader, 32 bits, a stop and perhaps a check warning, 35 entries,
    // which leaves room for glitch and carrier notes without reallocating.
    held_.reserve(40);
}

IrDecoder::IrDecoder(LogSink& log, const IrOptions& options)
    : IrDecoder(std::make_unique<IrLog>(log), options) {}

IrDecoder::IrDecoder(std::unique_ptr<IrLog> log, const IrOptions& options)
    : IrDecoder(static_cast<EventSink&>(*log), options) {
    // The base was given a reference to the log before ownership moves here. Moving the unique_ptr
    // leaves the object where it is, so that reference stays good.
    adopt(std::move(log));
}

void IrDecoder::begin() {
    // With no rate `timed_` is not set here, and the sample handlers and on_finish() return early
    // on it, which also keeps them from using the unset durations.
    if (options_.sample_rate_hz == 0) {
        // Every bit is a time: there is nothing to take it from but the rate.
        info("; no sample rate: use --rate\n");
        return;
    }
    timed_ = true;
    samples_per_us_ = static_cast<double>(options_.sample_rate_hz) / 1e6;
    // Rounded up so that a limit is never zero samples. At 8 kHz, 150 us is 1.2 samples and
    // becomes 2, so a gap of one sample is still bridged. `half_` stays fractional, as a half bit
    // there is only about 7.1 samples.
    glitch_ = static_cast<uint64_t>(std::ceil(GLITCH_US * samples_per_us_));
    idle_ = static_cast<uint64_t>(std::ceil(IDLE_US * samples_per_us_));
    tie_ = static_cast<uint64_t>(std::ceil(TIE_US * samples_per_us_));
    half_ = RC5_HALF_US * samples_per_us_;
    // A low rate only warns; decoding still goes on with the limits computed above.
    if (options_.sample_rate_hz < IR_MIN_RATE_HZ) {
        char line[64];
        std::snprintf(line, sizeof line, "; %" PRIu64 " Hz: too slow for IR\n",
                      options_.sample_rate_hz);
        info(line);
        info("; IR needs 8 kHz or more\n");
    }
}

void IrDecoder::first_sample(uint8_t sample) {
    if (!timed_ || (sample & 1) != 0) return;
    // The capture begins in a burst: gathered from the first sample, but
    // what it began is not there, so nothing is read until the line idles.
    low_ = open_ = true;
    pulse_start_ = last_fall_ = 0;
    phase_ = Phase::skip;
    have_previous_ = true;  // no idle before it
}

void IrDecoder::scan(const uint8_t* samples, size_t count, uint8_t previous, uint64_t first_index) {
    if (!timed_) return;
    // The search below starts at the second sample, so a change on the boundary between chunks has
    // to be found here. This reads the first sample, so `count` must not be zero.
    if (((samples[0] ^ previous) & 1) != 0) edge((samples[0] & 1) != 0, first_index);
    core::for_each_change(samples, 1, count, 0x01,
                          [&](size_t at) { edge((samples[at] & 1) != 0, first_index + at); });
}

// A rise only notes where the burst may have ended. The next fall decides: a gap shorter than
// `glitch_` joins the new burst to the open pulse, any longer one closes that pulse and starts
// another. At 1 MHz the limit is 150 samples, so the gaps of a 38 kHz carrier, under 27 samples,
// all vanish into one pulse.
void IrDecoder::edge(bool high, uint64_t index) {
    if (high) {
        pulse_end_ = index;
        low_ = false;
        return;
    }
    low_ = true;
    if (open_ && index - pulse_end_ < glitch_) {
        // A gap too short for a space: the carrier, or a dropout.
        ++gaps_;
        last_fall_ = index;
        return;
    }
    if (open_) close_pulse(false);
    open_ = true;
    pulse_start_ = last_fall_ = index;
    gaps_ = 0;
}

void IrDecoder::close_pulse(bool cut) {
    open_ = false;
    const uint64_t start = pulse_start_, end = pulse_end_, length = end - start;
    // A lone short pulse is dropped without touching `previous_end_`, so the space around it is
    // measured as if it were not there and the frame can survive it.
    if (gaps_ == 0 && length < glitch_) {
        if (!glitch_told_) {
            glitch_told_ = true;
            char text[32];
            std::snprintf(text, sizeof text, "glitch %.0f us",
                          static_cast<double>(length) / samples_per_us_);
            note(start, end - 1, text);
        }
        return;
    }
    // Comes before the carrier and glitch notes: it may open a frame, which clears the "told"
    // flags and makes note() hold the warning with that frame.
    pulse(start, end, cut);
    if (gaps_ >= CARRIER_GAPS) {
        if (!carrier_told_) {
            carrier_told_ = true;
            char text[32];
            // The falls bridged into the pulse span `gaps_` carrier periods from its start to
            // `last_fall_`. At 1 MHz, 10 gaps over 260 samples give about 38 kHz.
            const double hz = static_cast<double>(gaps_) *
                              static_cast<double>(options_.sample_rate_hz) /
                              static_cast<double>(std::max<uint64_t>(1, last_fall_ - start));
            // A log line keeps within 28 characters: no remote's carrier
            // reaches a megahertz, so what does is no more than named.
            if (hz < 999500)
                std::snprintf(text, sizeof text, "carrier %.0f kHz: unfiltered?", hz / 1000);
            else
                std::snprintf(text, sizeof text, "carrier %.0f MHz?", std::min(hz / 1e6, 1e9));
            note(start, end - 1, text);
        }
    } else if (gaps_ != 0 && !glitch_told_) {
        glitch_told_ = true;
        note(start, end - 1, "glitch in a burst");
    }
}

// The upper limit is excluded, so neighbouring ranges that share a limit cannot both match: a NEC
// period of exactly 1690 us is a one, not a zero.
bool IrDecoder::within(uint64_t samples, double low_us, double high_us) const {
    const double us = static_cast<double>(samples) / samples_per_us_;
    return us >= low_us && us < high_us;
}

// Rounds a duration to one or two half bits; 0 means it fits neither. With a half of 889 us, one
// runs from 444.5 us up to 1333.5 us and two from there up to 2222.5 us.
unsigned IrDecoder::halves(uint64_t samples) const {
    const double h = static_cast<double>(samples) / half_;
    if (h >= 0.5 && h < 1.5) return 1;
    if (h >= 1.5 && h < 2.5) return 2;
    return 0;
}

// A pulse that the open frame refuses is tried at once as the start of a new frame, so a leader
// that interrupts a frame is not lost.
void IrDecoder::pulse(uint64_t start, uint64_t end, bool cut) {
    const uint64_t space = have_previous_ ? start - previous_end_ : NO_SPACE;
    const bool idle_before = space >= idle_;
    if (idle_before) {
        // An idle allows the glitch and carrier warnings once more and ends the skipping that
        // followed something unreadable.
        glitch_told_ = carrier_told_ = false;
        if (phase_ == Phase::skip) phase_ = Phase::idle;
    }
    if (!frame_open() || !continue_frame(start, end, space, cut))
        begin_frame(start, end, space, idle_before);
    have_previous_ = true;
    // Updated last, since both calls above still read it as the end of the pulse before this one.
    previous_end_ = end;
}

void IrDecoder::begin_frame(uint64_t start, uint64_t end, uint64_t space, bool idle_before) {
    const uint64_t length = end - start;
    // A leader is long enough to be recognised without an idle before it, even while skipping. An
    // RC-5 burst does need the idle: one half bit lasts about as long as an ordinary NEC burst.
    if (within(length, NEC_LEADER_LOW_US, NEC_LEADER_HIGH_US)) {
        phase_ = Phase::nec_leader;
        frame_start_ = start;
        glitch_told_ = carrier_told_ = false;
        return;
    }
    const unsigned n = halves(length);
    if (n != 0 && idle_before) {
        phase_ = Phase::rc5;
        glitch_told_ = carrier_told_ = false;
        // The first start bit's first half is space: it begins half a bit
        // before the first burst (after anything given before it).
        const uint64_t back = static_cast<uint64_t>(half_);
        // The extrapolated start is kept from going below sample 0, into the previous pulse, or
        // before the start of an event already sent.
        uint64_t first = start > back ? start - back : 0;
        if (space != NO_SPACE) first = std::max(first, previous_end_);
        frame_start_ = std::max(first, last_start_);
        halves_ = 0;
        low_halves_ = 0;
        place_half(false, frame_start_);
        place_half(true, start);
        // A double burst is the second half of the first start bit, a 1, run together with the
        // first half of a following 0.
        if (n == 2) place_half(true, start + length / 2);
        return;
    }
    // An unknown pulse breaks the tie to the last frame, so a NEC repeat code after it is reported
    // without an address. While already skipping, no further warning is given.
    last_.valid = false;
    if (phase_ == Phase::skip) return;
    phase_ = Phase::skip;
    char text[32];
    const double ms = static_cast<double>(length) / samples_per_us_ / 1000;
    if (ms < 10000)
        std::snprintf(text, sizeof text, "pulse %.2f ms?", ms);
    else  // the line held low: in seconds, within a log line however long
        std::snprintf(text, sizeof text, "pulse %.0f s?", std::min(ms / 1000, 1e15));
    note(start, end - 1, text);
}

// Returns true when the pulse has been used up by the frame. False asks pulse() to look at it
// again, with the frame already closed as complete or broken.
bool IrDecoder::continue_frame(uint64_t start, uint64_t end, uint64_t space, bool cut) {
    const uint64_t length = end - start;
    const bool burst = within(length, NEC_BURST_LOW_US, NEC_BURST_HIGH_US);
    switch (phase_) {
        case Phase::nec_leader:
            // A burst cut by the capture's end cannot open the data bits, but it can still
            // complete a repeat code below, which is then marked cut.
            if (burst && !cut && within(space, NEC_SPACE_LOW_US, NEC_SPACE_HIGH_US)) {
                hold(make(EventKind::start, EventRow::bits, frame_start_, start - 1), "leader");
                phase_ = Phase::nec_bits;
                bits_ = 0;
                data_ = 0;
                bit_fall_ = start;
                return true;
            }
            if (burst && within(space, NEC_REPEAT_LOW_US, NEC_REPEAT_HIGH_US)) {
                repeat_done(end - 1, cut);
                return true;
            }
            broken(previous_end_ - 1);
            return false;
        case Phase::nec_bits: {
            // Timed from burst to burst, so a receiver that lengthens bursts at the expense of
            // spaces does not alter the bit. A bit is therefore known only when the next burst
            // begins, and 32 bits need a 33rd burst.
            const uint64_t period = start - bit_fall_;
            unsigned bit = 2;
            if (within(period, NEC_ZERO_LOW_US, NEC_ONE_LOW_US))
                bit = 0;
            else if (within(period, NEC_ONE_LOW_US, NEC_ONE_HIGH_US))
                bit = 1;
            if (bit == 2) {
                broken(previous_end_ - 1);
                return false;
            }
            Event b = make(EventKind::bit, EventRow::bits, bit_fall_, start - 1);
            b.value = bit;
            b.value_bits = 1;
            hold(b);
            // NEC sends the least significant bit first, so the first byte received ends up in the
            // low eight bits.
            data_ |= static_cast<uint32_t>(bit) << bits_;
            ++bits_;
            bit_fall_ = start;
            if (bits_ == 32) {
                // This burst is the final one, whatever its length.
                hold(make(EventKind::stop, EventRow::bits, start, end - 1), "stop");
                nec_done(end - 1, cut);
                return true;
            }
            // The burst after 24 finished bits opens the fourth byte; the position is kept for the
            // check warning in nec_done().
            if (bits_ == 24) fourth_byte_ = start;
            if (!burst || cut) {
                // A new leader, a long pulse: the frame ends before it, and it is
                // looked at again; the capture's end: it ends there.
                broken(cut ? end - 1 : start - 1);
                return cut;
            }
            return true;
        }
        case Phase::rc5:
            return continue_rc5(start, end, space, cut);
        default:
            return false;
    }
}

// Adds one half bit and its start. A refused half is not counted in `halves_`, so what was stored
// for it is ignored when the broken frame is reported. Halves 0 and 1 form the first bit, 2 and 3
// the second: only the odd one can be checked against its partner.
bool IrDecoder::place_half(bool low, uint64_t at) {
    if (halves_ >= RC5_HALVES) return false;
    half_start_[halves_] = at;
    if (low) low_halves_ |= uint32_t{1} << halves_;
    // A bit's two halves differ, or it is no Manchester.
    if ((halves_ & 1) != 0 && ((low_halves_ >> (halves_ - 1)) & 1) == (low ? 1u : 0u)) return false;
    ++halves_;
    return true;
}

bool IrDecoder::continue_rc5(uint64_t start, uint64_t end, uint64_t space, bool cut) {
    // With 27 halves placed, no later burst belongs to this frame. Half of a half bit, about 445
    // us of space, is enough to accept the missing half, and the event ends one half bit after the
    // burst or just before the new pulse, whichever is earlier.
    if (halves_ == RC5_HALVES - 1) {
        // The last bit is a 0: its second half is the space after its burst,
        // and the pulse after it begins what follows.
        if (static_cast<double>(space) < half_ / 2) {
            broken(previous_end_ - 1);
            return false;
        }
        place_half(false, previous_end_);
        rc5_done(std::min(previous_end_ + static_cast<uint64_t>(half_), start) - 1);
        return false;
    }
    // The space before the pulse is placed first, then the pulse, each as one or two halves. Two
    // spaces or two bursts that fall within one bit fail in place_half() and break the frame.
    const unsigned gap = halves(space);
    bool fits = gap != 0 && place_half(false, previous_end_);
    if (fits && gap == 2) fits = place_half(false, previous_end_ + space / 2);
    const unsigned n = halves(end - start);
    if (fits) fits = n != 0 && !cut && place_half(true, start);
    if (fits && n == 2) fits = place_half(true, start + (end - start) / 2);
    if (!fits) {
        broken((halves_ > 0 ? std::max(previous_end_, half_start_[halves_ - 1]) : previous_end_) -
               1);
        return false;
    }
    if (halves_ == RC5_HALVES) rc5_done(end - 1);
    return true;
}

// An RC-5 frame ending in a 0 has no later pulse to complete it, so enough silence before the end
// does. Any other frame still open is reported as broken.
void IrDecoder::end_of_capture(uint64_t end) {
    if (phase_ == Phase::rc5 && halves_ == RC5_HALVES - 1 &&
        static_cast<double>(end - previous_end_) >= half_ / 2) {
        place_half(false, previous_end_);
        rc5_done(std::min(previous_end_ + static_cast<uint64_t>(half_), end) - 1);
        return;
    }
    if (frame_open()) broken(end - 1);
}

void IrDecoder::note(uint64_t start, uint64_t end, const char* text) {
    Event e = make(EventKind::warning, EventRow::warnings, start, end);
    // Sending a warning ahead of its open frame would put the events out of order of start, so it
    // waits with the frame's bits.
    if (frame_open()) {
        hold(e, text);
        return;
    }
    e.text = text;
    put(e);
}

// The text is copied into the entry and tied to the event only in release_held(), after sorting
// has settled where each entry lies.
void IrDecoder::hold(const Event& e, const char* text) {
    Held& h = held_.emplace_back();
    h.event = e;
    std::snprintf(h.text, sizeof h.text, "%s", text);
}

void IrDecoder::put(const Event& e) {
    // The latest start sent so far, below which begin_frame() does not place an RC-5 frame.
    last_start_ = std::max(last_start_, e.start);
    emit(e);
}

void IrDecoder::release_held() {
    // Entries are not added in order of start: RC-5 bits are held only when the frame closes,
    // after any notes, and the NEC check warning follows the stop yet starts at the fourth byte.
    std::stable_sort(held_.begin(), held_.end(),
                     [](const Held& a, const Held& b) { return a.event.start < b.event.start; });
    for (Held& h : held_) {
        h.event.text = h.text;
        put(h.event);
    }
    held_.clear();
}

void IrDecoder::nec_done(uint64_t end, bool cut) {
    phase_ = Phase::idle;
    const uint8_t b0 = data_ & 0xFF, b1 = (data_ >> 8) & 0xFF, b2 = (data_ >> 16) & 0xFF,
                  b3 = data_ >> 24;
    Event f = make(EventKind::frame, EventRow::data, frame_start_, end);
    f.cut = cut;
    // The second byte is normally the inverse of the first: 04 FB is address 04. Otherwise both
    // form a 16-bit address, low byte first, so 04 7A is 7A04. The cast is needed because ~ works
    // on an int.
    const bool extended = b1 != static_cast<uint8_t>(~b0);
    f.address = extended ? static_cast<uint32_t>(b0 | b1 << 8) : b0;
    f.address_bits = extended ? 16 : 8;
    f.value = b2;
    f.value_bits = 8;
    f.text = extended ? "NEC ext" : "NEC";
    if (b3 != static_cast<uint8_t>(~b2)) {
        char text[32];
        std::snprintf(text, sizeof text, "command check: %02X %02X", b2, b3);
        // Over the fourth byte.
        hold(make(EventKind::warning, EventRow::warnings, fourth_byte_, bit_fall_ - 1), text);
    }
    // The frame starts no later than what it holds, so it is sent before them. A failed command
    // check only adds a warning; the command is still reported and remembered.
    put(f);
    last_ = {true, true, f.address, f.address_bits, b2, false, frame_start_};
    release_held();
}

void IrDecoder::repeat_done(uint64_t end, bool cut) {
    phase_ = Phase::idle;
    Event r = make(EventKind::command, EventRow::data, frame_start_, end);
    r.cut = cut;
    r.text = "repeat";
    // The limit runs from start to start and moves along with each repeat, so a key held down
    // stays tied for as long as each repeat follows the last within 250 ms.
    if (last_.valid && last_.nec && frame_start_ - last_.start <= tie_) {
        r.address = last_.address;
        r.address_bits = last_.address_bits;
        r.value = last_.command;
        r.value_bits = 8;
        last_.start = frame_start_;
    } else {
        last_.valid = false;
    }
    put(r);
    release_held();
}

void IrDecoder::hold_rc5_bits(uint64_t end) {
    // Only bits with both halves placed are given. Each runs up to the start of the next bit, or
    // to `end` if no half of another bit was placed.
    for (unsigned k = 0; 2 * k + 1 < halves_; ++k) {
        const uint64_t to = 2 * k + 2 < halves_ ? half_start_[2 * k + 2] - 1 : end;
        Event b = make(EventKind::bit, EventRow::bits, half_start_[2 * k], to);
        // A 1 is space then burst.
        b.value = (low_halves_ >> (2 * k + 1)) & 1;
        b.value_bits = 1;
        hold(b);
    }
}

void IrDecoder::rc5_done(uint64_t end) {
    phase_ = Phase::idle;
    hold_rc5_bits(end);
    unsigned bits = 0;
    // The second half of each bit is its value, most significant first. Bits 0x3175 give a field
    // bit of 1, toggle 0, address 5 and command 0x35; with the field bit 0 (0x2175) the command is
    // 0x75.
    for (unsigned k = 0; k < 14; ++k) bits = bits << 1 | ((low_halves_ >> (2 * k + 1)) & 1);
    // From the first start bit: S1 S2 T A4..A0 C5..C0.
    const bool field = (bits >> 12) & 1, toggle = (bits >> 11) & 1;
    const uint32_t address = (bits >> 6) & 0x1F;
    const uint8_t command = static_cast<uint8_t>((bits & 0x3F) | (field ? 0 : 0x40));
    // A repeat needs the same toggle as well as the same address and command, because a new press
    // of the same key flips it.
    const bool again = last_.valid && !last_.nec && last_.address == address &&
                       last_.command == command && last_.toggle == toggle &&
                       frame_start_ - last_.start <= tie_;
    Event f =
        make(again ? EventKind::command : EventKind::frame, EventRow::data, frame_start_, end);
    f.address = address;
    f.address_bits = 5;
    f.value = command;
    f.value_bits = 7;
    f.text = again ? "repeat" : toggle ? "RC-5 T1" : "RC-5 T0";
    put(f);
    last_ = {true, false, address, 5, command, toggle, frame_start_};
    release_held();
}

void IrDecoder::broken(uint64_t end) {
    const bool nec = phase_ != Phase::rc5;
    unsigned bits = 0;
    uint64_t value = 0;
    if (nec) {
        bits = phase_ == Phase::nec_bits ? bits_ : 0;
        // The mask drops bits left in `data_` from an earlier frame when this one broke at its
        // leader, where `bits` is 0.
        value = data_ & ((uint64_t{1} << bits) - 1);
    } else {
        hold_rc5_bits(end);
        bits = halves_ / 2;
        for (unsigned k = 0; k < bits; ++k) value = value << 1 | ((low_halves_ >> (2 * k + 1)) & 1);
    }
    // After a break, only a NEC leader or an idle ends the skipping, and a later repeat code is no
    // longer tied to an earlier frame.
    phase_ = Phase::skip;
    last_.valid = false;
    char text[32];
    std::snprintf(text, sizeof text, "%s cut %u bits", nec ? "NEC" : "RC-5", bits);
    Event f = make(EventKind::frame, EventRow::data, frame_start_, std::max(end, frame_start_));
    f.cut = true;
    f.value = value;
    f.value_bits = static_cast<uint8_t>(bits);
    f.text = text;
    put(f);
    release_held();
}

void IrDecoder::on_finish() {
    if (!timed_) return;
    const uint64_t end = samples_seen();
    if (end == 0) return;
    if (open_) {
        // A line still low has no rise to end its burst, so the pulse is closed at the capture's
        // end and marked cut. This must precede end_of_capture(), as the last pulse may itself
        // complete the frame.
        if (low_) pulse_end_ = end;
        close_pulse(low_);
    }
    end_of_capture(end);
}

}  // namespace decode
