// Kalvero: the four-channel logic analyser. The machine runs its main logic on
// the program thread and plays the PC around it.
#include "platform/machine.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
    platform::machine_run(shell::kalvero_main, argc, argv);
}
