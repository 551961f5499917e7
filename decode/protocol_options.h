#pragma once
// What the user may set of the protocols beside the choice of one: the UART's
// frame, the SPI's mode and word, a 24-series part and its page, a 93-series
// part and its organisation, a 25-series flash's size.
// kvtool takes them as options (--baud, --bits, ...), the analyser from its
// dialog "Параметры протокола", kept in kalvero.opt beside kalvero.dat. Both
// read a value with the same words and ranges, from the option's row in its
// decoder's table (decoder_table.h), so a value the one takes the other takes
// too. A decoder with options of its own adds its fields here.
//
// The file is a few lines of key=value, the key the protocol's kvtool name
// and the option's ("uart.baud=19200"); '#' begins a comment. A line that
// says nothing known, or a value out of range, is passed over: the option
// keeps its default, and the rest of the file still counts; the reading
// names each such line. Written again, the file keeps its lines in their
// order: each option of this version with the value in use, every other
// line (another version's protocol or option, a comment, one that does not
// parse) as it stands, and then the options it lacked.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/core_state.h"
#include "decode/eeprom_parts.h"
#include "decode/spi.h"
#include "decode/spi_eeprom_25.h"
#include "decode/uart.h"

namespace decode {

// What "Длина записи" takes: from the sample buffer's length to what a
// capture may hold.
constexpr uint64_t RECORD_LENGTH_MIN = core::SAMPLE_COUNT;
constexpr uint64_t RECORD_LENGTH_MAX = uint64_t{1} << 36;

struct ProtocolOptions {
    UartOptions uart{};  // its sample_rate_hz is sample_rate_hz below
    SpiOptions spi{};
    // A 24-series part and its page (0: the part's own; 8 on a 24C02).
    Eeprom24Part eeprom24_part = Eeprom24Part::c02;
    unsigned page_bytes = 0;
    // A 93-series part and its organisation (16 or 8 bits a word).
    Microwire93Part microwire93_part = Microwire93Part::c46;
    unsigned microwire93_org = 16;
    uint32_t flash_size_bytes = 0;  // a 25-series flash: 0 from the RDID, else 2 MiB
    // A 25-series EEPROM: the part, and its page (0: the part's).
    Eeprom25Part eeprom25_part = Eeprom25Part::x640;
    unsigned eeprom25_page_bytes = 0;
    // The capture's samples a second, 0 when not known: UART (with a baud
    // rate) and 1-Wire time their bits by it; without it they find the time
    // from the pulses.
    uint64_t sample_rate_hz = 0;
    // "Разметка": the analyser draws the decoded events over its traces. No
    // decoder reads it; the file keeps it with the protocols' options as
    // view.annotations (VIEW_OPTIONS_NAME).
    uint8_t annotations = 0;
    // " Опции " "Длина записи": the samples a recording from a device that
    // samples at its own clock takes, from the buffer's 60000 (the default)
    // to RECORD_LENGTH_MAX; no decoder reads it either: view.record_length.
    uint64_t record_length = RECORD_LENGTH_MIN;
};

// The key's first part of the options that are the analyser's view's, not a
// protocol's ("view.annotations=yes", "view.record_length=60000").
constexpr const char* VIEW_OPTIONS_NAME = "view";

struct DecoderOption;
struct DecoderTable;
using Protocol = DecoderTable;

// The options come from the decoders' tables (decoder_table.h) of the
// protocol table in use. They are listed (kvtool's flags, the file's lines,
// the dialog's rows) protocol by protocol, the buses' before the memories',
// each group in the table's order: the protocols with options in that order,
// and the options' names each once, in the order they first come in them
// (of the protocols that keep a memory map only, with `memories_only`).
std::vector<const Protocol*> protocols_with_options();
std::vector<std::string_view> protocol_option_names(bool memories_only = false);
// The protocols of that order that have option `name`.
std::vector<const Protocol*> protocols_with_option(std::string_view name);
// `protocol`'s option `name`, or nullptr.
const DecoderOption* protocol_option(const Protocol& protocol, std::string_view name);

// A value of `option` from its text (a flag's: "", "yes" or "1" on, "no" or
// "0" off), by its words and range; false, with what the value may be in
// `error` ("5 to 9 data bits"), for any other.
bool option_value(const DecoderOption& option, std::string_view text, uint64_t& value,
                  std::string& error);
// The text of a value as option_value takes it ("auto", "even", "yes", "8").
std::string option_value_text(const DecoderOption& option, uint64_t value);

// What kvtool's help and the man page call a value of option `name`: a
// choice's words ("1|1.5|2"), a number's name and words ("N|auto"); empty for
// a flag. And its help: each protocol's line after its name ("uart: data
// bits, 5-9 (8); spi: bits a word, 4-32 (8)"), of the memories' only with
// `memories_only`.
std::string option_value_name(std::string_view name);
std::string option_help(std::string_view name, bool memories_only = false);

// Sets option `name` of `protocol` from its text (for a flag: "", "yes" or
// "1" on, "no" or "0" off). False, with `options` untouched and what the
// value may be in `error` ("5 to 9 data bits"), for a bad value, an unknown
// name or one that is not the protocol's.
bool set_protocol_option(ProtocolOptions& options, uint16_t protocol, std::string_view name,
                         std::string_view value, std::string& error);

// The value of option `name` of `protocol` as set_protocol_option takes it;
// empty for an option that is not the protocol's.
std::string protocol_option_text(const ProtocolOptions& options, uint16_t protocol,
                                 std::string_view name);

// The file's text: every option of every protocol, one a line, then the
// view's (view.annotations, view.record_length). With the
// text of the file it replaces, that text's lines as the file keeps them
// (above), the options it lacks after them.
std::string protocol_options_file_text(const ProtocolOptions& options,
                                       std::string_view previous = {});

// A line of the file that was not taken as it stands.
struct OptionsLineNote {
    unsigned line_number = 0;  // from 1
    std::string line;          // as it stands, without its end of line
    std::string why;           // what is wrong with it, and what becomes of it
};

struct OptionsFileRead {
    ProtocolOptions options;
    std::vector<OptionsLineNote> notes;
};

// The options a file's text gives, and the lines it could not take; what it
// does not give, or gives badly, keeps its default.
OptionsFileRead read_protocol_options_text(std::string_view text);
ProtocolOptions protocol_options_from_file_text(std::string_view text);

// "PATH:LINE: \"LINE\": WHY", the file's bytes quoted so that none of them
// reaches a terminal as it stands (a control character as \033, a quote as
// \", a byte above 127 as \ooo).
std::string options_note_message(const std::string& path, const OptionsLineNote& note);

// The file beside the settings file: `settings_path` with ".opt" for ".dat";
// empty when there is no such name.
std::string protocol_options_path(const char* settings_path);
// Reads `path` (defaults for a missing or unreadable file); writes it beside
// and renames it over (false when it could not be written whole), keeping
// the lines of the file there as protocol_options_file_text does. A file that
// is there but cannot be read whole (no permission, longer than any file of
// ours) is not written over: false.
OptionsFileRead read_protocol_options_file(const std::string& path);
ProtocolOptions load_protocol_options(const std::string& path);
bool save_protocol_options(const std::string& path, const ProtocolOptions& options);

}  // namespace decode
