// kalvero.cfg as the user writes it: each case is run as the real program (a
// link to it in a fresh directory with the file beside it, headless, simulated
// ports) and checked for its messages, exit code, whether the screen ever came
// up and whether the settings file was touched; the same file is then read in
// process to check the hardware configuration it gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "core/hardware_config.h"
#include "platform/bios.h"
#include "run_helpers.h"

namespace {

using namespace shell_test;

struct Fields {
    uint16_t input_port = 0;
    uint8_t input_kind = 0;
    uint8_t port_shift = 0;
    uint8_t port_mask = 0xFF;
    uint16_t output_port = 0;
    uint8_t power_option = 0;
    uint8_t channel_count = 4;
};

struct ConfigCase {
    const char* name;
    std::string config;  // the file's bytes; NO_FILE, or A_DIRECTORY in its place
    std::map<std::string, std::string> ports;
    std::string messages;  // what follows the banner on standard output
    int exit_code;
    Fields fields;  // checked when the read succeeds
};

const std::map<std::string, std::string> LPT1{{"LA_LPT1", "sim:demo"}};
const std::map<std::string, std::string> LPT1_COM1{{"LA_LPT1", "sim:demo"},
                                                   {"LA_COM1", "sim:demo"}};
const std::map<std::string, std::string> COM2{{"LA_COM2", "sim:demo"}};

constexpr const char* NO_FILE = "<none>";
constexpr const char* A_DIRECTORY = "<directory>";
const std::string NOT_DEFINED = "Error: Hardware port not defined!\n";
// After a port that is not there: where to look, and the demo.
const std::string WAY_ON =
    "kalvero: \"kvtool ports\" lists the ports of this machine and the kalvero.cfg line for "
    "each\nkalvero: without a probe, start \"Kalvero (simulated probe)\" from the desktop menu, "
    "or run: LA_LPT1=sim:demo kalvero\n";
// Standard error of the cases that have something there: the port texts as
// they always were on standard output, and here what was tried and why.
// A device where a port goes: the way that works, the device as written.
std::string device_way(const std::string& port, const std::string& device) {
    return "write INPORT=" + port + " and OUTPORT=" + port +
           " in kalvero.cfg, and map the port to the device when starting: LA_" + port + "=" +
           device + " kalvero\n";
}
const std::string NOT_A_DEVICE =
    " takes a port (LPT1..LPT4, COM1..COM4 or an address), not a "
    "device: ";
const std::map<std::string, std::string> ERRORS{
    {"absent_lpt2",
     "kalvero: LPT2: not mapped (LA_LPT2 is not set, and other LA_ ports are)\n" + WAY_ON},
    {"sigrok_inport",
     "kalvero: kalvero.cfg line 2: INPORT" + NOT_A_DEVICE + device_way("LPT1", "sigrok:demo")},
    {"sigrok_options_inport", "kalvero: kalvero.cfg line 1: INPORT" + NOT_A_DEVICE +
                                  device_way("LPT1", "'sigrok:fx2lafw:conn=1.7:pattern=a b'")},
    {"tty_outport",
     "kalvero: kalvero.cfg line 2: OUTPORT" + NOT_A_DEVICE + device_way("COM1", "/dev/ttyUSB0")},
    {"sim_inport",
     "kalvero: kalvero.cfg line 1: INPORT" + NOT_A_DEVICE + device_way("LPT1", "sim:counter:1000")},
    {"mapping_line",
     "kalvero: kalvero.cfg maps no port to a device: " + device_way("LPT1", "sigrok:demo")},
    {"la_mapping_line",
     "kalvero: kalvero.cfg maps no port to a device: " + device_way("COM1", "/dev/ttyACM0")},
};
const Fields LPT1_IN_OUT{0x379, 'L', 3, 0x1F, 0x378, 0, 4};

std::string with_channels(const std::string& value) {
    return "INPORT=LPT1\nOUTPORT=LPT1\nCHANNELS=" + value + "\n";
}

Fields lpt1_channels(uint8_t count) {
    Fields f = LPT1_IN_OUT;
    f.channel_count = count;
    return f;
}

Fields lpt1_power(uint8_t power) {
    Fields f = LPT1_IN_OUT;
    f.power_option = power;
    return f;
}

const std::string LONG_LINE_START = "INPORT=LPT1" + std::string(255 - 11, ' ');

const ConfigCase CASES[] = {
    {"lower_case_lpt1", "inport=lpt1\noutport=lpt1\n", LPT1, "Exit\n", 0, LPT1_IN_OUT},
    {"com2_input",
     "INPORT=COM2\nOUTPORT=COM2\n",
     COM2,
     "Exit\n",
     0,
     {0x2FE, 'C', 4, 0x0F, 0x2F8, 0, 4}},
    {"hex_input",
     "INPORT=379\nOUTPORT=LPT1\n",
     LPT1,
     "Exit\n",
     0,
     {0x379, '3', 0, 0xFF, 0x378, 0, 4}},
    {"hex_with_0x",
     "INPORT=0x379\nOUTPORT=0x378\n",
     LPT1,
     "Exit\n",
     0,
     {0x379, '0', 0, 0xFF, 0x378, 0, 4}},
    {"lpt5",
     "INPORT=LPT5\nOUTPORT=LPT1\n",
     LPT1,
     "Error port number define!\n" + NOT_DEFINED,
     1,
     {}},
    {"com0",
     "INPORT=COM0\nOUTPORT=LPT1\n",
     LPT1,
     "Error port number define!\n" + NOT_DEFINED,
     1,
     {}},
    {"xyz", "INPORT=XYZ\nOUTPORT=LPT1\n", LPT1, "Error port define!\n" + NOT_DEFINED, 1, {}},
    // A device named where a port goes is refused as any bad value, and
    // standard error says how the device is reached (ERRORS above).
    {"sigrok_inport",
     "; USB analyser\nINPORT=sigrok:demo\nOUTPORT=LPT1\n",
     LPT1,
     "Error port define!\n" + NOT_DEFINED,
     1,
     {}},
    {"sigrok_options_inport",
     "INPORT=sigrok:fx2lafw:conn=1.7:pattern=a b\nOUTPORT=LPT1\n",
     LPT1,
     "Error port define!\n" + NOT_DEFINED,
     1,
     {}},
    {"tty_outport",
     "INPORT=LPT1\nOUTPORT=/dev/ttyUSB0\n",
     LPT1,
     "Error port define!\n" + NOT_DEFINED,
     1,
     {}},
    {"sim_inport",
     "INPORT=sim:counter:1000\nOUTPORT=LPT1\n",
     LPT1,
     "Error port define!\n" + NOT_DEFINED,
     1,
     {}},
    {"mapping_line",
     "LPT1=sigrok:demo\nINPORT=LPT1\nOUTPORT=LPT1\n",
     LPT1,
     "Error in kalvero.cfg line 1:\nLPT1=SIGROK:DEMO\n",
     1,
     {}},
    {"la_mapping_line",
     "la_com1=/dev/ttyACM0 ; the adapter\n",
     LPT1,
     "Error in kalvero.cfg line 1:\nLA_COM1=/DEV/TTYACM0 \n",
     1,
     {}},
    {"hex_zero", "INPORT=0\nOUTPORT=LPT1\n", LPT1, "Error port define!\n" + NOT_DEFINED, 1, {}},
    {"absent_lpt2", "INPORT=LPT2\nOUTPORT=LPT1\n", LPT1, "Port not found\n" + NOT_DEFINED, 1, {}},
    {"later_line_repairs", "INPORT=LPT5\nINPORT=LPT1\nOUTPORT=LPT1\n", LPT1,
     "Error port number define!\nExit\n", 0, LPT1_IN_OUT},
    {"channels_0", with_channels("0"), LPT1, "Exit\n", 0, lpt1_channels(4)},
    {"channels_7", with_channels("7"), LPT1, "Exit\n", 0, lpt1_channels(4)},
    {"channels_x", with_channels("X"), LPT1, "Exit\n", 0, lpt1_channels(4)},
    {"channels_2", with_channels("2"), LPT1, "Exit\n", 0, lpt1_channels(2)},
    {"channels_258", with_channels("258"), LPT1, "Exit\n", 0, lpt1_channels(2)},
    {"power_before_inport", "POWERLPT=YES\nINPORT=LPT1\nOUTPORT=LPT1\n", LPT1, "Exit\n", 0,
     lpt1_power(0)},
    {"power_after_lpt", "INPORT=LPT1\nPOWERLPT=YES\nOUTPORT=LPT1\n", LPT1, "Exit\n", 0,
     lpt1_power(1)},
    {"power_no", "INPORT=LPT1\nPOWERLPT=NO\nOUTPORT=LPT1\n", LPT1, "Exit\n", 0, lpt1_power(0)},
    {"power_after_com",
     "INPORT=COM1\nPOWERLPT=YES\nOUTPORT=LPT1\n",
     LPT1_COM1,
     "Exit\n",
     0,
     {0x3FE, 'C', 4, 0x0F, 0x378, 0, 4}},
    // A later INPORT of another kind takes the supply away again: it must not
    // be switched at a port that is not a parallel one.
    {"power_then_com",
     "INPORT=LPT1\nPOWERLPT=YES\nINPORT=COM1\nOUTPORT=LPT1\n",
     LPT1_COM1,
     "Exit\n",
     0,
     {0x3FE, 'C', 4, 0x0F, 0x378, 0, 4}},
    {"blank_before_equals",
     "; the probe\n\nINPORT = LPT1\nOUTPORT=LPT1\n",
     LPT1,
     "Error in kalvero.cfg line 3:\nINPORT = LPT1\n",
     1,
     {}},
    {"unknown_key",
     "INPORT=LPT1\nOUTPORT=LPT1\nspeed=fast ; comment\n",
     LPT1,
     "Error in kalvero.cfg line 3:\nSPEED=FAST \n",
     1,
     {}},
    {"leading_blank",
     " INPORT=LPT1\n",
     LPT1,
     "Error in kalvero.cfg line 1:\n INPORT=LPT1\n",
     1,
     {}},
    {"skipped_lines", "; a comment only\n\nx\n;\nINPORT=LPT1 ; the probe\nOUTPORT=LPT1   \n", LPT1,
     "Exit\n", 0, LPT1_IN_OUT},
    {"missing_output", "INPORT=LPT1\n", LPT1, NOT_DEFINED, 1, {}},
    {"empty_output_value", "INPORT=LPT1\nOUTPORT=\n", LPT1, NOT_DEFINED, 1, {}},
    {"no_file", NO_FILE, LPT1, "Error open kalvero.cfg\n", 1, {}},
    {"a_directory", A_DIRECTORY, LPT1, "Error open kalvero.cfg\n", 1, {}},
    {"empty_file", "", LPT1, NOT_DEFINED, 1, {}},
    {"no_final_newline", "INPORT=LPT1\nOUTPORT=LPT1", LPT1, "Exit\n", 0, LPT1_IN_OUT},
    {"crlf", "INPORT=LPT1\r\nOUTPORT=LPT1\r\n", LPT1, "Exit\n", 0, LPT1_IN_OUT},
    {"nul_ends_line", std::string("INPORT=LPT1\0junk\nOUTPORT=LPT1\n", 29), LPT1, "Exit\n", 0,
     LPT1_IN_OUT},
    {"binary_bytes",
     "INPORT=LPT1\nOUTPORT=LPT1\n\x01\xFF\x80z\n",
     LPT1,
     // The line as a terminal may show it: its bytes escaped, none acted on.
     "Error in kalvero.cfg line 3:\n\\001\\377\\200Z\n",
     1,
     {}},
    // 255 characters are one line; the rest of a longer one is the next line,
    // counted as such.
    {"long_line_continues", LONG_LINE_START + "OUTPORT=LPT1\n", LPT1, "Exit\n", 0, LPT1_IN_OUT},
    {"long_comment_line",
     ";" + std::string(300, 'c') + "\nINPORT=LPT1\n",
     LPT1,
     "Error in kalvero.cfg line 2:\n" + std::string(46, 'C') + "\n",
     1,
     {}},
    {"newline_after_255",
     LONG_LINE_START + "\nOUTPORT=LPT1\nX=1\n",
     LPT1,
     "Error in kalvero.cfg line 4:\nX=1\n",
     1,
     {}},
};

class ConfigRun : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigRun, MessagesExitCodeAndFields) {
    const ConfigCase& c = GetParam();
    KalveroDir dir;
    if (c.config == A_DIRECTORY) {
        fs::create_directory(dir.file("kalvero.cfg"));
    } else if (c.config != NO_FILE) {
        dir.write_config(c.config);
    }
    const RunResult run =
        dir.run(c.ports, "shot " + dir.io_file("screen.png").string() + "\nkey X alt\n");
    EXPECT_EQ(run.out, banner_text() + c.messages);
    EXPECT_EQ(run.exit_code, c.exit_code);
    // A missing file: standard error names every place that was looked at;
    // a directory where the file should be ends the search there.
    const std::string not_read =
        "kalvero: no kalvero.cfg could be read: " + dir.file("kalvero.cfg").string();
    if (c.config == A_DIRECTORY) {
        EXPECT_EQ(run.err, not_read + " (not a regular file)\n");
    } else if (c.config == NO_FILE) {
        EXPECT_EQ(run.err.rfind(not_read + " (No such file or directory); ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find("/home/.config/kalvero/kalvero.cfg (No such file or directory); "),
                  std::string::npos);
        EXPECT_NE(run.err.find("/share/kalvero/kalvero.cfg (No such file or directory)\n"),
                  std::string::npos);
    } else {
        const auto err = ERRORS.find(c.name);
        EXPECT_EQ(run.err, err != ERRORS.end() ? err->second : "");
    }
    // An error in the file ends the program before the screen opens and before
    // the settings file is looked at.
    EXPECT_EQ(fs::exists(dir.io_file("screen.png")), c.exit_code == 0);
    EXPECT_EQ(fs::exists(dir.file("kalvero.dat")), c.exit_code == 0);

    // The same file read in process, with the BIOS table the variables give.
    platform::bios_port_table = platform::BiosPortTable{};
    if (c.ports.count("LA_LPT1")) platform::bios_port_table.lpt[0] = 0x378;
    if (c.ports.count("LA_COM1")) platform::bios_port_table.com[0] = 0x3F8;
    if (c.ports.count("LA_COM2")) platform::bios_port_table.com[1] = 0x2F8;
    const std::string path = dir.file("kalvero.cfg").string();
    ::testing::internal::CaptureStdout();
    const int result = core::read_hardware_config_file(path.c_str());
    const std::string printed = ::testing::internal::GetCapturedStdout();
    platform::bios_port_table = platform::BiosPortTable{};
    EXPECT_EQ(result != 0, c.exit_code != 0);
    const std::string expected_printed =
        c.exit_code == 0 ? c.messages.substr(0, c.messages.size() - 5) : c.messages;
    EXPECT_EQ(printed, expected_printed);
    if (result != 0) return;
    const core::HardwareConfig& h = core::hardware_config;
    EXPECT_EQ(h.input_port, c.fields.input_port);
    EXPECT_EQ(h.input_kind, c.fields.input_kind);
    EXPECT_EQ(h.port_shift, c.fields.port_shift);
    EXPECT_EQ(h.port_mask, c.fields.port_mask);
    EXPECT_EQ(h.output_port, c.fields.output_port);
    EXPECT_EQ(h.power_option, c.fields.power_option);
    EXPECT_EQ(h.channel_count, c.fields.channel_count);
}

// The installed default on a PC without that parallel port: no LA_ variable,
// so the ports are the machine's own. LPT4 is one that almost no machine has
// (one that has it is skipped: the test must not open a real port).
TEST(ConfigRunWithoutVariables, APortTheMachineLacksIsNamedWithItsDevice) {
    if (fs::exists("/proc/sys/dev/parport/parport3")) GTEST_SKIP() << "this machine has LPT4";
    KalveroDir dir;
    dir.write_config("INPORT=LPT4\nOUTPORT=LPT4\n");
    const RunResult run = dir.run({}, "key X alt\n");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, banner_text() + "Port not found\nPort not found\n" + NOT_DEFINED);
    EXPECT_EQ(run.err, "kalvero: /dev/parport3: no such device\n" + WAY_ON);
}

// A port variable written without its "LA_" is not read, and standard error
// says which one is; a variable of that name with another kind of value may
// be some other program's and is let be.
TEST(ConfigRunVariables, APortVariableWithoutItsPrefixIsNamed) {
    KalveroDir dir;
    dir.write_config(good_config());
    const RunResult run = dir.run({{"LA_LPT1", "sim:demo"},
                                   {"COM2", "sigrok:demo:pattern=a b"},
                                   {"LPT3", "sim:demo"},
                                   {"COM1", "9600"}});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, banner_text() + "Exit\n");
    const std::string variables =
        "is not read: the port variables are LA_LPT1..LA_LPT4 and "
        "LA_COM1..LA_COM4";
    EXPECT_EQ(run.err, "kalvero: LPT3=sim:demo " + variables + " (LA_LPT3=sim:demo kalvero)\n" +
                           "kalvero: COM2='sigrok:demo:pattern=a b' " + variables +
                           " (LA_COM2='sigrok:demo:pattern=a b' kalvero)\n");
}

INSTANTIATE_TEST_SUITE_P(Kalvero, ConfigRun, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
