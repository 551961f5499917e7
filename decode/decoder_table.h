#pragma once
// A decoder as one table: what the " Протокол " menu and kvtool call it, the
// lines it reads (what each of A-D carries), whether it keeps a memory's
// contents, the rows its events go on, its options and how it is made. Each
// decoder's file defines its table; the protocol table (protocol_table.h) is
// the list of them in the menu's order. kvtool's -p, its flags and their help,
// the man pages' lists, kalvero.opt's keys and their checks and the
// "Параметры протокола" dialog all come from the tables in that list, so a new
// protocol is its decoder's file and one row there.
//
// An option is declared once, here: its name (kvtool's --NAME, the file's
// PROTOCOL.NAME), its type (a flag; a number with its range and the words it
// takes for values, "auto"; a choice of words), its help line, the field of
// ProtocolOptions it sets (the typed struct the decoders take) and how the
// dialog offers it. Its default is that field's in a ProtocolOptions{}.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>

#include "core/number_text.h"
#include "decode/event.h"

namespace decode {

class Decoder;
class LogSink;
struct ProtocolOptions;

enum class OptionType : uint8_t {
    flag,    // on or off: no value on kvtool's line, yes or no in the file
    number,  // a number in [low, high] (k, M, G as core::parse_number reads them), or a word
    choice,  // one of its words
};

// A word an option takes for a value: a number's "auto" (0), a choice's
// "even" (UartParity::even).
struct OptionWord {
    const char* word;
    uint64_t value;
};

// How an option's value is read from and written to its field of
// ProtocolOptions, as a number (an enum as its value, a flag as 0 or 1).
struct OptionField {
    uint64_t (*get)(const ProtocolOptions& options) = nullptr;
    void (*set)(ProtocolOptions& options, uint64_t value) = nullptr;
};

// The field `Member` of ProtocolOptions (page_bytes), or `Inner` of the
// struct `Member` (uart, data_bits).
template <auto Member>
constexpr OptionField option_field() {
    return {[](const ProtocolOptions& o) { return static_cast<uint64_t>(o.*Member); },
            [](ProtocolOptions& o, uint64_t v) {
                o.*Member = static_cast<std::remove_cvref_t<decltype(o.*Member)>>(v);
            }};
}
template <auto Member, auto Inner>
constexpr OptionField option_field() {
    return {[](const ProtocolOptions& o) { return static_cast<uint64_t>((o.*Member).*Inner); },
            [](ProtocolOptions& o, uint64_t v) {
                (o.*Member).*Inner =
                    static_cast<std::remove_cvref_t<decltype((o.*Member).*Inner)>>(v);
            }};
}

// A value the dialog offers, with its text (code page 866).
struct DialogChoice {
    const char* text;
    uint64_t value;
};

enum class DialogControl : uint8_t {
    choices,  // radio buttons left to right, going on in rows below
    slider,   // a slider over the range with the value beside it
};

// How "Параметры протокола" shows an option: its label and control, laid out
// from the rows of the tables (dialog.cpp), never at places of its own.
struct OptionDialog {
    const char* label = nullptr;  // code page 866 ("Скорость:"); nullptr: not in the dialog
    DialogControl control = DialogControl::choices;
    // The usual values (a flag's: off, then on). A value of the file that is
    // none of them is offered after them.
    std::span<const DialogChoice> choices = {};
    unsigned per_row = 0;        // at most so many choices a row (0: as many as fit)
    bool typed = false;          // an input line after the choices takes any value of the range
    const char* note = nullptr;  // a grey line under the row (code page 866)
    // The text of a value none of the choices is (from kalvero.opt); decimal
    // when not given.
    void (*value_text)(uint64_t value, char (&out)[16]) = nullptr;
};

struct DecoderOption {
    const char* name = "";  // "baud"
    OptionType type = OptionType::number;
    // kvtool's help line, after "PROTOCOL: " ("the baud rate (auto: from the pulses)").
    const char* help = "";
    // kvtool's name of a number's value ("N", "0-3", "BYTES"), its words
    // after it ("N|auto"); a choice's is its words ("1|1.5|2").
    const char* value_name = "N";
    uint64_t low = 0, high = 0;  // a number's range
    core::Multiples multiples = core::Multiples::decimal;
    // A number's further rule (a power of two); nullptr: the range.
    bool (*allowed)(uint64_t value) = nullptr;
    // A number's words beside its digits; a choice's words.
    std::span<const OptionWord> words = {};
    // What a bad value is told it may be ("5 to 9 data bits"); nullptr: a
    // choice's words ("none, odd, even, mark or space"), a flag's "yes or no".
    const char* takes = nullptr;
    OptionField field;
    OptionDialog dialog;
};

// A decoder with the options of its protocol (the others' it ignores),
// writing its events into `out`; the protocol's log writer, which turns those
// events into the log's lines; and, for a decoder that still writes its log
// itself, that decoder.
using MakeEvents = std::unique_ptr<Decoder> (*)(EventSink& out, const ProtocolOptions& options);
using MakeLog = std::unique_ptr<EventSink> (*)(LogSink& log, const ProtocolOptions& options);
using MakeLogDecoder = std::unique_ptr<Decoder> (*)(LogSink& log, const ProtocolOptions& options);

// What a match expression (decode/match.h) may ask of a protocol's events,
// so that one asking for what they never carry is told so instead of
// quietly finding nothing: the widest address they carry (an I2C device's 7
// bits, a flash's 32; 0: none), the widest value (a 9-bit UART frame; 0:
// none), the directions they tell and the kinds they are.
// The kinds its events may be come last (empty: not told, any).
struct MatchLimits {
    uint8_t address_bits = 0;
    uint8_t value_bits = 0;
    std::span<const Direction> directions = {};
    std::span<const EventKind> kinds = {};
};

struct DecoderTable {
    // The number the settings record keeps: the row's place in the protocol
    // table, from 1, given there (0 in a decoder's own table).
    uint16_t number = 0;
    const char* menu_name = "";   // "I2C", "24C02", ... (the decode titles use it too)
    const char* short_name = "";  // "i2c", "24c02", ... (kvtool -p, kalvero.opt's keys)
    // The log's header names the protocol by its menu name, but a log is
    // plain ASCII: a name of code page 866 ("ИК-пульт") has this one there.
    const char* log_name = nullptr;
    MakeEvents make_events = nullptr;
    MakeLog make_log = nullptr;
    MakeLogDecoder make = nullptr;          // used where make_events is not given
    std::array<const char*, 4> lines = {};  // what A-D carry: {"SCL", "SDA"}; nullptr past the last
    bool memory_map = false;                // Decoder::memory() gives the part (kvtool image)
    std::span<const EventRow> event_rows = {};  // the rows its events go on
    std::span<const DecoderOption> options = {};
    MatchLimits match = {};
};

}  // namespace decode
