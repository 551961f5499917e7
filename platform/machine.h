#pragma once
// The machine: runs a program's main logic on its own thread (the "CPU")
// while the calling thread plays the hardware (presenter, input, script), and
// the ways a program waits for input and ends.
#include <cstdint>

#include "platform/keyboard.h"
#include "platform/mouse.h"

namespace platform {

using ProgramMain = int (*)(int argc, char** argv);

// Reads LA_VIDEO, LA_SCALE, LA_SCRIPT, LA_CLOCK and the port variables, starts
// the program and never returns: the process exits with the program's code.
// Errors in the environment or script print a message and exit with 1 or 2.
[[noreturn]] void machine_run(ProgramMain program, int argc, char** argv);

// Ends the program from anywhere on its thread: the screen goes back to text,
// the queued exit texts are printed one per line, the process exits with `code`.
[[noreturn]] void machine_exit(int code);

// Queues a text (code page 866, at most 77 characters; at most 15 texts) to be
// printed after the screen is gone.
void exit_text_queue(const char* cp866_text);

// Blocks until input is waiting (a key in the queue or a mouse event: move,
// press or release). While it blocks the program counts as idle for the script.
void input_wait();
// Blocks until a key is waiting and takes it (BIOS INT 16h function 0).
KeyStroke key_wait();
// Blocks until no key and no mouse button is held.
void wait_input_released();
bool input_any_held();

// Takes the oldest ordered mouse event (MouseEvent, mouse.h); false when none.
bool mouse_take_event(MouseEvent& event);

// The hardware side: the mouse and keyboard drivers call it after every change
// of their state, so that a program blocked in input_wait looks again.
void machine_input_changed();

}  // namespace platform
