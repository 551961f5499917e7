#include "shell/port_setup.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "acquire/probe_ports.h"
#include "core/hardware_config.h"
#include "core/shell_word.h"
#include "platform/bios.h"
#include "platform/ports.h"
#include "platform/startup_report.h"
#include "shell/dialogs.h"
#include "shell/shell_state.h"

namespace shell {

namespace {

constexpr const char* PORT_NAMES[] = {"LPT1", "LPT2", "LPT3", "LPT4",
                                      "COM1", "COM2", "COM3", "COM4"};

// A value such as the LA_ variables take: a simulated probe, a USB analyser
// or a device path. Another program's LPT1 or COM1 would be something else.
bool is_port_value(const std::string& value) {
    return platform::port_value_is_sim(value) || platform::port_value_is_sigrok(value) ||
           value.rfind("/dev/", 0) == 0;
}

}  // namespace

int open_configured_ports(std::FILE* messages) {
    std::string error;
    if (acquire::open_probe_ports(error)) return 0;
    std::fprintf(messages, "Error open %s\n", error.c_str());
    return 1;
}

void note_unread_port_variables() {
    const std::string program = program_invocation_short_name;
    for (const char* name : PORT_NAMES) {
        const char* value = std::getenv(name);
        if (value == nullptr || !is_port_value(value)) continue;
        const std::string word = core::shell_word(value);
        platform::startup_report_note(program + ": " + name + "=" + word +
                                      " is not read: the port variables are LA_LPT1..LA_LPT4 and " +
                                      "LA_COM1..LA_COM4 (LA_" + name + "=" + word + " " + program +
                                      ")");
    }
}

void start_without_probe() {
    // Nothing of a configuration that failed is used but its channel count;
    // a device that did open is given back.
    const uint8_t channel_count = core::hardware_config.channel_count;
    core::hardware_config_reset();
    core::hardware_config.channel_count = channel_count;
    platform::bios_reset();
    core::settings_beside_config();
    shell_state.without_probe = true;
    platform::startup_report_note(std::string(program_invocation_short_name) +
                                  ": no probe: the capture opens for viewing; recording, the "
                                  "oscilloscope, the frequency meter and playback need the port");
}

bool probe_at_hand() {
    if (!shell_state.without_probe) return true;
    message_box("Port not found");
    return false;
}

}  // namespace shell
