#include "core/hardware_config.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/config_places.h"
#include "core/core_state.h"
#include "core/file_replace.h"
#include "core/paths.h"
#include "core/shell_word.h"
#include "platform/bios.h"
#include "platform/printable_text.h"
#include "platform/startup_report.h"

namespace core {

HardwareConfig hardware_config;

namespace {

// The named ports of this read found missing, bit n - 1 for LPTn and 4 + n - 1
// for COMn: each is explained once, however many lines name it.
uint8_t missing_ports = 0;

// Where the read's own texts go; null for standard output.
std::FILE* message_stream = nullptr;
// Where the kalvero.cfg of the last read_hardware_config was found.
ConfigPlace config_place = ConfigPlace::none;

std::FILE* messages() {
    return message_stream != nullptr ? message_stream : stdout;
}

void explain_missing_port(bool serial, int number) {
    const uint8_t bit = static_cast<uint8_t>(1u << ((serial ? 4 : 0) + number - 1));
    if ((missing_ports & bit) != 0) return;
    missing_ports |= bit;
    platform::startup_report_note(platform::printable_text(program_invocation_short_name) + ": " +
                                  platform::bios_absence_reason(!serial, number));
}

constexpr char KEY_INPORT[] = "INPORT=";
constexpr char KEY_OUTPORT[] = "OUTPORT=";
constexpr char KEY_POWERLPT[] = "POWERLPT=";
constexpr char KEY_CHANNELS[] = "CHANNELS=";

bool starts_with(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

int hex_digit(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The leading hexadecimal number of `text` (an "0X" before it is allowed).
// False when it has no digit or does not fit in 16 bits.
bool read_hex_word(const char* text, uint16_t& value) {
    if (text[0] == '0' && (text[1] == 'X' || text[1] == 'x') && hex_digit(text[2]) >= 0) text += 2;
    unsigned long number = 0;
    bool any = false;
    for (; hex_digit(*text) >= 0; ++text) {
        number = number * 16 + static_cast<unsigned>(hex_digit(*text));
        if (number > 0xFFFF) return false;
        any = true;
    }
    value = static_cast<uint16_t>(number);
    return any;
}

// A decimal number with optional blanks and sign in front, as the C library
// reads one; no digits give 0. Only the value's range matters to the callers,
// so it saturates instead of overflowing.
long read_decimal(const char* text) {
    while (is_blank(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    long number = 0;
    for (; is_digit(*text); ++text) {
        if (number < 1000000) number = number * 10 + (*text - '0');
    }
    return negative ? -number : number;
}

// The low 8 bits of a decimal number of any length, with its sign.
uint8_t read_decimal_low_byte(const char* text) {
    while (is_blank(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    unsigned low = 0;
    for (; is_digit(*text); ++text) low = (low * 10 + static_cast<unsigned>(*text - '0')) & 0xFF;
    return static_cast<uint8_t>(negative ? (256 - low) & 0xFF : low);
}

// Reads one line the way a 256-byte line buffer does: at most 255 characters,
// the newline included when it fits. False at the end of the file.
bool read_line_piece(std::FILE* file, char (&line)[CONFIG_LINE_LIMIT + 1]) {
    size_t length = 0;
    while (length < CONFIG_LINE_LIMIT) {
        const int c = std::getc(file);
        if (c == EOF) break;
        line[length++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    line[length] = '\0';
    return length > 0;
}

// Cuts the line at its end of line or comment. A NUL byte ends the line as
// well: the line is a C string from here on.
void cut(char* line) {
    for (char* c = line; *c != '\0'; ++c) {
        if (*c == '\n' || *c == '\r' || *c == ';') {
            *c = '\0';
            break;
        }
    }
}

void upper(char* line) {
    for (char* c = line; *c != '\0'; ++c)
        if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
}

bool starts_with_any_case(const char* text, const char* prefix) {
    return strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

// Which port a device is reached by: a parallel port for a parport, the
// simulated and the USB analysers, a serial port for any other device path.
const char* port_for_device(const char* value) {
    if (starts_with_any_case(value, "sim:") || starts_with_any_case(value, "sigrok:") ||
        std::strstr(value, "parport") != nullptr)
        return "LPT1";
    return "COM1";
}

bool names_a_device(const char* value) {
    return starts_with_any_case(value, "sim:") || starts_with_any_case(value, "sigrok:") ||
           value[0] == '/';
}

// kalvero.cfg names ports, and the LA_ variables map a port to a device when
// the program starts: what to write instead of a device in its place.
std::string way_to_a_device(const char* value) {
    // Trailing blanks are harmless in the file, not in a variable.
    std::string device = value;
    while (!device.empty() && is_blank(device.back())) device.pop_back();
    const std::string port = port_for_device(value);
    const std::string program = program_invocation_short_name;
    return "write INPORT=" + port + " and OUTPORT=" + port +
           " in kalvero.cfg, and map the port to the device when starting: LA_" + port + "=" +
           shell_word(device) + " " + program;
}

// A device where the value of INPORT or OUTPORT goes ("INPORT=sigrok:demo"):
// "Error port define!" has said that it is no port; this says what is.
void explain_device_value(unsigned line_number, const char* key, const char* original_value) {
    if (!names_a_device(original_value)) return;
    platform::startup_report_note(std::string(program_invocation_short_name) +
                                  ": kalvero.cfg line " + std::to_string(line_number) + ": " + key +
                                  " takes a port (LPT1..LPT4, COM1..COM4 or an address), " +
                                  "not a device: " + way_to_a_device(original_value));
}

// A line that maps a port to a device as the LA_ variables do
// ("LPT1=sigrok:demo", "LA_COM1=/dev/ttyUSB0"): no key of kalvero.cfg, and
// the file has said so; this says where such a mapping goes.
void explain_mapping_line(const char* original_line) {
    const char* name = original_line;
    if (starts_with_any_case(name, "LA_")) name += 3;
    const bool port = (starts_with_any_case(name, "LPT") || starts_with_any_case(name, "COM")) &&
                      name[3] >= '1' && name[3] <= '4' && name[4] == '=';
    if (!port || name[5] == '\0') return;
    platform::startup_report_note(
        std::string(program_invocation_short_name) +
        ": kalvero.cfg maps no port to a device: " + way_to_a_device(name + 5));
}

void set_input_port(const char* value) {
    hardware_config.input_kind = static_cast<uint8_t>(value[0]);
    // The last INPORT line wins entirely: a numeric address takes the whole
    // register, whatever an earlier LPT or COM line had set.
    hardware_config.port_mask = 0xFF;
    hardware_config.port_shift = 0;
    hardware_config.input_port = parse_port(value, PortDirection::input);
    // Probe power comes from a parallel input port only; a later INPORT of
    // another kind must not leave the supply switched at a foreign address.
    if (hardware_config.input_kind != 'L') hardware_config.power_option = 0;
}

void set_output_port(const char* value) {
    hardware_config.output_kind = static_cast<uint8_t>(value[0]);
    hardware_config.output_port = parse_port(value, PortDirection::output);
}

void set_power_option(const char* value) {
    if (value[0] == 'Y' && hardware_config.input_kind == 'L') hardware_config.power_option = 1;
}

void set_channel_count(const char* value) {
    const uint8_t count = read_decimal_low_byte(value);
    hardware_config.channel_count =
        count == 0 || count > MAX_CHANNEL_COUNT ? MAX_CHANNEL_COUNT : count;
}

}  // namespace

void hardware_config_messages_to(std::FILE* stream) {
    message_stream = stream;
}

void hardware_config_reset() {
    hardware_config = HardwareConfig{};
    missing_ports = 0;
}

bool hardware_config_port_missing() {
    return missing_ports != 0;
}

io_port_t parse_port(const char* value, PortDirection direction) {
    if (value[0] == '\0') return 0;
    const bool serial = starts_with(value, "COM");
    const bool parallel = starts_with(value, "LPT");
    io_port_t address = 0;
    if (serial || parallel) {
        const long number = read_decimal(value + 3);
        if (number < 1 || number > 4) {
            std::fputs("Error port number define!\n", messages());
            return 0;
        }
        address = serial ? platform::bios_com_base(static_cast<int>(number))
                         : platform::bios_lpt_base(static_cast<int>(number));
        if (address == 0) {
            std::fputs("Port not found\n", messages());
            explain_missing_port(serial, static_cast<int>(number));
            return 0;
        }
    } else {
        uint16_t number = 0;
        if (!is_digit(value[0]) || !read_hex_word(value, number) || number == 0) {
            std::fputs("Error port define!\n", messages());
            return 0;
        }
        return number;
    }
    if (direction == PortDirection::input) {
        if (parallel) {
            address = static_cast<io_port_t>(address + LPT_STATUS_OFFSET);
            hardware_config.port_shift = LPT_PORT_SHIFT;
            hardware_config.port_mask = LPT_PORT_MASK;
        } else {
            address = static_cast<io_port_t>(address + COM_MODEM_STATUS_OFFSET);
            hardware_config.port_shift = COM_PORT_SHIFT;
            hardware_config.port_mask = COM_PORT_MASK;
        }
    }
    return address;
}

int read_hardware_config_file(const char* cfg_path) {
    // Only a regular file: a directory or a named pipe is no configuration.
    const int fd = open_regular_file(cfg_path);
    std::FILE* file = fd >= 0 ? ::fdopen(fd, "r") : nullptr;
    if (file == nullptr && fd >= 0) ::close(fd);
    if (file == nullptr) {
        hardware_config_reset();
        std::fputs("Error open kalvero.cfg\n", messages());
        return 1;
    }
    const int result = read_hardware_config_stream(file);
    std::fclose(file);
    return result;
}

int read_hardware_config_stream(std::FILE* file) {
    hardware_config_reset();
    char line[CONFIG_LINE_LIMIT + 1];
    // The line as written: a device's name in it is case-sensitive.
    char original[CONFIG_LINE_LIMIT + 1];
    unsigned line_number = 0;
    while (read_line_piece(file, line)) {
        ++line_number;
        cut(line);
        std::memcpy(original, line, sizeof line);
        upper(line);
        if (std::strlen(line) < 2) continue;
        if (starts_with(line, KEY_INPORT)) {
            constexpr size_t AT = sizeof KEY_INPORT - 1;
            set_input_port(line + AT);
            if (hardware_config.input_port == 0)
                explain_device_value(line_number, "INPORT", original + AT);
        } else if (starts_with(line, KEY_OUTPORT)) {
            constexpr size_t AT = sizeof KEY_OUTPORT - 1;
            set_output_port(line + AT);
            if (hardware_config.output_port == 0)
                explain_device_value(line_number, "OUTPORT", original + AT);
        } else if (starts_with(line, KEY_POWERLPT)) {
            set_power_option(line + sizeof KEY_POWERLPT - 1);
        } else if (starts_with(line, KEY_CHANNELS)) {
            set_channel_count(line + sizeof KEY_CHANNELS - 1);
        } else {
            std::fprintf(messages(), "Error in kalvero.cfg line %u:\n%s\n", line_number,
                         platform::printable_text(line).c_str());
            std::fflush(messages());
            explain_mapping_line(original);
            return 1;
        }
    }
    if (hardware_config.input_port == 0 || hardware_config.output_port == 0) {
        std::fputs("Error: Hardware port not defined!\n", messages());
        return 1;
    }
    return 0;
}

int read_hardware_config() {
    char beside[PATH_BUFFER_BYTES];
    // An empty program path (one that did not fit its buffer) names no file.
    if (!copy_path(beside, core_state.program_path) ||
        replace_extension(beside, ".cfg") != REPLACE_DONE) {
        beside[0] = '\0';
    }
    const ConfigSearch search = find_config(beside);
    config_place = search.place;
    if (search.place == ConfigPlace::none) {
        hardware_config_reset();
        std::fputs("Error open kalvero.cfg\n", messages());
        std::fflush(messages());
        std::fprintf(stderr, "%s: no kalvero.cfg could be read: %s\n",
                     platform::printable_text(program_invocation_short_name).c_str(),
                     search.tried.c_str());
        return 1;
    }
    const int result = read_hardware_config_file(search.cfg_path.c_str());
    if (result == 0) settings_beside_config();
    return result;
}

void settings_beside_config() {
    if (config_place != ConfigPlace::user_folder && config_place != ConfigPlace::installed_default)
        return;
    // The program's own folder is not where its settings go.
    std::string why;
    const std::string settings = user_settings_path(why);
    if (!copy_path(core_state.settings_path, settings.c_str()) || settings.empty()) {
        core_state.settings_path[0] = '\0';
        std::fprintf(stderr, "%s: the settings are kept in memory only: %s\n",
                     platform::printable_text(program_invocation_short_name).c_str(), why.c_str());
    }
}

}  // namespace core
