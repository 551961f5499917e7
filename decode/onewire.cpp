#include "decode/onewire.h"

#include <algorithm>
#include <cmath>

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
constexpr double PRESENCE_WINDOW_US = 480;  // the master waits this long after a reset
constexpr double OD_PRESENCE_WINDOW_US = 48;

struct RomCommand {
    uint8_t code;
    const char* name;
};
constexpr RomCommand ROM_COMMANDS[] = {
    {0xF0, "SEARCH ROM"},  {0xEC, "ALARM SEARCH"}, {0x33, "READ ROM"},
    {0x0F, "READ ROM"},    {0x55, "MATCH ROM"},    {0xCC, "SKIP ROM"},
    {0x3C, "OD SKIP ROM"}, {0x69, "OD MATCH ROM"}, {0xA5, "RESUME"},
};

// Families whose Read Scratchpad (BE) gives nine bytes with a CRC: the
// DS18S20, DS1822, DS18B20, DS1825 and DS28EA00 thermometers.
bool thermometer(uint8_t family) {
    return family == 0x10 || family == 0x22 || family == 0x28 || family == 0x3B || family == 0x42;
}

uint64_t samples_of(double us, double samples_per_us) {
    return static_cast<uint64_t>(std::llround(us * samples_per_us));
}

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

OneWireDecoder::OneWireDecoder(LogSink& log, const OneWireOptions& options)
    : Decoder(log), options_(options) {
    phase_ = Phase::data;  // bytes before the first reset: a capture begun mid-transaction
}

void OneWireDecoder::begin() {
    put(";1-Wire decoder\n");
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
    starts_at(LogSink::NO_SAMPLE);  // a line of the header, whichever pulse ended the search
    put("; no rate: timing from the reset\n");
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
        fall_ = index;
        seen_fall_ = true;
        return;
    }
    if (!seen_fall_) return;  // the capture began with the line low
    if (timed_) {
        pulse(fall_, index);
        return;
    }
    held_.push_back({fall_, index});
    if (held_.size() < HELD_PULSES) return;
    find_timing();
}

void OneWireDecoder::settle_presence(uint64_t now) {
    if (!awaiting_presence_) return;
    const uint64_t window = overdrive_ ? od_presence_window_ : presence_window_;
    if (now - reset_rise_ <= window) return;
    starts_at(reset_fall_);
    put("RESET no presence\n");
    awaiting_presence_ = false;
}

void OneWireDecoder::pulse(uint64_t fall, uint64_t rise) {
    const uint64_t width = rise - fall;
    settle_presence(fall);
    if (width >= short_min_) {
        close_data_line();
        starts_at(fall);
        log_printf(log(), " DQ low %.1f ms: short?\n", us(width) / 1000);
        overdrive_ = false;
        reset_seen(fall, rise);
        return;
    }
    if (width >= reset_min_ || (overdrive_ && width >= od_reset_min_)) {
        if (width >= reset_min_) overdrive_ = false;
        reset_seen(fall, rise);
        return;
    }
    if (awaiting_presence_) {
        // Inside the window after a reset: the devices' presence pulse; a
        // shorter low there is a glitch.
        if (width > (overdrive_ ? od_bit_max_ : bit_max_)) {
            starts_at(reset_fall_);
            put("RESET presence\n");
            awaiting_presence_ = false;
        }
        return;
    }
    if (width > (overdrive_ ? od_slot_max_ : slot_max_)) {
        close_data_line();
        starts_at(fall);
        log_printf(log(), " low %.0f us?\n", us(width));
        return;
    }
    // A low that begins before a slot could have ended is no slot (ringing
    // after a release, a spike): one line in a transaction, at the first of
    // them, and the bits around them go on.
    if (has_slot_ && fall - slot_fall_ < (overdrive_ ? od_slot_min_ : slot_min_)) {
        if (!in_noise_) {
            close_data_line();
            starts_at(fall);
            put(" noise\n");
            in_noise_ = true;
        }
        return;
    }
    has_slot_ = true;
    slot_fall_ = fall;
    slot(width <= (overdrive_ ? od_bit_max_ : bit_max_));
}

void OneWireDecoder::reset_seen(uint64_t fall, uint64_t rise) {
    close_data_line();
    if (phase_ == Phase::rom || phase_ == Phase::search) {
        starts_at(rom_at_);
        log_printf(log(), " ROM cut at %u bits\n", rom_bits_);
    } else if ((phase_ == Phase::data || phase_ == Phase::rom_command) && bits_ != 0) {
        starts_at(byte_at_);
        log_printf(log(), " cut %u bits\n", bits_);
    }
    if (awaiting_presence_) {
        starts_at(reset_fall_);
        put("RESET no presence\n");
    }
    awaiting_presence_ = true;
    reset_fall_ = fall;
    reset_rise_ = rise;
    has_slot_ = false;
    in_noise_ = false;
    phase_ = Phase::rom_command;
    bits_ = 0;
    byte_ = 0;
    family_known_ = false;
    data_count_ = 0;
}

void OneWireDecoder::slot(bool bit) {
    switch (phase_) {
        case Phase::rom_command:
        case Phase::data:
        case Phase::idle:
            if (bits_ == 0) byte_at_ = slot_fall_;
            byte_ = static_cast<uint8_t>(byte_ | (bit ? 1 : 0) << bits_);
            if (++bits_ == 8) {
                const uint8_t value = byte_;
                bits_ = 0;
                byte_ = 0;
                byte_done(value);
            }
            return;
        case Phase::rom:
            if (rom_bits_ == 0) rom_at_ = slot_fall_;
            rom_[rom_bits_ / 8] =
                static_cast<uint8_t>(rom_[rom_bits_ / 8] | (bit ? 1 : 0) << (rom_bits_ % 8));
            if (++rom_bits_ == 64) rom_done();
            return;
        case Phase::search:
            if (triplet_pos_ < 2) {
                if (triplet_pos_ == 0) triplet_at_ = slot_fall_;
                if (triplet_pos_ == 0 && rom_bits_ == 0) rom_at_ = slot_fall_;
                triplet_[triplet_pos_++] = bit;
                if (triplet_pos_ == 2 && triplet_[0] && triplet_[1]) {
                    starts_at(triplet_at_);
                    put(" search: no device\n");
                    phase_ = Phase::search_end;
                }
                return;
            }
            triplet_pos_ = 0;
            rom_[rom_bits_ / 8] =
                static_cast<uint8_t>(rom_[rom_bits_ / 8] | (bit ? 1 : 0) << (rom_bits_ % 8));
            if (++rom_bits_ == 64) rom_done();
            return;
        case Phase::search_end:
            return;
    }
}

void OneWireDecoder::byte_done(uint8_t value) {
    if (phase_ != Phase::rom_command) {
        data_byte(value);
        return;
    }
    // A byte before any presence was settled: the window has passed.
    if (awaiting_presence_) {
        starts_at(reset_fall_);
        put("RESET no presence\n");
        awaiting_presence_ = false;
    }
    starts_at(byte_at_);
    rom_command_ = value;
    const char* name = nullptr;
    for (const RomCommand& c : ROM_COMMANDS)
        if (c.code == value) name = c.name;
    if (name == nullptr) {
        log_printf(log(), "ROM cmd %02X unknown\n", value);
        phase_ = Phase::data;
        return;
    }
    log_printf(log(), "%s %02X\n", name, value);
    for (uint8_t& b : rom_) b = 0;
    rom_bits_ = 0;
    triplet_pos_ = 0;
    switch (value) {
        case 0xF0:
        case 0xEC:
            phase_ = Phase::search;
            break;
        case 0x33:
        case 0x0F:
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

void OneWireDecoder::rom_done() {
    uint64_t code = 0;
    for (int i = 7; i >= 0; --i) code = code << 8 | rom_[i];
    const bool good = onewire_crc8(rom_, 8) == 0;
    starts_at(rom_at_);
    log_printf(log(), " ROM %016llX%s\n", static_cast<unsigned long long>(code),
               good ? "" : " CRC!");
    family_ = rom_[0];
    family_known_ = true;
    phase_ = Phase::data;
    data_count_ = 0;
}

void OneWireDecoder::data_byte(uint8_t value) {
    if (data_count_ < sizeof data_) data_[data_count_] = value;
    ++data_count_;
    if (data_on_line_ == 0) starts_at(byte_at_);
    log_printf(log(), " %02X", value);
    // A thermometer's scratchpad: the command, eight bytes and their CRC.
    if (data_count_ == 10 && data_[0] == 0xBE && family_known_ && thermometer(family_) &&
        onewire_crc8(data_ + 1, 9) != 0) {
        put(" CRC!\n");
        data_on_line_ = 0;
        return;
    }
    if (++data_on_line_ == 8) close_data_line();
}

void OneWireDecoder::close_data_line() {
    if (data_on_line_ == 0) return;
    put("\n");
    data_on_line_ = 0;
}

void OneWireDecoder::on_finish() {
    if (!timed_ && !find_timing()) {
        starts_at(0);
        if (!level_) put(" DQ low throughout\n");
        return;
    }
    const uint64_t end = samples_seen();
    settle_presence(end);
    if (awaiting_presence_) {
        starts_at(reset_fall_);
        put("RESET\n");  // the capture ended inside the presence window
    }
    awaiting_presence_ = false;
    close_data_line();
    if (!level_ && seen_fall_ && end - fall_ >= reset_min_) {
        starts_at(fall_);
        put(" DQ low at the end\n");
    }
    starts_at(0);
    if (!level_ && !seen_fall_ && end > 0) put(" DQ low throughout\n");
}

}  // namespace decode
