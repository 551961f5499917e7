/*
 * Turns a search expression into alternatives of terms and runs a stream of events past them. The
 * parser splits the text into words, checks each against what the protocol's events can carry, and
 * closes an alternative at each comma and at the end. The matcher sorts the alternatives into
 * those one event can satisfy and those that need a run of bus bytes, which it follows by prefix
 * matching, a run for each direction. Both share the address of the current transaction, which is
 * updated after an event has been tested, so the order of steps in take matters. Matches go to the
 * sink as they are completed.
 */
#include "decode/match.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace decode {

namespace {

// A set of kinds is a 64-bit mask, so joining, narrowing and testing kinds are single bit
// operations.
constexpr uint64_t kind_bit(EventKind kind) {
    return uint64_t{1} << static_cast<unsigned>(kind);
}

// A crc event whose CRC failed has a bit of its own, so that `error` can
// take it and leave the CRCs that matched.
constexpr uint64_t CRC_FAILED = uint64_t{1} << EVENT_KIND_COUNT;
// Leaves a bit for each kind and one above them for CRC_FAILED, all within 64.
static_assert(EVENT_KIND_COUNT < 63);

// As a mask of kinds this means that no kind word was given; close() relies on that to tell
// whether a sequence stands beside a kind.
constexpr uint64_t ALL = ~uint64_t{0};

struct KindWord {
    std::string_view word;
    uint64_t kinds;
};

// The words whose kinds are more than the one of event.h of that name; every
// other name of event.h is its own kind.
constexpr KindWord SPECIAL_KINDS[] = {
    {"start", kind_bit(EventKind::start) | kind_bit(EventKind::repeated_start)},
    {"read", kind_bit(EventKind::address_read) | kind_bit(EventKind::read)},
    {"write", kind_bit(EventKind::address_write) | kind_bit(EventKind::write)},
    {"crc", kind_bit(EventKind::crc_result) | CRC_FAILED},
    {"error", kind_bit(EventKind::parity_error) | kind_bit(EventKind::framing_error) |
                  kind_bit(EventKind::cut_word) | kind_bit(EventKind::warning) | CRC_FAILED},
};

// The special words come first, so "start" takes repeated starts too, although event.h may have a
// kind of the same name. On false, kinds is left as it was.
bool kind_word(std::string_view word, uint64_t& kinds) {
    for (const KindWord& k : SPECIAL_KINDS)
        if (word == k.word) {
            kinds = k.kinds;
            return true;
        }
    for (size_t i = 0; i < EVENT_KIND_COUNT; ++i)
        if (word == event_kind_name(static_cast<EventKind>(i))) {
            kinds = uint64_t{1} << i;
            return true;
        }
    return false;
}

// Starts at 1 to pass over Direction::none, which is no word of an expression.
bool direction_word(std::string_view word, Direction& direction) {
    for (size_t i = 1; i < DIRECTION_COUNT; ++i)
        if (word == direction_name(static_cast<Direction>(i))) {
            direction = static_cast<Direction>(i);
            return true;
        }
    return false;
}

// A failed CRC gives CRC_FAILED in place of its kind's own bit, not beside it. So "error" finds
// it, a matching CRC is left out, and "crc" finds both because its mask has the two bits. A
// crc_result without a value counts as not failed.
uint64_t event_kind_bit(const Event& e) {
    if (e.kind == EventKind::crc_result && e.has_value() && e.value == 0) return CRC_FAILED;
    return kind_bit(e.kind);
}

// The bus's values a sequence runs over.
bool is_bus_value(const Event& e) {
    // A value is required because step() compares e.value with the sequence's bytes.
    return (e.kind == EventKind::data || e.kind == EventKind::frame || e.kind == EventKind::word ||
            e.kind == EventKind::byte) &&
           e.has_value();
}

// An event's own address: an address field's, a 1-Wire ROM code's.
bool own_address(const Event& e, uint64_t& address) {
    // The event's address field wins; a ROM code's value stands in when there is none. On false,
    // address is untouched.
    if (e.has_address()) {
        address = e.address;
        return true;
    }
    if (e.kind == EventKind::rom_code && e.has_value()) {
        address = e.value;
        return true;
    }
    return false;
}

// The one value an event carries for data=.
bool carried_value(const Event& e, uint64_t& value) {
    // The value of a cut event is incomplete, so it is not compared with data=.
    if (e.cut) return false;
    switch (e.kind) {
        case EventKind::data:
        case EventKind::frame:
        case EventKind::word:
        case EventKind::byte:
        case EventKind::parity_error:
        case EventKind::framing_error:
            if (!e.has_value()) return false;
            value = e.value;
            return true;
        case EventKind::read:
        case EventKind::write:
            if (e.has_value()) {
                value = e.value;
                return true;
            }
            // A read or write without a value still has one when it carries a single byte. With
            // two or more there is no one value to compare, so data= does not hold.
            if (e.bytes.size() != 1) return false;
            value = e.bytes[0];
            return true;
        default:
            return false;
    }
}

// An event of the address row names the transaction's address (an I2C
// address byte, a 1-Wire ROM code), or says it names none (a ROM command, a
// select, a flash command without an address); a ROM code's CRC lies on that
// row too, but only checks the code.
bool names_transaction(const Event& e) {
    return e.row == EventRow::address && e.kind != EventKind::crc_result;
}

// Kinds whose events are always of the bits row: they carry no bus value,
// end no run and name no transaction.
constexpr uint64_t NEVER_HELD = kind_bit(EventKind::ack) | kind_bit(EventKind::nak) |
                                kind_bit(EventKind::bit) | kind_bit(EventKind::presence) |
                                kind_bit(EventKind::status);

// What begins a new transaction: it ends every run and forgets the address.
bool ends_transaction(const Event& e) {
    // Every event that names a transaction also ends the one before it, so take() can clear the
    // address first and then set the new one.
    return names_transaction(e) || e.kind == EventKind::start ||
           e.kind == EventKind::repeated_start || e.kind == EventKind::stop ||
           e.kind == EventKind::reset;
}

uint32_t direction_bit(Direction d) {
    return uint32_t{1} << static_cast<unsigned>(d);
}

// ---- parsing

std::string hex_text(uint64_t value) {
    char text[20];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
    return text;
}

std::string quoted(std::string_view word) {
    return "\"" + std::string(word) + "\"";
}

bool hex_number(std::string_view text, uint64_t& value) {
    // The prefix is dropped only when something follows it: "0x50" gives 50, while "0x" alone
    // keeps its x and fails as a bad digit.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    // Sixteen hex digits fill 64 bits, so the shift below cannot lose any. Leading zeros count
    // towards the sixteen.
    if (text.empty() || text.size() > 16) return false;
    value = 0;
    // A bad digit returns false with value already partly filled, so callers must not use it after
    // a failure.
    for (char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        value = value << 4 | digit;
    }
    return true;
}

bool hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Hex digits in pairs ("DE", "DEAD"), a byte each pair.
bool hex_bytes(std::string_view word, std::vector<uint8_t>& bytes) {
    if (word.empty() || word.size() % 2 != 0) return false;
    // All digits are checked before the first byte is added. The hex: term tries the words after
    // it in turn, and one that does not fit must leave the bytes gathered so far unchanged.
    for (char c : word)
        if (!hex_digit(c)) return false;
    for (size_t i = 0; i < word.size(); i += 2) {
        uint64_t v = 0;
        hex_number(word.substr(i, 2), v);
        bytes.push_back(static_cast<uint8_t>(v));
    }
    return true;
}

// The bytes of a quoted text, its C escapes read.
bool text_bytes(std::string_view word, std::vector<uint8_t>& bytes, std::string& error) {
    // Takes off both quotes; split_words has already made sure that the closing one is there.
    const std::string_view inner = word.substr(1, word.size() - 2);
    for (size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] != '\\') {
            bytes.push_back(static_cast<uint8_t>(inner[i]));
            continue;
        }
        // A backslash at the very end gives '\0' here, which ends in the default case as an error.
        // It differs from the character '0' of the \0 escape.
        const char c = i + 1 < inner.size() ? inner[i + 1] : '\0';
        ++i;
        switch (c) {
            case 'r':
                bytes.push_back('\r');
                break;
            case 'n':
                bytes.push_back('\n');
                break;
            case 't':
                bytes.push_back('\t');
                break;
            case '0':
                bytes.push_back(0);
                break;
            case '\\':
                bytes.push_back('\\');
                break;
            case '"':
                bytes.push_back('"');
                break;
            case 'x': {
                size_t n = 0;
                while (n < 2 && i + 1 + n < inner.size() && hex_digit(inner[i + 1 + n])) ++n;
                uint64_t v = 0;
                // Here i is at the x. "\x0D" has n = 2 and gives one byte 0D, and i moves to the D
                // so that the loop's own step goes on after it. "\x4G" has n = 1: byte 04, then
                // the letter G as a byte.
                if (n == 0 || !hex_number(inner.substr(i + 1, n), v)) {
                    error = quoted(word) + ": \\x takes one or two hex digits (\\x0D)";
                    return false;
                }
                bytes.push_back(static_cast<uint8_t>(v));
                i += n;
                break;
            }
            default:
                error = quoted(word) + ": \\" + std::string(c == '\0' ? "" : std::string(1, c)) +
                        " is no escape (\\r \\n \\t \\0 \\xHH \\\\ \\\")";
                return false;
        }
    }
    // An empty list of bytes means "no sequence" in MatchTerms, so an empty text is refused here
    // and cannot turn into an alternative that asks for nothing.
    if (bytes.empty()) {
        error = quoted(word) + ": an empty text matches nothing (\"ERR\")";
        return false;
    }
    return true;
}

// The words of an expression, "," a word of its own, a quoted text one word
// with its spaces and commas.
bool split_words(std::string_view text, std::vector<std::string_view>& words, std::string& error) {
    // The words are views into text, not copies, so text must outlive them.
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++i;
            continue;
        }
        if (c == ',') {
            words.push_back(text.substr(i, 1));
            ++i;
            continue;
        }
        size_t j = i;
        if (c == '"') {
            // The character after a backslash is skipped, so \" does not close the text. A
            // backslash as the last character takes j past the end, which the test below reports
            // as a missing quote.
            for (j = i + 1; j < text.size() && text[j] != '"'; ++j)
                if (text[j] == '\\') ++j;
            if (j >= text.size()) {
                error = std::string(text.substr(i)) + ": the text has no closing quote";
                return false;
            }
            ++j;
            if (j < text.size() && text[j] != ' ' && text[j] != '\t' && text[j] != ',') {
                size_t k = j;
                while (k < text.size() && text[k] != ' ' && text[k] != '\t' && text[k] != ',') ++k;
                error = quoted(text.substr(i, k - i)) +
                        ": expected a space or \",\" after the closing quote";
                return false;
            }
        } else {
            while (j < text.size() && text[j] != ' ' && text[j] != '\t' && text[j] != ',' &&
                   text[j] != '\n' && text[j] != '\r')
                ++j;
        }
        words.push_back(text.substr(i, j - i));
        i = j;
    }
    return true;
}

std::string directions_text(const DecoderTable& protocol) {
    std::string text;
    for (size_t i = 0; i < protocol.match.directions.size(); ++i) {
        // Puts " or " before the last name and commas between the others: three names read "a, b
        // or c", two read "a or b".
        if (i != 0) text += i + 1 == protocol.match.directions.size() ? " or " : ", ";
        text += direction_name(protocol.match.directions[i]);
    }
    return text;
}

std::string what_terms(const DecoderTable& protocol) {
    std::string text =
        "expected a kind (nak, error, break, start, stop, read, write, erase, ...), addr=HEX, "
        "data=HEX";
    if (!protocol.match.directions.empty())
        text += ", a direction (" + directions_text(protocol) + ")";
    return text + ", \"TEXT\" or hex:BYTES";
}

// "frame, parity_error, ...": the kinds a protocol's events are.
std::string kinds_text(const DecoderTable& protocol) {
    std::string text;
    for (EventKind k : protocol.match.kinds) {
        if (!text.empty()) text += ", ";
        text += event_kind_name(k);
    }
    return text;
}

bool in_bits(uint64_t value, uint8_t bits) {
    // Shifting a 64-bit value by 64 is undefined, so that width is answered before the shift.
    return bits >= 64 || value < (uint64_t{1} << bits);
}

std::string bits_range(uint8_t bits) {
    // For 7 bits: (1 << 7) - 1 = 7F, so the text is "0-7F".
    return "0-" + hex_text(bits >= 64 ? ALL : (uint64_t{1} << bits) - 1);
}

bool has_row(const DecoderTable& protocol, EventRow row) {
    return std::find(protocol.event_rows.begin(), protocol.event_rows.end(), row) !=
           protocol.event_rows.end();
}

// Parses one expression for one protocol. Terms narrow an alternative step by step, and one that
// leaves nothing possible is an error at once, with the conflicting word named. The last_ strings
// exist for those messages and are cleared with each alternative. Both references must outlive the
// parser.
class Parser {
  public:
    Parser(const DecoderTable& protocol, std::string& error) : protocol_(protocol), error_(error) {
        // With no kinds listed, protocol_kinds_ stays ALL and no kind word is refused. A protocol
        // with crc_result also gets CRC_FAILED, so "error" is accepted even where a failed CRC is
        // the one error it has.
        if (protocol.match.kinds.empty()) return;
        protocol_kinds_ = 0;
        for (EventKind k : protocol.match.kinds)
            protocol_kinds_ |= kind_bit(k) | (k == EventKind::crc_result ? CRC_FAILED : 0);
    }

    bool parse(std::string_view text, MatchExpression& out) {
        std::vector<std::string_view> words;
        if (!split_words(text, words, error_)) return false;
        if (words.empty()) {
            error_ = "empty expression: " + what_terms(protocol_);
            return false;
        }
        MatchTerms terms;
        // Counts the terms since the last comma. Zero at a comma means a leading or doubled comma;
        // zero after the loop means a trailing one.
        size_t in_alternative = 0;
        for (size_t i = 0; i < words.size(); ++i) {
            const std::string_view w = words[i];
            if (w == ",") {
                if (in_alternative == 0) {
                    error_ = "\",\" with nothing before it: " + what_terms(protocol_);
                    return false;
                }
                if (!close(terms, out)) return false;
                // close() has moved the terms away, so the next alternative starts from a fresh
                // set.
                terms = MatchTerms{};
                in_alternative = 0;
                continue;
            }
            ++in_alternative;
            if (!term(words, i, terms)) return false;
        }
        if (in_alternative == 0) {
            error_ = "\",\" with nothing after it: " + what_terms(protocol_);
            return false;
        }
        if (!close(terms, out)) return false;
        out.text = std::string(text);
        return true;
    }

  private:
    // Handles the word at i and moves i on only for hex:, which takes the words after it as well.
    // It leaves i at the last word used, since parse() adds one itself.
    bool term(const std::vector<std::string_view>& words, size_t& i, MatchTerms& t) {
        const std::string_view w = words[i];
        uint64_t kinds = 0;
        Direction direction = Direction::none;
        if (w == "cut") {
            t.cut = true;
            return true;
        }
        if (kind_word(w, kinds)) {
            if ((kinds & protocol_kinds_) == 0) {
                error_ = quoted(w) + ": " + protocol_.short_name +
                         "'s events are never this kind (they are " + kinds_text(protocol_) + ")";
                return false;
            }
            // Kind words beside each other must all hold for the same event, so their masks are
            // intersected. "crc error" leaves just CRC_FAILED, which finds failed CRCs; a pair
            // with no bit in common could not match and is refused.
            if ((t.kinds & kinds) == 0) {
                error_ = quoted(w) + ": no event is both this and " + quoted(last_kind_) +
                         " (\",\" between them finds either)";
                return false;
            }
            t.kinds &= kinds;
            last_kind_ = std::string(w);
            return true;
        }
        if (direction_word(w, direction)) {
            if (std::find(protocol_.match.directions.begin(), protocol_.match.directions.end(),
                          direction) == protocol_.match.directions.end()) {
                error_ = quoted(w) + ": " + protocol_.short_name + "'s events tell " +
                         (protocol_.match.directions.empty() ? "no direction"
                                                             : directions_text(protocol_));
                return false;
            }
            // Two different directions leave no bit, since an event has one direction. The same
            // one given twice is harmless.
            if ((t.directions & direction_bit(direction)) == 0) {
                error_ = quoted(w) + ": no event is both this and " + quoted(last_direction_) +
                         " (\",\" between them finds either)";
                return false;
            }
            t.directions &= direction_bit(direction);
            last_direction_ = std::string(w);
            return true;
        }
        if (w.starts_with("addr=")) return address(w, t);
        if (w.starts_with("data=")) return data(w, t);
        if (w.starts_with("\"")) {
            std::vector<uint8_t> bytes;
            if (!text_bytes(w, bytes, error_)) return false;
            return sequence(w, std::move(bytes), t);
        }
        if (w.starts_with("hex:")) {
            std::vector<uint8_t> bytes;
            // Collects the text of all the words taken, so that a later message quotes the whole
            // sequence and not just its first word.
            std::string all(w);
            const std::string_view first = w.substr(4);
            // Nothing after "hex:" is allowed at this point because the bytes may follow as
            // separate words: "hex: DE AD" gives the same two bytes as "hex:DE AD".
            if (!first.empty() && !hex_bytes(first, bytes)) {
                error_ = quoted(w) + ": expected hex digits in pairs after hex: (hex:DE AD)";
                return false;
            }
            // The words of hex pairs after it are its bytes too.
            while (i + 1 < words.size() && hex_bytes(words[i + 1], bytes)) {
                all += " " + std::string(words[i + 1]);
                ++i;
            }
            if (bytes.empty()) {
                error_ = quoted(w) + ": expected hex bytes after hex: (hex:DE AD)";
                return false;
            }
            return sequence(all, std::move(bytes), t);
        }
        error_ = quoted(w) + " is no term: " + what_terms(protocol_);
        return false;
    }

    bool address(std::string_view w, MatchTerms& t) {
        const std::string_view v = w.substr(5);
        const size_t dash = v.find('-');
        uint64_t low = 0, high = 0;
        // A single address becomes a range of one, low = high, so that later code handles ranges
        // alone. "addr=50-" fails, because hex_number refuses the empty part after the dash.
        const bool ok = dash == std::string_view::npos ? hex_number(v, low) && ((high = low), true)
                                                       : hex_number(v.substr(0, dash), low) &&
                                                             hex_number(v.substr(dash + 1), high);
        if (!ok) {
            error_ =
                quoted(w) + ": expected a hex address or range after addr= (addr=50, addr=50-57)";
            return false;
        }
        if (low > high) {
            error_ = quoted(w) + ": the range's first address is above its last";
            return false;
        }
        const uint8_t bits = protocol_.match.address_bits;
        if (bits == 0) {
            error_ = quoted(w) + ": " + protocol_.short_name + "'s events carry no address";
            return false;
        }
        // Checking high is enough, since low is no greater.
        if (!in_bits(high, bits)) {
            error_ = quoted(w) + ": " + protocol_.short_name + "'s addresses are " +
                     std::to_string(bits) + " bits (" + bits_range(bits) + ")";
            return false;
        }
        // Several addr= terms must hold together, so their ranges are intersected: 50-57 and 54-60
        // leave 54-57, while 50-53 and 54-57 leave low 54 above high 53 and are refused.
        if (t.has_address) {
            low = std::max(low, t.address_low);
            high = std::min(high, t.address_high);
            if (low > high) {
                error_ = quoted(w) +
                         ": no address is in this and the addr= before it too (\",\" "
                         "between them finds either)";
                return false;
            }
        }
        t.has_address = true;
        t.address_low = low;
        t.address_high = high;
        return true;
    }

    bool data(std::string_view w, MatchTerms& t) {
        uint64_t value = 0;
        if (!hex_number(w.substr(5), value)) {
            error_ = quoted(w) + ": expected a hex value after data= (data=A5)";
            return false;
        }
        const uint8_t bits = protocol_.match.value_bits;
        if (bits == 0) {
            error_ = quoted(w) + ": " + protocol_.short_name + "'s events carry no value";
            return false;
        }
        if (!in_bits(value, bits)) {
            error_ = quoted(w) + ": " + protocol_.short_name + "'s values are " +
                     std::to_string(bits) + " bits (" + bits_range(bits) + ")";
            return false;
        }
        // The same value given again is accepted; a different one could not hold for the same
        // event.
        if (t.has_value && t.value != value) {
            error_ = quoted(w) +
                     ": an event has one value, and the data= before it is another "
                     "(\",\" between them finds either)";
            return false;
        }
        t.has_value = true;
        t.value = value;
        return true;
    }

    bool sequence(std::string_view w, std::vector<uint8_t> bytes, MatchTerms& t) {
        if (!has_row(protocol_, EventRow::data)) {
            error_ = quoted(w) + ": " + protocol_.short_name +
                     "'s events carry no bus bytes for a sequence (data= finds a read's or "
                     "write's value)";
            return false;
        }
        // Both callers refuse empty bytes, so bytes present here mean that this alternative
        // already has a sequence.
        if (!t.bytes.empty()) {
            error_ = quoted(w) + ": one sequence an alternative (\",\" between two finds either)";
            return false;
        }
        t.bytes = std::move(bytes);
        sequence_word_ = std::string(w);
        return true;
    }

    // The end of an alternative: a sequence takes no term of a single event.
    bool close(MatchTerms& t, MatchExpression& out) {
        // Checked at the end of the alternative, not term by term, so the order of the words does
        // not matter: "nak" before or after a sequence gives the same error.
        if (!t.bytes.empty() && (t.kinds != ALL || t.has_value || t.cut)) {
            error_ = quoted(sequence_word_) +
                     ": beside a sequence only a direction and addr= may stand (its events are "
                     "bytes; \",\" between them finds either)";
            return false;
        }
        out.alternatives.push_back(std::move(t));
        last_kind_.clear();
        last_direction_.clear();
        return true;
    }

    const DecoderTable& protocol_;
    uint64_t protocol_kinds_ = ALL;  // the kinds its events may be
    std::string& error_;
    std::string last_kind_, last_direction_, sequence_word_;
};

}  // namespace

bool parse_match(std::string_view text, const DecoderTable& protocol, MatchExpression& out,
                 std::string& error) {
    // Parses into a local expression, so out keeps its old contents when the parse fails; error
    // then tells why.
    MatchExpression parsed;
    Parser parser(protocol, error);
    if (!parser.parse(text, parsed)) return false;
    out = std::move(parsed);
    return true;
}

// ---- matching

Matcher::Matcher(const MatchExpression& expression, MatchSink& out)
    : expression_(expression), out_(out) {
    for (const MatchTerms& t : expression_.alternatives) {
        // A transaction's address is followed for addr=, runs for a sequence.
        if (t.has_address || !t.bytes.empty()) interest_ |= ALL & ~NEVER_HELD;
        // An alternative without bytes is tested against one event at a time. singles_ and each
        // Sequence keep pointers into expression_.alternatives, which must not change while the
        // matcher is in use.
        if (t.bytes.empty()) {
            interest_ |= t.kinds;
            // event() filters by the plain kind, where a failed CRC is still a crc_result. Without
            // this bit an expression that wants CRC_FAILED would not get to see the event.
            if (t.kinds & CRC_FAILED) interest_ |= kind_bit(EventKind::crc_result);
            singles_.push_back(&t);
            continue;
        }
        Sequence s;
        s.terms = &t;
        // The longest proper prefix that is also a suffix of each prefix.
        const std::vector<uint8_t>& p = t.bytes;
        // For the bytes 41 41 42 the table is 0 1 0: after two matched bytes, a third that does
        // not fit goes on as if one had matched.
        s.fallback.assign(p.size(), 0);
        for (size_t i = 1, k = 0; i < p.size(); ++i) {
            while (k > 0 && p[i] != p[k]) k = s.fallback[k - 1];
            if (p[i] == p[k]) ++k;
            s.fallback[i] = k;
        }
        // Each direction has its own run, so bytes of two directions mixed in time do not break
        // each other's sequence. A ring has as many places as the sequence has bytes, which is all
        // a match needs.
        s.runs.resize(DIRECTION_COUNT);
        for (Run& r : s.runs) {
            r.ring.resize(p.size());
            r.ordinals.resize(p.size());
        }
        sequences_.push_back(std::move(s));
    }
}

namespace {

// All terms must hold. For addr= the event's own address is used if it has one, and the
// transaction's otherwise; with neither, the term fails.
bool holds(const MatchTerms& t, const Event& e, bool has_context, uint64_t context) {
    if ((t.kinds & event_kind_bit(e)) == 0) return false;
    if ((t.directions & direction_bit(e.direction)) == 0) return false;
    if (t.cut && !e.cut) return false;
    if (t.has_address) {
        uint64_t a = 0;
        if (!own_address(e, a)) {
            if (!has_context) return false;
            a = context;
        }
        if (a < t.address_low || a > t.address_high) return false;
    }
    if (t.has_value) {
        uint64_t v = 0;
        if (!carried_value(e, v) || v != t.value) return false;
    }
    return true;
}

}  // namespace

void Matcher::event(const Event& e) {
    // Counted before the filter, so the ordinals in a match are places among all the events given,
    // not just among the ones examined.
    const uint64_t ordinal = ordinal_++;
    if ((interest_ & kind_bit(e.kind)) != 0) take(e, ordinal);
}

void Matcher::take(const Event& e, uint64_t ordinal) {
    // Events before the start still set the address, so the first event searched can match addr=
    // of a transaction already under way. They do not feed the runs: a sequence must lie wholly
    // within the search.
    if (e.start < first_sample_) {
        // Before the search's start: it only tells the transaction.
        if (ends_transaction(e)) has_context_ = false;
        if (names_transaction(e)) has_context_ = own_address(e, context_address_);
        return;
    }
    for (const MatchTerms* t : singles_)
        if (holds(*t, e, has_context_, context_address_)) {
            ++matches_;
            // The span refers to the caller's event and holds for this call alone. A sink that
            // keeps the match must copy what it needs.
            out_.match({e.start, e.end, std::span<const Event>(&e, 1), ordinal, ordinal});
            // One match an event, even when several single alternatives hold for it. A sequence
            // ending at this event is still reported apart.
            break;
        }
    if (!sequences_.empty()) {
        if (is_bus_value(e) && !e.cut) {
            for (Sequence& s : sequences_) {
                const MatchTerms& t = *s.terms;
                if ((t.directions & direction_bit(e.direction)) == 0) continue;
                Run& run = s.runs[static_cast<size_t>(e.direction)];
                if (t.has_address) {
                    const uint64_t a = context_address_;
                    if (!has_context_ || a < t.address_low || a > t.address_high) {
                        // A byte outside the wanted addresses ends the run, so a sequence cannot
                        // be put together from bytes on both sides of another address.
                        run.matched = 0;
                        continue;
                    }
                }
                step(s, e, ordinal);
            }
        } else if (ends_transaction(e)) {
            // Direction::none stands for all runs here: a new transaction ends them whatever their
            // direction.
            break_runs(Direction::none);
        } else if (e.row == EventRow::warnings || is_bus_value(e)) {
            // A warning or a cut bus value breaks the run of its own direction, as the bytes
            // around it are not truly adjacent. One with no direction breaks all runs.
            break_runs(e.direction);
        }
    }
    // Done after the tests above, so that a stop still matches addr= of the transaction it ends.
    // An event that names a transaction without an address leaves has_context_ false, and the old
    // address is not carried over.
    if (ends_transaction(e)) has_context_ = false;
    if (names_transaction(e)) has_context_ = own_address(e, context_address_);
}

// Advances one direction's run by one byte, keeping the longest part of the sequence that ends at
// it. With 41 41 42 sought in 41 41 41 42, matched goes 1, 2, then falls back to 1 and rises to 2
// again, then 3: the match starts at the second byte.
void Matcher::step(Sequence& s, const Event& e, uint64_t ordinal) {
    Run& run = s.runs[static_cast<size_t>(e.direction)];
    const std::vector<uint8_t>& p = s.terms->bytes;
    // A value wider than a byte is none of the sequence's bytes.
    const int v = e.value <= 0xFF ? static_cast<int>(e.value) : -1;
    // matched is below p.size() on entry, since a complete match sets it back to 0; p[q] is
    // therefore in range.
    size_t q = run.matched;
    while (q > 0 && p[q] != v) q = s.fallback[q - 1];
    if (p[q] == v) ++q;
    run.matched = q;
    // Only the events of the run matched so far are kept: a match is the
    // last of them, each of which had matched some of the sequence.
    if (q == 0) return;
    KeptEvent& k = run.ring[run.next];
    // Copies the event, but its bytes and text are views into memory the ring does not own, so
    // their contents are copied beside it.
    k.event = e;
    // A bus's bytes seldom carry bytes or a text of their own.
    if (!e.bytes.empty() || !k.bytes.empty()) k.bytes.assign(e.bytes.begin(), e.bytes.end());
    if (!e.text.empty() || !k.text.empty()) k.text.assign(e.text);
    run.ordinals[run.next] = ordinal;
    // Wraps round to overwrite the oldest kept event.
    run.next = run.next + 1 == p.size() ? 0 : run.next + 1;
    if (q == p.size()) {
        report(s, run);
        // Matches do not overlap: AA AA sought in AA AA AA AA is found twice, not three times.
        run.matched = 0;  // the next run begins after this one
    }
}

void Matcher::report(Sequence& s, Run& run) {
    // The last n events stored are the match, so run.next, the place to be overwritten next, is
    // its oldest. With n = 3 and next = 1 the order read is 1, 2, 0.
    const size_t n = s.terms->bytes.size();
    found_.clear();
    for (size_t i = 0; i < n; ++i) {
        const KeptEvent& k = run.ring[(run.next + i) % n];
        Event e = k.event;
        // Points the views at the ring's own copies. They and found_ are reused by later matches,
        // so the sink may rely on them just during the call.
        e.bytes = k.bytes;
        e.text = k.text;
        found_.push_back(e);
    }
    ++matches_;
    out_.match({found_.front().start, found_.back().end, found_, run.ordinals[run.next],
                run.ordinals[(run.next + n - 1) % n]});
}

void Matcher::break_runs(Direction d) {
    for (Sequence& s : sequences_) {
        if (d == Direction::none) {
            for (Run& r : s.runs) r.matched = 0;
        } else {
            s.runs[static_cast<size_t>(d)].matched = 0;
        }
    }
}

// Forgets unfinished runs and the address, so that neither is carried into events given later.
void Matcher::finish() {
    break_runs(Direction::none);
    has_context_ = false;
}

// Gives the match completed first, which need not be the one that starts first: a single event
// inside a longer sequence is found before it.
std::optional<KeptMatch> find_match(std::span<const KeptEvent> events,
                                    const MatchExpression& expression, uint64_t from) {
    std::optional<KeptMatch> found;
    MatchCallback first([&](const Match& m) {
        // One event can complete both a single alternative and a sequence before the loop looks at
        // found; the first reported is kept. Only samples and ordinals are stored, as the match's
        // events do not outlast the call.
        if (!found) found = KeptMatch{m.start, m.end, m.first_event, m.last_event};
    });
    Matcher matcher(expression, first);
    matcher.set_first_sample(from);
    for (const KeptEvent& k : events) {
        Event e = k.event;
        // Ties the views to the kept bytes and text, since those inside the stored event may refer
        // to memory that is gone.
        e.bytes = k.bytes;
        e.text = k.text;
        matcher.event(e);
        if (found) break;
    }
    return found;
}

}  // namespace decode
