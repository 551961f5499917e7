#include "decode/onewire.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace decode {

namespace {

// Standard and overdrive timing, in microseconds.
constexpr double RESET_MIN_US = 380;    // a reset is 480 us and more
constexpr double OD_RESET_MIN_US = 45;  // 48-80 us at overdrive
constexpr double SHORT_MIN_US = 4000;   // far beyond any reset: the line is held down
constexpr double SLOT_MAX_US = 150;     // a 0 slot is 60-120 us
constexpr double OD_SLOT_MAX_US = 20;   // 6-16 us
constexpr double BIT_MAX_US = 15;       // a 1 is released before the slave samples
constexpr double OD_BIT_MAX_US = 2;
constexpr double SLOT_MIN_US = 45;          // a slot is 60 us and more, with its recovery
constexpr double OD_SLOT_MIN_US = 5;        // 6 us and more
constexpr double SLOT_TIME_US = 60;         // the shortest slot: where a slot's event ends
constexpr double OD_SLOT_TIME_US = 6;       // (the low of a 0 may last longer)
constexpr double PRESENCE_WINDOW_US = 480;  // the master waits this long after a reset
constexpr double OD_PRESENCE_WINDOW_US = 48;

// The ROM commands: the log's name and the event's.
struct RomCommand {
    uint8_t code;
    const char* log_name;
    const char* name;
};
constexpr RomCommand ROM_COMMANDS[] = {
    {0xF0, "SEARCH ROM", "Search ROM"},
    {0xEC, "ALARM SEARCH", "Alarm Search"},
    {0x33, "READ ROM", "Read ROM"},
    {0x0F, "READ ROM", "Read ROM"},
    {0x55, "MATCH ROM", "Match ROM"},
    {0xCC, "SKIP ROM", "Skip ROM"},
    {0x3C, "OD SKIP ROM", "Overdrive Skip ROM"},
    {0x69, "OD MATCH ROM", "Overdrive Match ROM"},
    {0xA5, "RESUME", "Resume"},
};

const RomCommand* rom_command(uint64_t code) {
    for (const RomCommand& c : ROM_COMMANDS)
        if (c.code == code) return &c;
    return nullptr;
}

bool searching(uint64_t code) {
    return code == 0xF0 || code == 0xEC;
}

// Families whose Read Scratchpad (BE) gives nine bytes with a CRC: the
// DS18S20, DS1822, DS18B20, DS1825 and DS28EA00 thermometers.
bool thermometer(uint8_t family) {
    return family == 0x10 || family == 0x22 || family == 0x28 || family == 0x3B || family == 0x42;
}

uint64_t samples_of(double us, double samples_per_us) {
    return static_cast<uint64_t>(std::llround(us * samples_per_us));
}

constexpr char HEX[] = "0123456789ABCDEF";

}  // namespace

uint8_t onewire_crc8(const uint8_t* bytes, size_t count) {
    uint8_t crc = 0;
    for (size_t i = 0; i < count; ++i) {
        uint8_t b = bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            const bool mix = ((crc ^ b) & 1) != 0;
            crc = static_cast<uint8_t>(crc >> 1);
            if (mix) crc ^= 0x8C;
            b = static_cast<uint8_t>(b >> 1);
        }
    }
    return crc;
}

// --- The log ----------------------------------------------------------------

void OneWireLog::begin() {
    line_at(LogSink::NO_SAMPLE);
    log_.write(";1-Wire decoder\n");
}

void OneWireLog::info(std::string_view text) {
    line_at(LogSink::NO_SAMPLE);
    log_.write(text);
}

void OneWireLog::close_data_line() {
    if (data_on_line_ == 0) return;
    log_.write("\n");
    data_on_line_ = 0;
}

void OneWireLog::event(const Event& e) {
    switch (e.kind) {
        case EventKind::bit:
            last_bit_end_ = e.end;
            any_bit_ = true;
            if (held_.active && --held_.slots_left == 0) write_held();
            return;
        case EventKind::reset:
            close_data_line();
            if (e.cut) {
                // Held low to the end: what it cut is not told.
                cut_.active = false;
                line_at(e.start);
                log_.write(" DQ low at the end\n");
                return;
            }
            if (cut_.active) {
                line_at(cut_.start);
                if (cut_.presence)
                    log_.write("RESET no presence\n");
                else
                    log_printf(log_, cut_.rom ? " ROM cut at %u bits\n" : " cut %u bits\n",
                               cut_.bits);
                cut_.active = false;
            }
            reset_at_ = e.start;
            return;
        case EventKind::presence:
            close_data_line();
            if (e.has_value() && e.value == 0 && e.cut) {
                cut_ = {true, false, true, reset_at_, 0};
                return;
            }
            line_at(reset_at_);
            log_.write(!e.has_value() ? "RESET\n"
                       : e.value != 0 ? "RESET presence\n"
                                      : "RESET no presence\n");
            return;
        case EventKind::rom_command:
        case EventKind::byte:
        case EventKind::rom_code:
            if (e.kind == EventKind::rom_command) search_ = searching(e.value);
            if (e.cut && e.value_bits < (e.kind == EventKind::rom_code ? 64 : 8)) {
                // Told at the reset that cut it; not at all when the
                // capture's end did.
                cut_ = {true, e.kind == EventKind::rom_code, false, e.start, e.value_bits};
                return;
            }
            held_.active = true;
            held_.kind = e.kind;
            held_.start = e.start;
            held_.end = e.end;
            held_.value = e.value;
            held_.slots_left = e.kind != EventKind::rom_code ? 8 : search_ ? 192 : 64;
            for (size_t i = 0; i < sizeof held_.bytes; ++i)
                held_.bytes[i] = i < e.bytes.size() ? e.bytes[i] : 0;
            // Its slots gone by already (a byte that gave up its place).
            if (items_when_read_ || (any_bit_ && last_bit_end_ >= e.end)) write_held();
            return;
        case EventKind::crc_result:
            // A ROM code's the log reads from the code; a scratchpad's it
            // writes after the CRC byte.
            if (e.bytes.size() != 9) return;
            if (items_when_read_ || (any_data_ && last_data_end_ >= e.end)) {
                apply_crc(e.value != 0);
                return;
            }
            crc_waiting_ = true;
            crc_good_ = e.value != 0;
            crc_end_ = e.end;
            return;
        case EventKind::warning:
            if (e.has_value()) {
                // "search: no device": read at its second slot.
                held_.active = true;
                held_.kind = EventKind::warning;
                held_.start = e.start;
                held_.end = e.end;
                held_.slots_left = 2;
                if (items_when_read_ || (any_bit_ && last_bit_end_ >= e.end)) write_held();
                return;
            }
            close_data_line();
            line_at(e.start);
            log_.write(" ");
            log_.write(e.text);
            log_.write("\n");
            return;
        default:
            return;
    }
}

void OneWireLog::write_held() {
    held_.active = false;
    switch (held_.kind) {
        case EventKind::rom_command: {
            close_data_line();
            line_at(held_.start);
            const RomCommand* c = rom_command(held_.value);
            if (c == nullptr)
                log_printf(log_, "ROM cmd %02X unknown\n", static_cast<unsigned>(held_.value));
            else
                log_printf(log_, "%s %02X\n", c->log_name, static_cast<unsigned>(held_.value));
            return;
        }
        case EventKind::rom_code: {
            close_data_line();
            line_at(held_.start);
            char line[40] = " ROM ";
            for (int i = 0; i < 16; ++i) line[5 + i] = HEX[(held_.value >> (60 - 4 * i)) & 0xF];
            log_.write(std::string_view(line, 21));
            log_.write(onewire_crc8(held_.bytes, 8) == 0 ? "\n" : " CRC!\n");
            return;
        }
        case EventKind::warning:
            close_data_line();
            line_at(held_.start);
            log_.write(" search: no device\n");
            return;
        default: {
            Event e;
            e.start = held_.start;
            e.end = held_.end;
            e.value = held_.value;
            data_byte(e);
            return;
        }
    }
}

void OneWireLog::data_byte(const Event& e) {
    if (data_on_line_ == 8) close_data_line();
    if (data_on_line_ == 0) line_at(e.start);
    const char text[3] = {' ', HEX[(e.value >> 4) & 0xF], HEX[e.value & 0xF]};
    log_.write(std::string_view(text, 3));
    ++data_on_line_;
    last_data_end_ = e.end;
    any_data_ = true;
    if (crc_waiting_ && crc_end_ == e.end) {
        crc_waiting_ = false;
        apply_crc(crc_good_);
    }
}

// The line of the scratchpad's CRC byte, just written.
void OneWireLog::apply_crc(bool good) {
    if (good) return;
    log_.write(" CRC!\n");
    data_on_line_ = 0;
}

void OneWireLog::finish() {
    close_data_line();
    log_.flush();
}

// --- The decoder --------------------------------------------------------------

OneWireDecoder::OneWireDecoder(EventSink& out, const OneWireOptions& options)
    : Decoder(out), options_(options), log_(dynamic_cast<OneWireLog*>(&out)) {
    if (log_ != nullptr) log_->items_when_read();
    phase_ = Phase::data;  // bytes before the first reset: a capture begun mid-transaction
}

OneWireDecoder::OneWireDecoder(LogSink& log, const OneWireOptions& options)
    : OneWireDecoder(std::make_unique<OneWireLog>(log), options) {}

OneWireDecoder::OneWireDecoder(std::unique_ptr<OneWireLog> log, const OneWireOptions& options)
    : OneWireDecoder(static_cast<EventSink&>(*log), options) {
    adopt(std::move(log));
}

void OneWireDecoder::begin() {
    if (options_.sample_rate_hz != 0) {
        const double spu = static_cast<double>(options_.sample_rate_hz) / 1e6;
        set_timing(spu, BIT_MAX_US * spu);
    } else {
        held_.reserve(HELD_PULSES);
    }
}

void OneWireDecoder::set_timing(double samples_per_us, double bit_max_samples) {
    samples_per_us_ = samples_per_us;
    reset_min_ = samples_of(RESET_MIN_US, samples_per_us);
    od_reset_min_ = samples_of(OD_RESET_MIN_US, samples_per_us);
    short_min_ = samples_of(SHORT_MIN_US, samples_per_us);
    slot_max_ = samples_of(SLOT_MAX_US, samples_per_us);
    od_slot_max_ = samples_of(OD_SLOT_MAX_US, samples_per_us);
    bit_max_ = static_cast<uint64_t>(bit_max_samples);
    od_bit_max_ = samples_of(OD_BIT_MAX_US, samples_per_us);
    presence_window_ = samples_of(PRESENCE_WINDOW_US, samples_per_us);
    od_presence_window_ = samples_of(OD_PRESENCE_WINDOW_US, samples_per_us);
    slot_min_ = samples_of(SLOT_MIN_US, samples_per_us);
    od_slot_min_ = samples_of(OD_SLOT_MIN_US, samples_per_us);
    slot_time_ = std::max<uint64_t>(1, samples_of(SLOT_TIME_US, samples_per_us));
    od_slot_time_ = std::max<uint64_t>(1, samples_of(OD_SLOT_TIME_US, samples_per_us));
    timed_ = true;
}

// With no rate: the longest low of the first pulses is taken as a reset of
// 480 us; the 1/0 threshold lies in the widest gap between the slot widths
// (a 1 is a few microseconds, a 0 tens) nearest 15 us of that scale.
bool OneWireDecoder::find_timing() {
    if (held_.empty()) return false;
    uint64_t longest = 0;
    std::vector<uint64_t> widths;
    for (const Pulse& p : held_) longest = std::max(longest, p.rise - p.fall);
    const double spu = static_cast<double>(longest) / 480.0;
    for (const Pulse& p : held_)
        if (static_cast<double>(p.rise - p.fall) <= SLOT_MAX_US * spu)
            widths.push_back(p.rise - p.fall);
    std::sort(widths.begin(), widths.end());
    // Of the gaps of twice and more between slot widths, the one nearest 15 us
    // of that scale; each side holds a twentieth of the slots at least, so a
    // few glitches of a sample or two make no cluster of their own.
    const double nominal = BIT_MAX_US * spu;
    double bit_max = nominal, best = 0;
    const size_t least = std::max<size_t>(1, widths.size() / 20);
    for (size_t i = least; i + least <= widths.size(); ++i) {
        const double a = static_cast<double>(widths[i - 1]), b = static_cast<double>(widths[i]);
        if (a <= 0 || b < 2 * a) continue;
        const double middle = std::sqrt(a * b);
        const double distance = std::fabs(std::log(middle / nominal));
        if (best == 0 || distance < best) {
            best = distance;
            bit_max = middle;
        }
    }
    // A line of the header, whichever pulse ended the search: nothing has
    // gone out yet.
    info("; no rate: timing from the reset\n");
    set_timing(spu > 0 ? spu : 1, bit_max);
    std::vector<Pulse> pulses;
    pulses.swap(held_);
    for (const Pulse& p : pulses) pulse(p.fall, p.rise);
    return true;
}

void OneWireDecoder::first_sample(uint8_t sample) {
    level_ = (sample & 1) != 0;
}

void OneWireDecoder::on_change(uint8_t previous, uint8_t current, uint64_t index) {
    if (((previous ^ current) & 1) == 0) return;
    level_ = (current & 1) != 0;
    if (!level_) {
        // Half the changes: kept apart from the work of a rise, so that
        // they cost no more than a store.
        fall_ = index;
        seen_fall_ = true;
        return;
    }
    rise(index);
}

void OneWireDecoder::rise(uint64_t index) {
    // What has ended goes out at a rise (the log's queue is always empty).
    now_ = index;
    if (!pending_.empty() && !pending_[head_].open && pending_[head_].event.end < index)
        flush(index);
    if (!seen_fall_) return;  // the capture began with the line low
    if (timed_) {
        pulse(fall_, index);
        return;
    }
    held_.push_back({fall_, index});
    if (held_.size() < HELD_PULSES) return;
    find_timing();
}

// A reset's presence window has passed without a presence pulse.
void OneWireDecoder::settle_presence(uint64_t now) {
    if (!awaiting_presence_) return;
    const uint64_t window = overdrive_ ? od_presence_window_ : presence_window_;
    if (now - reset_rise_ <= window) return;
    Event e = make(EventKind::presence, EventRow::bits, reset_rise_, reset_rise_ + window,
                   Direction::slave);
    e.value_bits = 1;
    push(e);
    awaiting_presence_ = false;
}

void OneWireDecoder::pulse(uint64_t fall, uint64_t rise) {
    const uint64_t width = rise - fall;
    if (awaiting_presence_) settle_presence(fall);
    if (width >= short_min_) {
        cut_before_reset(fall);
        warn_long(fall, rise, true);
        overdrive_ = false;
        reset_seen(fall, rise);
        return;
    }
    if (width >= reset_min_ || (overdrive_ && width >= od_reset_min_)) {
        if (width >= reset_min_) overdrive_ = false;
        cut_before_reset(fall);
        reset_seen(fall, rise);
        return;
    }
    if (awaiting_presence_) {
        // Inside the window after a reset: the devices' presence pulse; a
        // shorter low there is a glitch.
        if (width > (overdrive_ ? od_bit_max_ : bit_max_)) presence_seen();
        return;
    }
    if (width > (overdrive_ ? od_slot_max_ : slot_max_)) {
        warn_long(fall, rise, false);
        return;
    }
    // A low that begins before a slot could have ended is no slot (ringing
    // after a release, a spike): one warning in a transaction, at the first
    // of them, and the bits around them go on.
    if (has_slot_ && fall - slot_fall_ < (overdrive_ ? od_slot_min_ : slot_min_)) {
        if (!in_noise_) {
            warn(fall, rise - 1, "noise");
            in_noise_ = true;
        }
        return;
    }
    has_slot_ = true;
    slot_fall_ = fall;
    // The slot's event: to the end of the shortest slot, or of its low.
    slot_end_ = std::max(rise, fall + (overdrive_ ? od_slot_time_ : slot_time_)) - 1;
    slot(width <= (overdrive_ ? od_bit_max_ : bit_max_), slot_end_);
}

// A device's presence pulse in the window after a reset.
void OneWireDecoder::presence_seen() {
    Event e =
        make(EventKind::presence, EventRow::bits, reset_rise_,
             reset_rise_ + (overdrive_ ? od_presence_window_ : presence_window_), Direction::slave);
    e.value = 1;
    e.value_bits = 1;
    push(e);
    awaiting_presence_ = false;
}

// A low too long for a slot, or the line held down far longer than a reset.
void OneWireDecoder::warn_long(uint64_t fall, uint64_t rise, bool held_down) {
    char text[48];
    if (held_down)
        std::snprintf(text, sizeof text, "DQ low %.1f ms: short?", us(rise - fall) / 1000);
    else
        std::snprintf(text, sizeof text, "low %.0f us?", us(rise - fall));
    warn(fall, rise - 1, text);
}

// What a reset (at `fall`) cuts short: the byte or ROM code being read, the
// presence window of the reset before.
void OneWireDecoder::cut_before_reset(uint64_t fall) {
    if (phase_ == Phase::rom || phase_ == Phase::search) {
        if (rom_place_ != NONE) {
            Event e =
                make(EventKind::rom_code, EventRow::address, rom_at_, slot_end_, rom_direction_);
            for (int i = 7; i >= 0; --i) e.value = e.value << 8 | rom_[i];
            e.value_bits = static_cast<uint8_t>(rom_bits_);
            e.cut = true;
            fill(rom_place_, e);
            drop(rom_crc_place_);
            drop(no_device_place_);
        } else {
            // Not one slot of the code came: cut at nothing, where the reset begins.
            Event e = make(EventKind::rom_code, EventRow::address, fall, fall, rom_direction_);
            e.cut = true;
            push(e);
        }
    } else if ((phase_ == Phase::data || phase_ == Phase::rom_command) && bits_ != 0) {
        Event e = phase_ == Phase::rom_command
                      ? make(EventKind::rom_command, EventRow::address, byte_at_, slot_end_,
                             Direction::master)
                      : make(EventKind::byte, EventRow::data, byte_at_, slot_end_, byte_direction_);
        e.value = byte_;
        e.value_bits = static_cast<uint8_t>(bits_);
        e.cut = true;
        fill(byte_place_, e);
    }
    drop(pad_crc_place_);
    if (awaiting_presence_) {
        // Cut short by this reset.
        Event e =
            make(EventKind::presence, EventRow::bits, reset_rise_, fall - 1, Direction::slave);
        e.value_bits = 1;
        e.cut = true;
        push(e);
        awaiting_presence_ = false;
    }
}

void OneWireDecoder::reset_seen(uint64_t fall, uint64_t rise) {
    push(make(EventKind::reset, EventRow::bits, fall, rise - 1, Direction::master));
    awaiting_presence_ = true;
    reset_fall_ = fall;
    reset_rise_ = rise;
    has_slot_ = false;
    in_noise_ = false;
    phase_ = Phase::rom_command;
    bits_ = 0;
    byte_ = 0;
    family_known_ = false;
    function_next_ = false;
    data_count_ = 0;
}

void OneWireDecoder::open_byte() {
    byte_at_ = slot_fall_;
    if (phase_ == Phase::rom_command) {
        byte_direction_ = Direction::master;
    } else if (function_next_ && data_count_ == 0) {
        byte_direction_ = Direction::master;
    } else if (data_count_ >= 1 && data_count_ <= 9 && data_[0] == 0xBE && family_known_ &&
               thermometer(family_)) {
        byte_direction_ = Direction::slave;
    } else {
        byte_direction_ = Direction::none;
    }
    // A thermometer's scratchpad begins: its CRC goes before its bytes.
    if (byte_direction_ == Direction::slave && data_count_ == 1) {
        pad_at_ = slot_fall_;
        pad_crc_place_ = reserve(slot_fall_);
    }
    byte_place_ = reserve(slot_fall_);
}

void OneWireDecoder::open_rom() {
    rom_at_ = slot_fall_;
    rom_place_ = reserve(slot_fall_);
    rom_crc_place_ = reserve(slot_fall_);
}

void OneWireDecoder::slot(bool bit, uint64_t end) {
    // Tested in turn, the bytes first: a slot's phase is no jump table's
    // guess.
    if (phase_ == Phase::data || phase_ == Phase::rom_command || phase_ == Phase::idle) {
        if (bits_ == 0) open_byte();
        push_bit(bit, end, byte_direction_);
        byte_ = static_cast<uint8_t>(byte_ | (bit ? 1 : 0) << bits_);
        if (++bits_ == 8) {
            const uint8_t value = byte_;
            bits_ = 0;
            byte_ = 0;
            byte_done(value, end);
        }
        return;
    }
    if (phase_ == Phase::rom) {
        if (rom_bits_ == 0) open_rom();
        push_bit(bit, end, rom_direction_);
        rom_[rom_bits_ / 8] =
            static_cast<uint8_t>(rom_[rom_bits_ / 8] | (bit ? 1 : 0) << (rom_bits_ % 8));
        if (++rom_bits_ == 64) rom_done(end);
        return;
    }
    if (phase_ == Phase::search_end) {
        push_bit(bit, end, Direction::none);
        return;
    }
    // A search: the devices' bit and its complement, then the master's
    // direction, which is the code's bit.
    if (triplet_pos_ < 2) {
        if (triplet_pos_ == 0) {
            triplet_at_ = slot_fall_;
            if (rom_bits_ == 0) open_rom();
            no_device_place_ = reserve(slot_fall_);
        }
        push_bit(bit, end, Direction::slave);
        triplet_[triplet_pos_++] = bit;
        if (triplet_pos_ == 2) triplet_read(end);
        return;
    }
    push_bit(bit, end, Direction::master);
    triplet_pos_ = 0;
    rom_[rom_bits_ / 8] =
        static_cast<uint8_t>(rom_[rom_bits_ / 8] | (bit ? 1 : 0) << (rom_bits_ % 8));
    if (++rom_bits_ == 64) rom_done(end);
}

// A search triplet's bit and complement are in, its second slot ending at
// `end`: both 1, no device answered.
void OneWireDecoder::triplet_read(uint64_t end) {
    if (!triplet_[0] || !triplet_[1]) {
        drop(no_device_place_);
        return;
    }
    Event w = make(EventKind::warning, EventRow::warnings, triplet_at_, end);
    w.value = 3;
    w.value_bits = 2;
    fill(no_device_place_, w, {}, "search: no device");
    drop(rom_place_);
    drop(rom_crc_place_);
    phase_ = Phase::search_end;
}

void OneWireDecoder::byte_done(uint8_t value, uint64_t end) {
    if (phase_ != Phase::rom_command) {
        data_byte(value, end);
        return;
    }
    rom_command_ = value;
    const RomCommand* c = rom_command(value);
    Event e = make(EventKind::rom_command, EventRow::address, byte_at_, end, Direction::master);
    e.value = value;
    e.value_bits = 8;
    fill(byte_place_, e, {}, c != nullptr ? c->name : "");
    if (c == nullptr) {
        phase_ = Phase::data;
        return;
    }
    for (uint8_t& b : rom_) b = 0;
    rom_bits_ = 0;
    triplet_pos_ = 0;
    function_next_ = true;
    rom_direction_ = Direction::master;
    switch (value) {
        case 0xF0:
        case 0xEC:
            phase_ = Phase::search;
            break;
        case 0x33:
        case 0x0F:
            rom_direction_ = Direction::slave;
            phase_ = Phase::rom;
            break;
        case 0x55:
            phase_ = Phase::rom;
            break;
        case 0x69:
            phase_ = Phase::rom;
            overdrive_ = true;
            break;
        case 0x3C:
            overdrive_ = true;
            phase_ = Phase::data;
            break;
        default:
            phase_ = Phase::data;
            break;
    }
}

void OneWireDecoder::rom_done(uint64_t end) {
    uint64_t code = 0;
    for (int i = 7; i >= 0; --i) code = code << 8 | rom_[i];
    const bool good = onewire_crc8(rom_, 8) == 0;
    Event e = make(EventKind::rom_code, EventRow::address, rom_at_, end, rom_direction_);
    e.value = code;
    e.value_bits = 64;
    fill(rom_place_, e, rom_);
    Event crc =
        make(EventKind::crc_result, good ? EventRow::address : EventRow::warnings, rom_at_, end);
    crc.value = good ? 1 : 0;
    crc.value_bits = 1;
    fill(rom_crc_place_, crc, rom_);
    family_ = rom_[0];
    family_known_ = true;
    phase_ = Phase::data;
    data_count_ = 0;
    function_next_ = true;
}

void OneWireDecoder::data_byte(uint8_t value, uint64_t end) {
    if (data_count_ < sizeof data_) data_[data_count_] = value;
    ++data_count_;
    Event e = make(EventKind::byte, EventRow::data, byte_at_, end, byte_direction_);
    e.value = value;
    e.value_bits = 8;
    fill(byte_place_, e);
    // A thermometer's scratchpad: the command, eight bytes and their CRC.
    if (data_count_ == 10 && pad_crc_place_ != NONE) {
        const bool good = onewire_crc8(data_ + 1, 9) == 0;
        Event crc =
            make(EventKind::crc_result, good ? EventRow::data : EventRow::warnings, pad_at_, end);
        crc.value = good ? 1 : 0;
        crc.value_bits = 1;
        fill(pad_crc_place_, crc, std::span<const uint8_t>(data_ + 1, 9));
    }
}

// What the capture's end cuts while being read, ending at `end`.
void OneWireDecoder::cut_open(uint64_t end) {
    if ((phase_ == Phase::rom || phase_ == Phase::search) && rom_place_ != NONE) {
        Event e = make(EventKind::rom_code, EventRow::address, rom_at_, end, rom_direction_);
        for (int i = 7; i >= 0; --i) e.value = e.value << 8 | rom_[i];
        e.value_bits = static_cast<uint8_t>(rom_bits_);
        e.cut = true;
        fill(rom_place_, e);
        drop(rom_crc_place_);
        drop(no_device_place_);
    } else if (byte_place_ != NONE) {
        Event e =
            phase_ == Phase::rom_command
                ? make(EventKind::rom_command, EventRow::address, byte_at_, end, Direction::master)
                : make(EventKind::byte, EventRow::data, byte_at_, end, byte_direction_);
        e.value = byte_;
        e.value_bits = static_cast<uint8_t>(bits_);
        e.cut = true;
        fill(byte_place_, e);
    }
    drop(no_device_place_);
    drop(pad_crc_place_);
}

void OneWireDecoder::on_finish() {
    if (!timed_ && !find_timing()) {
        // No pulse ended, so no scale to read one by.
        if (!level_) warn(0, samples_seen() - 1, "DQ low throughout");
        flush_all(samples_seen() - 1);
        return;
    }
    const uint64_t end = samples_seen();
    const uint64_t last = end - 1;
    now_ = end;
    // A low still going on inside the presence window is no slot.
    const bool in_window =
        awaiting_presence_ && !level_ && seen_fall_ && fall_ > reset_rise_ &&
        fall_ - reset_rise_ <= (overdrive_ ? od_presence_window_ : presence_window_);
    settle_presence(end);
    if (awaiting_presence_) {
        // The capture ended inside the presence window.
        Event e = make(EventKind::presence, EventRow::bits, reset_rise_, last, Direction::slave);
        e.cut = true;
        push(e);
    }
    awaiting_presence_ = false;
    if (!level_ && seen_fall_ && end - fall_ >= reset_min_) {
        cut_open(last);
        Event e = make(EventKind::reset, EventRow::bits, fall_, last, Direction::master);
        e.cut = true;
        push(e);
    } else {
        if (!level_ && seen_fall_ && !in_window && phase_ != Phase::search_end &&
            (!has_slot_ || fall_ - slot_fall_ >= (overdrive_ ? od_slot_min_ : slot_min_))) {
            // A slot the end cut while low: no value.
            Direction d = Direction::none;
            if (phase_ == Phase::rom)
                d = rom_direction_;
            else if (phase_ == Phase::search)
                d = triplet_pos_ < 2 ? Direction::slave : Direction::master;
            else if (phase_ == Phase::rom_command)
                d = Direction::master;
            else if (bits_ != 0)
                d = byte_direction_;
            Event e = make(EventKind::bit, EventRow::bits, fall_, last, d);
            e.cut = true;
            if (log_ == nullptr) push(e);
        }
        cut_open(last);
    }
    if (!level_ && !seen_fall_ && end > 0) warn(0, last, "DQ low throughout");
    flush_all(last);
}

// --- The way out ----------------------------------------------------------------

Event OneWireDecoder::make(EventKind kind, EventRow row, uint64_t start, uint64_t end,
                           Direction direction) {
    Event e;
    e.kind = kind;
    e.row = row;
    e.start = start;
    e.end = std::max(start, end);
    e.direction = direction;
    return e;
}

uint64_t OneWireDecoder::push(const Event& e, std::span<const uint8_t> bytes,
                              std::string_view text) {
    if (log_ != nullptr) {
        // To its own log each event goes as it is read.
        Event out = e;
        out.bytes = bytes;
        out.text = text;
        log_->event(out);
        return DETACHED;
    }
    if (pending_.size() - head_ >= HELD_EVENTS) give_up_places();
    Pending& p = pending_.emplace_back();
    p.event = e;
    p.byte_count = static_cast<uint8_t>(std::min(bytes.size(), sizeof p.bytes));
    std::copy_n(bytes.begin(), p.byte_count, p.bytes);
    p.text_size = static_cast<uint8_t>(std::min(text.size(), sizeof p.text));
    std::copy_n(text.begin(), p.text_size, p.text);
    return base_ + pending_.size() - 1;
}

void OneWireDecoder::queue_bit(bool bit, uint64_t end, Direction direction) {
    Pending& p = pending_.emplace_back();
    Event& e = p.event;
    e.kind = EventKind::bit;
    e.row = EventRow::bits;
    e.start = slot_fall_;
    e.end = end;
    e.direction = direction;
    e.value = bit ? 1 : 0;
    e.value_bits = 1;
}

uint64_t OneWireDecoder::reserve(uint64_t start) {
    if (log_ != nullptr) return DETACHED;  // nothing waits for the log
    const uint64_t at = push(make(EventKind::warning, EventRow::warnings, start, start));
    pending_[at - base_].open = true;
    return at;
}

void OneWireDecoder::fill(uint64_t& at, const Event& e, std::span<const uint8_t> bytes,
                          std::string_view text) {
    if (at == NONE || at == DETACHED) {
        push(e, bytes, text);
    } else {
        Pending& p = pending_[at - base_];
        p.event = e;
        p.open = false;
        p.byte_count = static_cast<uint8_t>(std::min(bytes.size(), sizeof p.bytes));
        std::copy_n(bytes.begin(), p.byte_count, p.bytes);
        p.text_size = static_cast<uint8_t>(std::min(text.size(), sizeof p.text));
        std::copy_n(text.begin(), p.text_size, p.text);
    }
    at = NONE;
}

void OneWireDecoder::drop(uint64_t& at) {
    if (at != NONE && at != DETACHED) {
        Pending& p = pending_[at - base_];
        p.open = false;
        p.dropped = true;
    }
    at = NONE;
}

void OneWireDecoder::warn(uint64_t start, uint64_t end, std::string_view text) {
    push(make(EventKind::warning, EventRow::warnings, start, end), {}, text);
}

void OneWireDecoder::emit_pending(Pending& p) {
    p.event.bytes = std::span<const uint8_t>(p.bytes, p.byte_count);
    p.event.text = std::string_view(p.text, p.text_size);
    emit(p.event);
}

// Out goes what nothing can come before any more and what has ended before
// sample `before` (the capture goes on to it at least).
void OneWireDecoder::flush(uint64_t before) {
    while (head_ < pending_.size()) {
        Pending& p = pending_[head_];
        if (!p.dropped) {
            if (p.open || p.event.end >= before) break;
            emit_pending(p);
        }
        ++head_;
    }
    if (head_ == pending_.size()) {
        base_ += head_;
        pending_.clear();
        head_ = 0;
    } else if (head_ >= 64 && 2 * head_ >= pending_.size()) {
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(head_));
        base_ += head_;
        head_ = 0;
    }
}

// The end: everything left, cut where it goes past the last sample.
void OneWireDecoder::flush_all(uint64_t last) {
    for (; head_ < pending_.size(); ++head_) {
        Pending& p = pending_[head_];
        if (p.dropped || p.open) continue;
        if (p.event.end > last) {
            p.event.end = std::max(p.event.start, last);
            p.event.cut = true;
        }
        emit_pending(p);
    }
    base_ += pending_.size();
    pending_.clear();
    head_ = 0;
}

// Too much waits behind a byte or ROM code still being read (a low too long
// for a slot in it, over and over): it gives up its place and goes out when
// it is whole, and what waited goes now.
void OneWireDecoder::give_up_places() {
    for (uint64_t* at :
         {&byte_place_, &rom_place_, &rom_crc_place_, &no_device_place_, &pad_crc_place_}) {
        if (*at == NONE || *at == DETACHED) continue;
        pending_[*at - base_].dropped = true;
        *at = DETACHED;
    }
    flush(now_);
}

}  // namespace decode
