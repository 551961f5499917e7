#pragma once
// The analyser's start-up: the fixed sequence from the banner to the event
// loop, and the ways it ends before the screen is up.
#include "kit/graphics.h"
#include "kit/session.h"
#include "platform/version.h"

namespace shell {

// The banner's first words are fixed; the rest is ours.
constexpr const char* BANNER = "Kalvero v" LA_PROGRAM_VERSION " - four-channel logic analyser";

// The program's main logic, run on the program thread by the machine. Returns
// only to end the program before graphics start (with exit code 1); later ends
// go through the kit.
int kalvero_main(int argc, char** argv);

// The program's own path: argv[0] when it contains a "/", else the
// executable's path as the system gives it. Copied into program_path and
// settings_path (".dat"); a path that does not fit leaves both empty, so that
// no file is read or written under a cut name. Exposed for tests.
void take_program_path(const char* argv0);

// Ends the program when the graphics start failed: "No mouse!" with code 0,
// an unknown mode with the kit's message and code 1; the texts are printed
// once the screen is gone. Returns only for a good start. Exposed for tests.
void check_graphics_start(kit::StartResult result);

// Fills directory_mask with the current directory and "/*.*" (just "*.*",
// the current directory, when that does not fit). Exposed for tests.
void fill_directory_mask();

// Walks the command-line arguments from the second on: options, then the
// capture file to load. Exposed for tests.
void handle_arguments(int argc, char** argv);

}  // namespace shell
