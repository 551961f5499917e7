/*
 * Turns option texts into ProtocolOptions fields and back, and keeps those fields in a text file.
 * Option descriptors drive the work: option_value checks a text against one and gives a number,
 * option_value_text goes the other way, and the descriptor's field reads or writes the struct.
 * Loading runs from read_whole through split_lines and parse_line to the fields, leaving a note
 * where a line could not be taken. Saving first reads the present file, so that known lines are
 * rewritten in place and foreign ones survive. Nothing is kept between calls; the caller owns the
 * options.
 */
#include "decode/protocol_options.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/core_state.h"
#include "core/file_replace.h"
#include "core/number_text.h"
#include "core/paths.h"
#include "decode/protocol_table.h"

namespace decode {

namespace {

// An empty text counts as on, so a flag named without a value ("x.flag=" in the file) switches it
// on. Matching is exact: "Yes" or "true" is refused, and `on` is then left as it was.
bool flag_value(std::string_view value, bool& on) {
    if (value.empty() || value == "yes" || value == "1") {
        on = true;
        return true;
    }
    if (value == "no" || value == "0") {
        on = false;
        return true;
    }
    return false;
}

// "a, b or c".
std::string words_text(std::span<const OptionWord> words) {
    std::string text;
    for (size_t i = 0; i < words.size(); ++i) {
        // With three words, i = 1 gets ", " and i = 2 gets " or ", since 2 + 1 is the size; with
        // two words the only joint is " or ".
        if (i > 0) text += i + 1 == words.size() ? " or " : ", ";
        text += words[i].word;
    }
    return text;
}

bool has_options(const Protocol& p) {
    return !p.options.empty();
}

// The view's options, kept in the same file: each is read and written as a
// protocol's option of its type is.
constexpr DecoderOption VIEW_OPTIONS[] = {
    {.name = "annotations",
     .type = OptionType::flag,
     .help = "the decoded events drawn over the traces",
     .value_name = "",
     .field = option_field<&ProtocolOptions::annotations>(),
     .dialog = {}},
    {.name = "record_length",
     .type = OptionType::number,
     .help = "the samples a recording from a sigrok: device takes",
     .value_name = "N",
     .low = RECORD_LENGTH_MIN,
     .high = RECORD_LENGTH_MAX,
     .multiples = core::Multiples::decimal,
     .takes = "60000 to 68719476736 samples",
     .field = option_field<&ProtocolOptions::record_length>(),
     .dialog = {}},
};
// `takes` is a literal that cannot follow the constants, so changing either limit stops the build
// until the text is changed too.
static_assert(RECORD_LENGTH_MIN == 60000 && RECORD_LENGTH_MAX == 68719476736,
              "the range record_length's reading names");

// The pointer leads into VIEW_OPTIONS itself, so two lookups of one name give the same address;
// protocol_options_file_text relies on that to tell which view options it has written.
const DecoderOption* view_option(std::string_view name) {
    for (const DecoderOption& option : VIEW_OPTIONS)
        if (name == option.name) return &option;
    return nullptr;
}

}  // namespace

std::vector<const Protocol*> protocols_with_options() {
    std::vector<const Protocol*> order;
    // Two passes over the table: protocols without a memory map first, then those with one, each
    // group in table order. Option names, help texts and the lines added to the file take their
    // order from this.
    for (const bool memories : {false, true})
        for (const Protocol& p : protocols())
            if (has_options(p) && p.memory_map == memories) order.push_back(&p);
    return order;
}

// Several protocols may share an option name; it is listed once, where it first turns up. With
// memories_only, protocols without a memory map add no names.
std::vector<std::string_view> protocol_option_names(bool memories_only) {
    std::vector<std::string_view> names;
    for (const Protocol* p : protocols_with_options()) {
        if (memories_only && !p->memory_map) continue;
        for (const DecoderOption& option : p->options) {
            bool there = false;
            for (std::string_view name : names) there = there || name == option.name;
            if (!there) names.push_back(option.name);
        }
    }
    return names;
}

std::vector<const Protocol*> protocols_with_option(std::string_view name) {
    std::vector<const Protocol*> with;
    for (const Protocol* p : protocols_with_options())
        if (protocol_option(*p, name) != nullptr) with.push_back(p);
    return with;
}

// Null when the protocol has no such option; callers test for it, except where the protocol came
// from protocols_with_option, which has already made sure.
const DecoderOption* protocol_option(const Protocol& protocol, std::string_view name) {
    for (const DecoderOption& option : protocol.options)
        if (name == option.name) return &option;
    return nullptr;
}

// On success `value` holds the number for the option's field; on failure it is untouched and
// `error` holds what the option takes, worded to follow "takes" in a note.
bool option_value(const DecoderOption& option, std::string_view text, uint64_t& value,
                  std::string& error) {
    if (option.type == OptionType::flag) {
        bool on = false;
        if (flag_value(text, on)) {
            value = on ? 1 : 0;
            return true;
        }
        error = option.takes != nullptr ? option.takes : "yes or no";
        return false;
    }
    // Words are tried before numbers, so a numeric option can also have named values, and a word
    // wins over a number spelled the same way.
    for (const OptionWord& w : option.words) {
        if (text == w.word) {
            value = w.value;
            return true;
        }
    }
    // A number as every numeric option takes one (k, M, G: core/number_text.h).
    uint64_t n = 0;
    // Range and `allowed` are checked only after the text has parsed, so `allowed` never sees a
    // number outside low to high. A choice does not get here with its type: a bare number is
    // refused unless it is one of its words.
    if (option.type == OptionType::number && core::parse_number(text, option.multiples, n) &&
        n >= option.low && n <= option.high && (option.allowed == nullptr || option.allowed(n))) {
        value = n;
        return true;
    }
    // The fallback lists words only, so a number's range reaches the message through `takes`.
    error = option.takes != nullptr ? option.takes : words_text(option.words);
    return false;
}

// Gives a text option_value reads back: yes or no for a flag, a word where one has this value,
// else digits. A number equal to a word's value is therefore written as the word.
std::string option_value_text(const DecoderOption& option, uint64_t value) {
    if (option.type == OptionType::flag) return value != 0 ? "yes" : "no";
    for (const OptionWord& w : option.words)
        if (w.value == value) return w.word;
    // A choice's field holds one of its words' values; a number any value.
    if (option.type == OptionType::choice && !option.words.empty())
        return option.words[value % option.words.size()].word;
    return std::to_string(value);
}

std::string option_value_name(std::string_view name) {
    const std::vector<const Protocol*> with = protocols_with_option(name);
    if (with.empty()) return "";
    // The first protocol with the option speaks for all that share the name; its type, value name
    // and words shape the usage text.
    const DecoderOption& option = *protocol_option(*with.front(), name);
    if (option.type == OptionType::flag) return "";
    // A choice of more words than a usage line holds goes by its name.
    if (option.type == OptionType::choice && option.value_name != std::string_view("N"))
        return option.value_name;
    // A number starts with its value name and its words follow, as in "N|auto"; a choice whose
    // value name is "N" starts empty and shows only its words.
    std::string text = option.type == OptionType::number ? option.value_name : "";
    for (const OptionWord& w : option.words) {
        if (!text.empty()) text += '|';
        text += w.word;
    }
    return text;
}

// Joins one part a protocol, "name: help; name: help", because protocols sharing an option name
// may each explain it differently.
std::string option_help(std::string_view name, bool memories_only) {
    std::string help;
    for (const Protocol* p : protocols_with_option(name)) {
        if (memories_only && !p->memory_map) continue;
        if (!help.empty()) help += "; ";
        help += std::string(p->short_name) + ": " + protocol_option(*p, name)->help;
    }
    return help;
}

// The field is written only once the value has been accepted, so a refused value leaves `options`
// as it was and `error` says why.
bool set_protocol_option(ProtocolOptions& options, uint16_t protocol, std::string_view name,
                         std::string_view value, std::string& error) {
    const Protocol* p = protocol_by_number(protocol);
    const DecoderOption* option = p != nullptr ? protocol_option(*p, name) : nullptr;
    if (option == nullptr) {
        error = "no option of this protocol";
        return false;
    }
    uint64_t n = 0;
    if (!option_value(*option, value, n, error)) return false;
    option->field.set(options, n);
    return true;
}

// Empty for an unknown protocol or option.
std::string protocol_option_text(const ProtocolOptions& o, uint16_t protocol,
                                 std::string_view name) {
    const Protocol* p = protocol_by_number(protocol);
    const DecoderOption* option = p != nullptr ? protocol_option(*p, name) : nullptr;
    return option != nullptr ? option_value_text(*option, option->field.get(o)) : "";
}

namespace {

// What a line of the file is.
enum class LineKind : uint8_t {
    nothing,    // empty or a comment
    option,     // an option of one of this version's protocols
    view,       // an option of the view (VIEW_OPTIONS)
    foreign,    // another version's protocol or option
    not_a_key,  // no PROTOCOL.OPTION=VALUE at all
};

// `name` and `value` are views into the line given to parse_line, so its text must outlive them.
// `protocol` is also set for a foreign line whose protocol is known but whose option is not; the
// reader picks its message by that.
struct LineParts {
    LineKind kind = LineKind::nothing;
    const Protocol* protocol = nullptr;
    const DecoderOption* view = nullptr;  // LineKind::view's
    std::string_view name;
    std::string_view value;
};

LineParts parse_line(std::string_view line) {
    LineParts parts;
    if (line.empty() || line[0] == '#') return parts;
    const size_t dot = line.find('.');
    const size_t eq = line.find('=');
    // The dot must come before the first '='. "a=1.5" has its dot only in the value and is not a
    // key, while "a.b=1.5" gives the name "b" and the value "1.5". Spaces are not trimmed.
    if (dot == std::string_view::npos || eq == std::string_view::npos || dot > eq) {
        parts.kind = LineKind::not_a_key;
        return parts;
    }
    parts.protocol = protocol_by_short_name(line.substr(0, dot));
    parts.name = line.substr(dot + 1, eq - dot - 1);
    parts.value = line.substr(eq + 1);
    // A protocol of the same short name would come first; the view's name is looked at only when
    // no protocol matches.
    if (parts.protocol == nullptr && line.substr(0, dot) == VIEW_OPTIONS_NAME) {
        parts.view = view_option(parts.name);
        parts.kind = parts.view != nullptr ? LineKind::view : LineKind::foreign;
        return parts;
    }
    parts.kind =
        parts.protocol != nullptr && protocol_option(*parts.protocol, parts.name) != nullptr
            ? LineKind::option
            : LineKind::foreign;
    return parts;
}

// The file's lines, each with its end ("\n", "\r\n", or none for a last
// line without one).
struct FileLine {
    std::string_view text;  // without its end
    std::string_view end;
};

// Keeps each line's own end so that a saved file keeps its line ends. The views point into `text`,
// which must outlive the result.
std::vector<FileLine> split_lines(std::string_view text) {
    std::vector<FileLine> lines;
    size_t from = 0;
    while (from < text.size()) {
        size_t to = text.find('\n', from);
        const size_t next = to == std::string_view::npos ? text.size() : to + 1;
        if (to == std::string_view::npos) to = text.size();
        FileLine line{text.substr(from, to - from), text.substr(to, next - to)};
        if (!line.text.empty() && line.text.back() == '\r') {
            line.text.remove_suffix(1);
            // The '\r' moves from the text to the end. For "a\r\nb", to is 2 and next is 3, so the
            // end is the two characters from index 1.
            line.end = text.substr(to - 1, next - to + 1);
        }
        lines.push_back(line);
        from = next;
    }
    return lines;
}

std::string option_line(const ProtocolOptions& options, const Protocol& protocol,
                        std::string_view name) {
    return std::string(protocol.short_name) + "." + std::string(name) + "=" +
           protocol_option_text(options, protocol.number, name);
}

std::string view_line(const ProtocolOptions& options, const DecoderOption& option) {
    return std::string(VIEW_OPTIONS_NAME) + "." + option.name + "=" +
           option_value_text(option, option.field.get(options));
}

constexpr const char* FILE_HEADER = "# Kalvero protocol options: PROTOCOL.OPTION=VALUE\n";

}  // namespace

// Builds the new file from the old one: a known option's line gets the present value whatever it
// said, even a value that could not be read, and other lines keep their text. An option on two
// lines gets the same value on both, so reading the result back does not depend on which comes
// last.
std::string protocol_options_file_text(const ProtocolOptions& options, std::string_view previous) {
    std::string text;
    // Which options the previous text has, by protocol and key.
    std::vector<std::pair<uint16_t, std::string_view>> written;
    std::vector<const DecoderOption*> written_view;
    for (const FileLine& line : split_lines(previous)) {
        const LineParts parts = parse_line(line.text);
        if (parts.kind == LineKind::option) {
            text += option_line(options, *parts.protocol, parts.name);
            written.emplace_back(parts.protocol->number, parts.name);
        } else if (parts.kind == LineKind::view) {
            text += view_line(options, *parts.view);
            written_view.push_back(parts.view);
        } else {
            text += line.text;
        }
        // A last line without its end gets one: the options may follow it.
        text += line.end.empty() ? std::string_view("\n") : line.end;
    }
    // An empty previous text gave no lines, so this assignment loses nothing. A file that already
    // has text does not get the header.
    if (previous.empty()) text = FILE_HEADER;
    // Options the old text lacked follow at the end, grouped by option name and then by protocol,
    // so the file names every option after a save.
    for (std::string_view name : protocol_option_names()) {
        for (const Protocol* p : protocols_with_option(name)) {
            bool there = false;
            for (const auto& [protocol, written_name] : written)
                there = there || (protocol == p->number && written_name == name);
            if (!there) text += option_line(options, *p, name) + "\n";
        }
    }
    for (const DecoderOption& option : VIEW_OPTIONS)
        if (std::find(written_view.begin(), written_view.end(), &option) == written_view.end())
            text += view_line(options, option) + "\n";
    return text;
}

// Starts from the defaults and applies lines in order, so the last valid line of an option wins. A
// bad line changes nothing and leaves a note.
OptionsFileRead read_protocol_options_text(std::string_view text) {
    OptionsFileRead read;
    unsigned number = 0;
    for (const FileLine& line : split_lines(text)) {
        // Counted before the line is looked at, so blank lines and comments count too and the
        // first line is 1.
        ++number;
        const LineParts parts = parse_line(line.text);
        std::string why;
        switch (parts.kind) {
            case LineKind::nothing:
                // In this switch `continue` goes to the next line of the file and skips the note
                // below; `break` leads to the note.
                continue;
            case LineKind::not_a_key:
                why = "not PROTOCOL.OPTION=VALUE; kept as it stands";
                break;
            case LineKind::view: {
                uint64_t value = 0;
                std::string error;
                if (option_value(*parts.view, parts.value, value, error)) {
                    parts.view->field.set(read.options, value);
                    continue;
                }
                // "it stays" gives the value held at this point: the default, or what an earlier
                // line of the same file set.
                why = std::string(VIEW_OPTIONS_NAME) + "." + std::string(parts.name) + " takes " +
                      error + "; it stays " +
                      option_value_text(*parts.view, parts.view->field.get(read.options));
                break;
            }
            case LineKind::foreign:
                why = parts.protocol == nullptr &&
                              line.text.substr(0, line.text.find('.')) == VIEW_OPTIONS_NAME
                          ? "no option of this name for view in this version; kept as it stands"
                      : parts.protocol == nullptr
                          ? "no protocol of this name in this version; kept as it stands"
                          : "no option of this name for " +
                                std::string(parts.protocol->short_name) +
                                " in this version; kept as it stands";
                break;
            case LineKind::option: {
                std::string error;
                if (set_protocol_option(read.options, parts.protocol->number, parts.name,
                                        parts.value, error))
                    continue;
                why = std::string(parts.protocol->short_name) + "." + std::string(parts.name) +
                      " takes " + error + "; it stays " +
                      protocol_option_text(read.options, parts.protocol->number, parts.name);
                break;
            }
        }
        read.notes.push_back(OptionsLineNote{number, std::string(line.text), why});
    }
    return read;
}

ProtocolOptions protocol_options_from_file_text(std::string_view text) {
    return read_protocol_options_text(text).options;
}

// Gives path:line: "text": why. Control bytes and bytes from 0x7F up become octal escapes, so the
// message stays on one line of plain ASCII: a tab shows as \011.
std::string options_note_message(const std::string& path, const OptionsLineNote& note) {
    auto quoted = [](std::string_view bytes) {
        std::string out;
        for (const char c : bytes) {
            // Without the cast a byte above 0x7F could be negative where char is signed, and would
            // pass as a control byte and print as a long octal number.
            const auto byte = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                out += '\\';
                out += c;
            } else if (byte < 0x20 || byte >= 0x7F) {
                // A backslash, three octal digits (377 at most) and the closing zero: five in all.
                char octal[5];
                std::snprintf(octal, sizeof octal, "\\%03o", byte);
                out += octal;
            } else {
                out += c;
            }
        }
        return out;
    };
    return quoted(path) + ":" + std::to_string(note.line_number) + ": \"" + quoted(note.line) +
           "\": " + note.why;
}

// An empty result means there is no place for the file: reading then gives the defaults and saving
// returns false. It comes from a null or empty settings path, or from one that cannot be copied or
// given the new extension.
std::string protocol_options_path(const char* settings_path) {
    char path[core::PATH_BUFFER_BYTES] = {};
    if (settings_path == nullptr || settings_path[0] == '\0' ||
        !core::copy_path(path, settings_path) ||
        core::replace_extension(path, ".opt") != core::REPLACE_DONE)
        return "";
    return path;
}

namespace {

// A few hundred bytes; a longer file is no file of ours.
constexpr size_t MOST_BYTES = 16384;

// Loading treats missing and not_readable alike; saving needs them apart, as it may create a
// missing file but must not replace one it could not read.
enum class FileState : uint8_t { missing, read, not_readable };

// The file's text, when it is there and can be read whole.
FileState read_whole(const std::string& path, std::string& text) {
    text.clear();
    if (path.empty()) return FileState::missing;
    const int fd = core::open_regular_file(path.c_str());
    // Only ENOENT counts as missing; any other failure to open makes a save refuse.
    if (fd < 0) return errno == ENOENT ? FileState::missing : FileState::not_readable;
    // One byte more than the limit is asked for, so that a longer file shows itself: 16384 bytes
    // read is accepted, 16385 is not_readable.
    text.assign(MOST_BYTES + 1, '\0');
    const size_t got = core::read_up_to(fd, reinterpret_cast<uint8_t*>(text.data()), text.size());
    ::close(fd);
    text.resize(got);
    return got > MOST_BYTES ? FileState::not_readable : FileState::read;
}

}  // namespace

// A file that is missing or cannot be read gives the defaults and no notes, so the caller cannot
// tell these from an empty file.
OptionsFileRead read_protocol_options_file(const std::string& path) {
    std::string text;
    if (read_whole(path, text) != FileState::read) return OptionsFileRead{};
    return read_protocol_options_text(text);
}

ProtocolOptions load_protocol_options(const std::string& path) {
    return read_protocol_options_file(path).options;
}

// True only when the new text was written. A missing file is no obstacle: its previous text is
// empty, and the new file starts with the header.
bool save_protocol_options(const std::string& path, const ProtocolOptions& options) {
    if (path.empty()) return false;
    // The file as it is now: its lines are kept, and one that cannot be read
    // whole is not replaced by what would lose them.
    std::string previous;
    if (read_whole(path, previous) == FileState::not_readable) return false;
    const std::string text = protocol_options_file_text(options, previous);
    return core::replace_file(path, reinterpret_cast<const uint8_t*>(text.data()), text.size()) ==
           core::ReplaceResult::written;
}

}  // namespace decode
