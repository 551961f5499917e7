// A capture opened on a PC without the probe's port (a .sr opened from the
// desktop, the port kalvero.cfg names missing): the texts of the failed
// configuration go to standard error and the capture opens as in a viewer;
// what needs the port answers "Port not found" in the error box. Without a
// capture the start still ends on the configuration (config_run_test.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "menus_panel_screen.h"

namespace {

using namespace menus_test;
namespace fs = std::filesystem;

// The waveform window with its status line, and the panel's buttons.
constexpr Box WAVEFORMS{102, 22, 636, 320};
const char* const PANEL_BUTTONS[] = {"click 60 347\n", "click 60 381\n", "click 60 415\n",
                                     "click 60 449\n"};

const std::string CAPTURE = std::string(LA_SOURCE_DIR) + "/tests/captures/spi_mode0_byte35.sr";
const std::string NO_PORT_NOTE =
    "kalvero: no probe: the capture opens for viewing; recording, the oscilloscope, the "
    "frequency meter and playback need the port\n";

struct NoProbeCase {
    const char* name;
    const char* config;  // nullptr: no kalvero.cfg anywhere
    std::map<std::string, std::string> ports;
    std::string first_err;  // how standard error begins: the configuration's texts
};

TEST(NoProbeRun, ACaptureOpensAsAViewerAndThePortsCommandsSayPortNotFound) {
    // LPT4 is a port almost no PC has; one that has it is left alone.
    const bool has_lpt4 = fs::exists("/proc/sys/dev/parport/parport3");
    const NoProbeCase cases[] = {
        {"the machine lacks the port",
         "INPORT=LPT4\nOUTPORT=LPT4\n",
         {},
         "Port not found\nkalvero: /dev/parport3: no such device\nPort not found\n"
         "Error: Hardware port not defined!\n"},
        {"a device where a port goes",
         "INPORT=sigrok:demo\nOUTPORT=LPT1\n",
         {{"LA_LPT1", "sim:demo"}},
         "Error port define!\nkalvero: kalvero.cfg line 1: INPORT takes a port"},
        {"a line with no key",
         "INPORT=LPT1\nOUTPORT=LPT1\nMISTAKE=1\n",
         {{"LA_LPT1", "sim:demo"}},
         "Error in kalvero.cfg line 3:\nMISTAKE=1\n"},
        {"no kalvero.cfg",
         nullptr,
         {{"LA_LPT1", "sim:demo"}},
         "Error open kalvero.cfg\nkalvero: no kalvero.cfg could be read: "},
    };
    // The same capture with the probe there: the screen to compare with.
    Session with_probe;
    with_probe.run(with_probe.shot("probe.png"), {{"LA_LPT1", "sim:demo"}}, {CAPTURE});
    const IndexedImage expected = with_probe.image("probe.png");
    ASSERT_GT(count_colour(expected, WAVEFORMS, WHITE), 2000) << "the capture shows no traces";

    for (const NoProbeCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.ports.empty() && has_lpt4) continue;
        shell_test::KalveroDir dir;
        if (c.config != nullptr) dir.write_config(c.config);
        std::string script = "shot " + dir.io_file("open.png").string() + "\n";
        for (int i = 0; i < 4; ++i) {
            script += PANEL_BUTTONS[i];
            script += "shot " + dir.io_file("box" + std::to_string(i) + ".png").string() + "\n";
            script += "key Enter\n";
        }
        script += "shot " + dir.io_file("after.png").string() + "\nkey X alt\n";
        const shell_test::RunResult run = dir.run(c.ports, script, {CAPTURE});
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.out, shell_test::banner_text() + "Exit\n");
        EXPECT_EQ(run.err.rfind(c.first_err, 0), 0u) << run.err;
        EXPECT_NE(run.err.find(NO_PORT_NOTE), std::string::npos) << run.err;

        const IndexedImage open = load_shot(dir.io_file("open.png"));
        EXPECT_EQ(region(open, WAVEFORMS), region(expected, WAVEFORMS));
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(PANEL_BUTTONS[i]);
            const IndexedImage box = load_shot(dir.io_file("box" + std::to_string(i) + ".png"));
            EXPECT_TRUE(message_line_shows(box, 0, 1, "Port not found"));
        }
        // Nothing was recorded or played over the capture.
        EXPECT_EQ(region(load_shot(dir.io_file("after.png")), WAVEFORMS),
                  region(expected, WAVEFORMS));
        // The settings are kept where the configuration would keep them.
        EXPECT_EQ(fs::file_size(dir.file("kalvero.dat")), 70u);
    }
}

}  // namespace
