#include "decode/protocol_options.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/core_state.h"
#include "core/file_replace.h"
#include "core/number_text.h"
#include "core/paths.h"
#include "core/settings.h"
#include "decode/memory_map.h"
#include "decode/protocol_table.h"

namespace decode {

namespace {

constexpr ProtocolOptionKey KEYS[] = {
    {"baud", false, {core::PROTOCOL_UART, 0}},
    {"bits", false, {core::PROTOCOL_UART, core::PROTOCOL_SPI}},
    {"parity", false, {core::PROTOCOL_UART, 0}},
    {"stop", false, {core::PROTOCOL_UART, 0}},
    {"invert", true, {core::PROTOCOL_UART, 0}},
    {"mode", false, {core::PROTOCOL_SPI, 0}},
    {"lsb-first", true, {core::PROTOCOL_SPI, 0}},
    {"cs", false, {core::PROTOCOL_SPI, 0}},
    {"page", false, {core::PROTOCOL_24C02, 0}},
    {"size", false, {core::PROTOCOL_FLASH25, 0}},
};

constexpr const char* PARITY_NAMES[] = {"none", "odd", "even", "mark", "space"};
constexpr const char* STOP_NAMES[] = {"1", "1.5", "2"};
constexpr const char* CS_NAMES[] = {"low", "high", "none"};

// The sizes an RDID's capacity byte gives (10-24), as far as the map goes.
constexpr uint64_t FLASH_SIZE_MIN = 1u << 10;
constexpr uint64_t FLASH_SIZE_MAX = MemoryMap::MAX_CELLS;

template <size_t N>
bool pick(std::string_view value, const char* const (&names)[N], uint8_t& index) {
    for (size_t i = 0; i < N; ++i) {
        if (value == names[i]) {
            index = static_cast<uint8_t>(i);
            return true;
        }
    }
    return false;
}

// A number as every numeric option takes one (k, M, G: core/number_text.h).
bool number_in(std::string_view value, uint64_t low, uint64_t high, uint64_t& number,
               core::Multiples multiples = core::Multiples::decimal) {
    return core::parse_number(value, multiples, number) && number >= low && number <= high;
}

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

std::string names_text(std::span<const char* const> names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
        text += names[i];
    }
    return text;
}

// Sets `name` on a copy; the caller keeps the copy only when it took.
bool set_one(ProtocolOptions& o, uint16_t protocol, std::string_view name, std::string_view value,
             std::string& error) {
    uint64_t n = 0;
    uint8_t index = 0;
    bool on = false;
    if (name == "baud") {
        if (value == "auto") {
            o.uart.baud = 0;
            return true;
        }
        // Beyond 10 Mbaud no port of the kind the analyser reads runs.
        if (number_in(value, 1, 10000000, n)) {
            o.uart.baud = static_cast<uint32_t>(n);
            return true;
        }
        error = "a baud rate (1 to 10000000) or auto";
    } else if (name == "bits" && protocol == core::PROTOCOL_UART) {
        if (number_in(value, 5, 9, n)) {
            o.uart.data_bits = static_cast<uint8_t>(n);
            return true;
        }
        error = "5 to 9 data bits";
    } else if (name == "bits") {
        if (number_in(value, 4, 32, n)) {
            o.spi.bits = static_cast<uint8_t>(n);
            return true;
        }
        error = "4 to 32 bits a word";
    } else if (name == "parity") {
        if (pick(value, PARITY_NAMES, index)) {
            o.uart.parity = static_cast<UartParity>(index);
            return true;
        }
        error = names_text(PARITY_NAMES);
    } else if (name == "stop") {
        if (pick(value, STOP_NAMES, index)) {
            o.uart.stop = static_cast<UartStop>(index);
            return true;
        }
        error = "1, 1.5 or 2 stop bits";
    } else if (name == "invert") {
        if (flag_value(value, on)) {
            o.uart.invert = on;
            return true;
        }
        error = "yes or no";
    } else if (name == "mode") {
        if (number_in(value, 0, 3, n)) {
            o.spi.mode = static_cast<uint8_t>(n);
            return true;
        }
        error = "0, 1, 2 or 3";
    } else if (name == "lsb-first") {
        if (flag_value(value, on)) {
            o.spi.lsb_first = on;
            return true;
        }
        error = "yes or no";
    } else if (name == "cs") {
        if (pick(value, CS_NAMES, index)) {
            o.spi.cs = static_cast<SpiCs>(index);
            return true;
        }
        error = "low, high or none (the level that selects)";
    } else if (name == "page") {
        if (number_in(value, 8, 16, n, core::Multiples::binary) && (n == 8 || n == 16)) {
            o.page_bytes = static_cast<unsigned>(n);
            return true;
        }
        error = "8 or 16 (bytes)";
    } else if (name == "size") {
        // A power of two: the part's address wraps at its size. 0 is what
        // the file keeps for none given, as the dialog's "по RDID".
        if (number_in(value, 0, FLASH_SIZE_MAX, n, core::Multiples::binary) &&
            (n == 0 || (n >= FLASH_SIZE_MIN && (n & (n - 1)) == 0))) {
            o.flash_size_bytes = static_cast<uint32_t>(n);
            return true;
        }
        error =
            "bytes, a power of two from 1K to 16M (K = 1024: 2M = 2097152), or 0 for 2M "
            "where no RDID gives the size";
    }
    return false;
}

}  // namespace

std::span<const ProtocolOptionKey> protocol_option_keys() {
    return KEYS;
}

const ProtocolOptionKey* protocol_option_key(std::string_view name) {
    for (const ProtocolOptionKey& k : KEYS)
        if (name == k.name) return &k;
    return nullptr;
}

bool option_belongs(const ProtocolOptionKey& key, uint16_t protocol) {
    return protocol != 0 && (key.protocols[0] == protocol || key.protocols[1] == protocol);
}

std::vector<std::string> option_protocol_names(const ProtocolOptionKey& key) {
    std::vector<std::string> names;
    for (uint16_t number : key.protocols) {
        const Protocol* p = number != 0 ? protocol_by_number(number) : nullptr;
        if (p != nullptr) names.push_back(p->short_name);
    }
    return names;
}

bool set_protocol_option(ProtocolOptions& options, uint16_t protocol, std::string_view name,
                         std::string_view value, std::string& error) {
    const ProtocolOptionKey* key = protocol_option_key(name);
    if (key == nullptr || !option_belongs(*key, protocol)) {
        error = "no option of this protocol";
        return false;
    }
    ProtocolOptions changed = options;
    if (!set_one(changed, protocol, name, value, error)) return false;
    options = changed;
    return true;
}

std::string protocol_option_text(const ProtocolOptions& o, uint16_t protocol,
                                 std::string_view name) {
    const ProtocolOptionKey* key = protocol_option_key(name);
    if (key == nullptr || !option_belongs(*key, protocol)) return "";
    if (name == "baud") return o.uart.baud == 0 ? "auto" : std::to_string(o.uart.baud);
    if (name == "bits")
        return std::to_string(protocol == core::PROTOCOL_UART ? o.uart.data_bits : o.spi.bits);
    if (name == "parity") return PARITY_NAMES[static_cast<size_t>(o.uart.parity) % 5];
    if (name == "stop") return STOP_NAMES[static_cast<size_t>(o.uart.stop) % 3];
    if (name == "invert") return o.uart.invert ? "yes" : "no";
    if (name == "mode") return std::to_string(o.spi.mode);
    if (name == "lsb-first") return o.spi.lsb_first ? "yes" : "no";
    if (name == "cs") return CS_NAMES[static_cast<size_t>(o.spi.cs) % 3];
    if (name == "page") return std::to_string(o.page_bytes);
    if (name == "size") return std::to_string(o.flash_size_bytes);
    return "";
}

namespace {

// What a line of the file is.
enum class LineKind : uint8_t {
    nothing,    // empty or a comment
    option,     // an option of one of this version's protocols
    foreign,    // another version's protocol or option
    not_a_key,  // no PROTOCOL.OPTION=VALUE at all
};

struct LineParts {
    LineKind kind = LineKind::nothing;
    const Protocol* protocol = nullptr;
    std::string_view name;
    std::string_view value;
};

LineParts parse_line(std::string_view line) {
    LineParts parts;
    if (line.empty() || line[0] == '#') return parts;
    const size_t dot = line.find('.');
    const size_t eq = line.find('=');
    if (dot == std::string_view::npos || eq == std::string_view::npos || dot > eq) {
        parts.kind = LineKind::not_a_key;
        return parts;
    }
    parts.protocol = protocol_by_short_name(line.substr(0, dot));
    parts.name = line.substr(dot + 1, eq - dot - 1);
    parts.value = line.substr(eq + 1);
    const ProtocolOptionKey* key = protocol_option_key(parts.name);
    parts.kind =
        parts.protocol != nullptr && key != nullptr && option_belongs(*key, parts.protocol->number)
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

constexpr const char* FILE_HEADER = "# Kalvero protocol options: PROTOCOL.OPTION=VALUE\n";

}  // namespace

std::string protocol_options_file_text(const ProtocolOptions& options, std::string_view previous) {
    std::string text;
    // Which options the previous text has, by protocol and key.
    std::vector<std::pair<uint16_t, std::string_view>> written;
    for (const FileLine& line : split_lines(previous)) {
        const LineParts parts = parse_line(line.text);
        if (parts.kind == LineKind::option) {
            text += option_line(options, *parts.protocol, parts.name);
            written.emplace_back(parts.protocol->number, parts.name);
        } else {
            text += line.text;
        }
        // A last line without its end gets one: the options may follow it.
        text += line.end.empty() ? std::string_view("\n") : line.end;
    }
    if (previous.empty()) text = FILE_HEADER;
    for (const ProtocolOptionKey& key : KEYS) {
        for (uint16_t number : key.protocols) {
            const Protocol* p = number != 0 ? protocol_by_number(number) : nullptr;
            if (p == nullptr) continue;
            bool there = false;
            for (const auto& [protocol, name] : written)
                there = there || (protocol == number && name == key.name);
            if (!there) text += option_line(options, *p, key.name) + "\n";
        }
    }
    return text;
}

OptionsFileRead read_protocol_options_text(std::string_view text) {
    OptionsFileRead read;
    unsigned number = 0;
    for (const FileLine& line : split_lines(text)) {
        ++number;
        const LineParts parts = parse_line(line.text);
        std::string why;
        switch (parts.kind) {
            case LineKind::nothing:
                continue;
            case LineKind::not_a_key:
                why = "not PROTOCOL.OPTION=VALUE; kept as it stands";
                break;
            case LineKind::foreign:
                why = parts.protocol == nullptr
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

std::string options_note_message(const std::string& path, const OptionsLineNote& note) {
    auto quoted = [](std::string_view bytes) {
        std::string out;
        for (const char c : bytes) {
            const auto byte = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                out += '\\';
                out += c;
            } else if (byte < 0x20 || byte >= 0x7F) {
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

enum class FileState : uint8_t { missing, read, not_readable };

// The file's text, when it is there and can be read whole.
FileState read_whole(const std::string& path, std::string& text) {
    text.clear();
    if (path.empty()) return FileState::missing;
    const int fd = core::open_regular_file(path.c_str());
    if (fd < 0) return errno == ENOENT ? FileState::missing : FileState::not_readable;
    text.assign(MOST_BYTES + 1, '\0');
    const size_t got = core::read_up_to(fd, reinterpret_cast<uint8_t*>(text.data()), text.size());
    ::close(fd);
    text.resize(got);
    return got > MOST_BYTES ? FileState::not_readable : FileState::read;
}

}  // namespace

OptionsFileRead read_protocol_options_file(const std::string& path) {
    std::string text;
    if (read_whole(path, text) != FileState::read) return OptionsFileRead{};
    return read_protocol_options_text(text);
}

ProtocolOptions load_protocol_options(const std::string& path) {
    return read_protocol_options_file(path).options;
}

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
