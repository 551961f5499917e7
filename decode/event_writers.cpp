#include "decode/event_writers.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace decode {

namespace {

constexpr std::string_view CSV_HEADER =
    "start_sample,end_sample,start_time_s,end_time_s,row,kind,direction,address,value,cut,"
    "text\n";

// Room for everything of an event but its names, bytes and text: two
// samples (20 digits each), two times (20 digits, a point and at most 19
// more), an address of 8 digits and a value of 16, the JSON keys and marks.
constexpr size_t FIXED_ROOM = 512;
// The writer's own buffer, for a sink that keeps none: an event's fixed part
// (with names of any length) or a piece of its bytes or text at a time.
constexpr size_t OWN_BYTES = 4096;
// The bytes and the text are written a piece at a time, each piece with
// room for its longest form: three characters a byte, six a character of
// JSON (\u00XX).
constexpr size_t BYTES_A_PIECE = 256;
constexpr size_t MOST_A_CHARACTER = 6;

// "000102...FF": two digits a byte from one load.
constexpr std::array<char, 512> HEX_PAIRS = [] {
    constexpr char DIGITS[] = "0123456789ABCDEF";
    std::array<char, 512> t{};
    for (size_t i = 0; i < 256; ++i) {
        t[2 * i] = DIGITS[i >> 4];
        t[2 * i + 1] = DIGITS[i & 0xF];
    }
    return t;
}();
constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

// "0001...99": a time's fraction two digits at a time.
constexpr std::array<char, 200> DECIMAL_PAIRS = [] {
    std::array<char, 200> t{};
    for (size_t i = 0; i < 100; ++i) {
        t[2 * i] = static_cast<char>('0' + i / 10);
        t[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return t;
}();

char* put(char* at, std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

constexpr std::array<uint64_t, 20> POWERS_OF_TEN = [] {
    std::array<uint64_t, 20> t{};
    uint64_t p = 1;
    for (uint64_t& v : t) {
        v = p;
        p *= 10;
    }
    return t;
}();
constexpr uint32_t TEN_TO_8 = 100000000;

// Numbers are made eight digits at a time in one 64-bit word, a byte a
// digit, the first in the lowest (as memory holds it on this machine): the
// two halves of four digits in its two 32-bit lanes, each split into pairs
// in 16-bit lanes and each pair into digits by multiplying with a fixed
// reciprocal, so no digit waits on another's division (a dense bus writes
// four numbers an event).
[[gnu::always_inline]] inline uint64_t eight_digits(uint32_t value) {
    uint64_t lanes = (value / 10000) | (static_cast<uint64_t>(value % 10000) << 32);
    const uint64_t hundreds = ((lanes * 10486) >> 20) & 0x0000007F0000007Full;
    lanes = hundreds | ((lanes - hundreds * 100) << 16);
    const uint64_t tens = ((lanes * 103) >> 10) & 0x000F000F000F000Full;
    lanes = tens | ((lanes - tens * 10) << 8);
    return lanes + 0x3030303030303030ull;
}
static_assert(std::endian::native == std::endian::little);

// The last `digits` (at most 8) of eight digits of `value`; eight bytes are
// written, the room holds them.
[[gnu::always_inline]] inline char* put_last_digits(char* at, uint32_t value, unsigned digits) {
    const uint64_t word = eight_digits(value) >> (8 * (8 - digits));
    std::memcpy(at, &word, 8);
    return at + digits;
}

// `digits` decimal digits of `value` (which has no more), zeros in front.
char* put_long_digits(char* at, uint64_t value, unsigned digits);
[[gnu::always_inline]] inline char* put_digits(char* at, uint64_t value, unsigned digits) {
    return digits <= 8 ? put_last_digits(at, static_cast<uint32_t>(value), digits)
                       : put_long_digits(at, value, digits);
}
char* put_long_digits(char* at, uint64_t value, unsigned digits) {
    at = put_digits(at, value / TEN_TO_8, digits - 8);
    return put_last_digits(at, static_cast<uint32_t>(value % TEN_TO_8), 8);
}

// The digits of a number below 10^8.
[[gnu::always_inline]] inline unsigned decimal_length(uint32_t value) {
    return 1u + (value >= 10) + (value >= 100) + (value >= 1000) + (value >= 10000) +
           (value >= 100000) + (value >= 1000000) + (value >= 10000000);
}

// A number as it is (the samples of a capture below 10^8 at once).
char* put_long_number(char* at, uint64_t value);
[[gnu::always_inline]] inline char* put_number(char* at, uint64_t value) {
    if (value >= TEN_TO_8) return put_long_number(at, value);
    const auto v = static_cast<uint32_t>(value);
    return put_last_digits(at, v, decimal_length(v));
}
char* put_long_number(char* at, uint64_t value) {
    const uint64_t high = value / TEN_TO_8;
    at = high < TEN_TO_8 ? put_number(at, high)
                         : put_digits(put_number(at, high / TEN_TO_8), high % TEN_TO_8, 8);
    return put_last_digits(at, static_cast<uint32_t>(value % TEN_TO_8), 8);
}

// `bits` of `value` as upper-case hex, a digit for each four bits begun.
char* put_hex(char* at, uint64_t value, unsigned bits) {
    unsigned digits = ((bits < 64 ? bits : 64) + 3) / 4;
    if (digits & 1) {
        --digits;
        *at++ = HEX_DIGITS[(value >> (4 * digits)) & 0xF];
    }
    while (digits != 0) {
        digits -= 2;
        std::memcpy(at, &HEX_PAIRS[2 * ((value >> (4 * digits)) & 0xFF)], 2);
        at += 2;
    }
    return at;
}

// The length of the UTF-8 character at the start of `s` (at least one byte
// left), or 0 when it does not begin one whole: a stray continuation byte,
// a lead byte without its continuation, an overlong form, a surrogate, a
// code point past U+10FFFF.
size_t utf8_length(const unsigned char* s, size_t left) {
    const unsigned char c = s[0];
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (left < length || s[1] < low || s[1] > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if (s[i] < 0x80 || s[i] > 0xBF) return 0;
    return length;
}

}  // namespace

// The text of one event goes straight into the sink's buffer where it keeps
// one (a file's), and into the writer's own otherwise; either way it is
// handed on at the event's end, so the sink may be flushed between events.
class EventTextWriter::Line {
  public:
    explicit Line(EventTextWriter& writer) : writer_(writer) { take_room(writer.fixed_room_); }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    char* at = nullptr;  // where the next character goes

    // At least `size` characters free at `at`.
    void need(size_t size) {
        if (size > static_cast<size_t>(end_ - at)) {
            hand_on();
            take_room(size);
        }
    }
    // What was written goes to the sink.
    void hand_on() {
        if (own_)
            writer_.out_.write(std::string_view(writer_.own_.data(),
                                                static_cast<size_t>(at - writer_.own_.data())));
        else
            writer_.out_.wrote(at);
    }

    // The event's bytes as hex, a space between two.
    void bytes(std::span<const uint8_t> bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (i % BYTES_A_PIECE == 0) need(3 * BYTES_A_PIECE);
            if (i != 0) *at++ = ' ';
            std::memcpy(at, &HEX_PAIRS[2 * bytes[i]], 2);
            at += 2;
        }
    }

    // The value field: the bytes, else the value, else nothing.
    void value(const Event& e) {
        if (!e.bytes.empty())
            bytes(e.bytes);
        else if (e.has_value())
            at = put_hex(at, e.value, e.value_bits);
    }

    // A text as a CSV field (RFC 4180).
    void csv_text(std::string_view text) {
        if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
            while (!text.empty()) {
                const size_t n = text.size() < BYTES_A_PIECE ? text.size() : BYTES_A_PIECE;
                need(n);
                at = put(at, text.substr(0, n));
                text.remove_prefix(n);
            }
            return;
        }
        need(1);
        *at++ = '"';
        for (const char c : text) {
            need(2);
            if (c == '"') *at++ = '"';
            *at++ = c;
        }
        need(1);
        *at++ = '"';
    }

    // A text as a JSON string, with its quotes.
    void json_text(std::string_view text) {
        const auto* s = reinterpret_cast<const unsigned char*>(text.data());
        const size_t size = text.size();
        need(1);
        *at++ = '"';
        for (size_t i = 0; i < size;) {
            need(MOST_A_CHARACTER);
            const unsigned char c = s[i];
            if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
                *at++ = static_cast<char>(c);
                ++i;
            } else if (c == '"' || c == '\\') {
                *at++ = '\\';
                *at++ = static_cast<char>(c);
                ++i;
            } else if (const size_t n = c >= 0x80 ? utf8_length(s + i, size - i) : 0; n != 0) {
                std::memcpy(at, s + i, n);
                at += n;
                i += n;
            } else {
                // A control character, DEL, or a byte of no UTF-8 character.
                at = put(at, "\\u00");
                std::memcpy(at, &HEX_PAIRS[2 * c], 2);
                at += 2;
                ++i;
            }
        }
        need(1);
        *at++ = '"';
    }

  private:
    void take_room(size_t size) {
        const LogSink::Room room = writer_.out_.room(size);
        own_ = room.at == nullptr;
        at = own_ ? writer_.own_.data() : room.at;
        end_ = own_ ? writer_.own_.data() + writer_.own_.size() : room.end;
        // (A name is copied NAME_BYTES at a time: the room holds the rest.)
    }

    EventTextWriter& writer_;
    char* end_ = nullptr;
    bool own_ = false;
};

EventTextWriter::EventTextWriter(LogSink& out, uint64_t rate_hz) : out_(out), rate_hz_(rate_hz) {
    // A sample's time is exact where a sample lasts a decimal fraction of a
    // second (1 MHz: 6 digits; 8 MHz: 9, 0.000000125 a sample), and a
    // multiplication then makes it; else it has as many digits as tell one
    // sample from the next, 10^digits >= rate (24 MHz: 8), cut off. At most
    // 19: all a 64-bit scale holds, far past any sampling rate.
    if (rate_hz_ != 0) {
        for (unsigned d = 0; d < POWERS_OF_TEN.size() && fraction_multiplier_ == 0; ++d)
            if (POWERS_OF_TEN[d] % rate_hz_ == 0) {
                fraction_digits_ = d;
                fraction_multiplier_ = POWERS_OF_TEN[d] / rate_hz_;
            }
        if (fraction_multiplier_ == 0)
            while (fraction_digits_ + 1 < POWERS_OF_TEN.size() &&
                   POWERS_OF_TEN[fraction_digits_] < rate_hz_)
                ++fraction_digits_;
        fraction_scale_ = POWERS_OF_TEN[fraction_digits_];
    }
    // The names, each copied at once from a slot of its own.
    const auto name = [&](std::string_view text) {
        Name n;
        n.text = text;
        std::memcpy(n.slot, text.data(), text.size() < NAME_BYTES ? text.size() : NAME_BYTES);
        names_bytes_ = std::max(names_bytes_, text.size());
        return n;
    };
    for (size_t i = 0; i < EVENT_KIND_COUNT; ++i)
        kinds_[i] = name(event_kind_name(static_cast<EventKind>(i)));
    for (size_t i = 0; i < EVENT_ROW_COUNT; ++i)
        rows_[i] = name(event_row_name(static_cast<EventRow>(i)));
    for (size_t i = 0; i < DIRECTION_COUNT; ++i)
        directions_[i] = name(direction_name(static_cast<Direction>(i)));
    unknown_ = name("?");
    fixed_room_ = FIXED_ROOM + 3 * std::max(names_bytes_, NAME_BYTES);
    own_.resize(std::max(OWN_BYTES, fixed_room_));
}

char* EventTextWriter::put_name(char* at, const Name& name) {
    if (name.text.size() > NAME_BYTES) {
        std::memcpy(at, name.text.data(), name.text.size());
    } else {
        std::memcpy(at, name.slot, NAME_BYTES);
    }
    return at + name.text.size();
}

void EventTextWriter::finish() {
    out_.flush();
}

char* EventTextWriter::put_time(char* at, uint64_t sample, SampleTime& last) const {
    // Events come in time order and an event's end is near its start: the
    // whole seconds and the samples left over follow from the last time
    // written by an addition, a division only where the step is long.
    const uint64_t step = sample - last.sample;
    if (sample >= last.sample && step < rate_hz_) {
        // (rest + step may pass 2^64 at a rate above 2^63.)
        const uint64_t to_next_second = rate_hz_ - last.rest;
        if (step < to_next_second) {
            last.rest += step;
        } else {
            last.rest = step - to_next_second;
            ++last.whole;
        }
    } else {
        last.whole = sample / rate_hz_;
        last.rest = sample % rate_hz_;
    }
    last.sample = sample;
    // The whole seconds change once a second of the capture: their text
    // (with the point) is kept, and copied at once.
    if (last.whole != last.text_whole || last.text_size == 0) {
        char* end = put_number(last.text, last.whole);
        if (fraction_digits_ != 0) *end++ = '.';
        last.text_size = static_cast<uint8_t>(end - last.text);
        last.text_whole = last.whole;
    }
    std::memcpy(at, last.text, sizeof last.text);
    at += last.text_size;
    if (fraction_digits_ == 0) return at;
    uint64_t fraction = 0;
    if (fraction_multiplier_ != 0)
        fraction = last.rest * fraction_multiplier_;  // below 10^digits: rest < rate
    else if (__builtin_mul_overflow(last.rest, fraction_scale_, &fraction))
        fraction = static_cast<uint64_t>(static_cast<unsigned __int128>(last.rest) *
                                         fraction_scale_ / rate_hz_);
    else
        fraction /= rate_hz_;
    return put_digits(at, fraction, fraction_digits_);
}

std::string_view csv_event_header() {
    return CSV_HEADER;
}

void CsvEventWriter::begin() {
    out_.write(CSV_HEADER);
}

void CsvEventWriter::event(const Event& e) {
    Line line(*this);
    char* at = line.at;
    at = put_number(at, e.start);
    *at++ = ',';
    at = put_number(at, e.end);
    *at++ = ',';
    if (rate_hz_ != 0) {
        at = put_time(at, e.start, start_time_);
        *at++ = ',';
        at = put_time(at, e.end, end_time_);
        *at++ = ',';
    } else {
        at = put(at, ",,");
    }
    at = put_name(at, row_slot(e.row));
    *at++ = ',';
    at = put_name(at, kind_slot(e.kind));
    *at++ = ',';
    at = put_name(at, direction_slot(e.direction));
    *at++ = ',';
    if (e.has_address()) at = put_hex(at, e.address, e.address_bits < 32 ? e.address_bits : 32);
    *at++ = ',';
    line.at = at;
    line.value(e);
    line.need(3);
    at = line.at;
    *at++ = ',';
    *at++ = e.cut ? '1' : '0';
    *at++ = ',';
    line.at = at;
    if (!e.text.empty()) line.csv_text(e.text);
    line.need(1);
    *line.at++ = '\n';
    line.hand_on();
}

void JsonLinesEventWriter::event(const Event& e) {
    Line line(*this);
    char* at = line.at;
    at = put(at, "{\"start_sample\":");
    at = put_number(at, e.start);
    at = put(at, ",\"end_sample\":");
    at = put_number(at, e.end);
    at = put(at, ",\"start_time_s\":");
    if (rate_hz_ != 0) {
        at = put_time(at, e.start, start_time_);
        at = put(at, ",\"end_time_s\":");
        at = put_time(at, e.end, end_time_);
    } else {
        at = put(at, "null,\"end_time_s\":null");
    }
    at = put(at, ",\"row\":\"");
    at = put_name(at, row_slot(e.row));
    at = put(at, "\",\"kind\":\"");
    at = put_name(at, kind_slot(e.kind));
    at = put(at, "\",\"direction\":");
    if (e.direction == Direction::none) {
        at = put(at, "null");
    } else {
        *at++ = '"';
        at = put_name(at, direction_slot(e.direction));
        *at++ = '"';
    }
    at = put(at, ",\"address\":");
    if (e.has_address()) {
        *at++ = '"';
        at = put_hex(at, e.address, e.address_bits < 32 ? e.address_bits : 32);
        *at++ = '"';
    } else {
        at = put(at, "null");
    }
    at = put(at, ",\"value\":");
    if (!e.bytes.empty() || e.has_value()) {
        *at++ = '"';
        line.at = at;
        line.value(e);
        line.need(1);
        at = line.at;
        *at++ = '"';
    } else {
        at = put(at, "null");
    }
    line.at = at;
    line.need(32);
    line.at = put(line.at, e.cut ? ",\"cut\":true,\"text\":" : ",\"cut\":false,\"text\":");
    line.json_text(e.text);
    line.need(2);
    line.at = put(line.at, "}\n");
    line.hand_on();
}

}  // namespace decode
