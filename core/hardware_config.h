#pragma once
// The hardware configuration: which port the probe lines are read from, which
// port is used for output, whether the probe is powered from the parallel
// port and how many channels it has. Read once from kalvero.cfg at start-up
// and read-only afterwards; the acquisition code uses the fields directly.
#include <cstdint>
#include <cstdio>

namespace core {

using io_port_t = uint16_t;

// Register offsets and line positions of the two kinds of named port.
constexpr io_port_t LPT_STATUS_OFFSET = 1;        // status register: input lines in bits 3..7
constexpr io_port_t COM_MODEM_STATUS_OFFSET = 6;  // modem status register: bits 4..7
constexpr uint8_t LPT_PORT_SHIFT = 3;
constexpr uint8_t LPT_PORT_MASK = 0x1F;
constexpr uint8_t COM_PORT_SHIFT = 4;
constexpr uint8_t COM_PORT_MASK = 0x0F;
constexpr uint8_t MAX_CHANNEL_COUNT = 4;

// Lines longer than this are read as several lines, each counted.
constexpr unsigned CONFIG_LINE_LIMIT = 255;

struct HardwareConfig {
    io_port_t input_port = 0;   // register that is sampled; 0 = not defined
    uint8_t input_kind = 0;     // 'L' parallel, 'C' serial, else the value's first character
    uint8_t port_mask = 0xFF;   // usable input lines after shifting
    uint8_t port_shift = 0;     // register bit of the first input line
    io_port_t output_port = 0;  // output port (never offset); 0 = not defined
    uint8_t output_kind = 0;    // first character of the OUTPORT value
    uint8_t power_option = 0;   // 1 = the probe is powered from the parallel input port
    uint8_t channel_count = 4;  // 1..4
};

extern HardwareConfig hardware_config;

// Back to the state before the file was read (tests, and step 1 of the read).
void hardware_config_reset();

// Whether the last read met an LPTn or COMn that this machine does not have
// ("Port not found"; standard error then named the device and why).
bool hardware_config_port_missing();

// Reads kalvero.cfg from the first place that has one (config_places.h:
// beside the program, the user's folder, the installed default) and, when it
// succeeds, calls settings_beside_config. 0 on success; non-zero on any
// error, whose message is already printed on standard output (the screen is
// still in text mode); when no file could be read, standard error also names
// every path that was tried. A device named where a port goes
// ("INPORT=sigrok:demo", "LPT1=/dev/ttyUSB0") is refused as any other bad
// value or line, and standard error then says how such a device is reached.
int read_hardware_config();

// Points settings_path at the user's folder when the kalvero.cfg last looked
// for was not the program's own (found in the user's folder or installed).
// A start that goes on after a failed read, to open a capture without a
// probe, calls it itself.
void settings_beside_config();

// Where the read's own texts ("Port not found", "Error: Hardware port not
// defined!", ...) go: standard output (null, the default) or `stream`. A
// start that would open a capture without a probe if the ports failed keeps
// them on standard error: they are then warnings, not why the program ended.
void hardware_config_messages_to(std::FILE* stream);

// The same for a file given by name: what the start-up read uses. A null or
// empty name cannot be opened.
int read_hardware_config_file(const char* cfg_path);

// The reading itself, from an open text stream (left open): the way tests and
// the fuzzer reach the parser without a file.
int read_hardware_config_stream(std::FILE* file);

// Direction of a port value: the input port gets the offset, mask and shift of
// its kind, the output port is taken as it is.
enum class PortDirection : char { input = 'I', output = 'O' };

// Turns a port value (already upper-cased) into an address, 0 when the port
// stays undefined; prints the value's error message, if any.
io_port_t parse_port(const char* value, PortDirection direction);

}  // namespace core
