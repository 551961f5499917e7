// Kalvero: the four-channel logic analyser. The machine runs its main logic on
// the program thread and plays the PC around it.
#include "core/capture_formats.h"
#include "platform/machine.h"
#include "platform/sim/scene.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
    // sim:file replays other analysers' recordings too.
    platform::sim_set_file_reader(
        [](const std::string& path, std::vector<uint8_t>& samples, std::string& error) {
            return core::read_any_capture(path, samples, error);
        });
    platform::machine_run(shell::kalvero_main, argc, argv);
}
