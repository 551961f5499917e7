#pragma once
// The ways out: exit texts queued to be printed once the screen is gone (at
// most 15 texts of at most 77 characters; longer ones are cut, more are
// dropped), and the end of the program.
#include <cstdint>

namespace kit {

constexpr int MAX_EXIT_TEXTS = 15;
constexpr int EXIT_TEXT_CHARS = 77;

// Where kit_exit ends up: the machine's exit unless a test puts its own here
// (it must not return; if it does, the machine's exit follows).
using ExitFunction = void (*)(int code);

struct ExitState {
    int queued = 0;
    char texts[MAX_EXIT_TEXTS][EXIT_TEXT_CHARS + 1] = {};  // what was queued, for tests
    ExitFunction exit_function = nullptr;
};
extern ExitState exit_state;
void exit_reset();

void exit_text_add(const char* cp866);
// Ends the program: leaves graphics, the machine prints the queued texts and
// the process exits with `code`.
[[noreturn]] void kit_exit(int code);
// The kit's own fatal error: queues the message and ends with `code`.
[[noreturn]] void kit_fatal(const char* message, int code);

}  // namespace kit
