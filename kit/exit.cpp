/*
 * Queues exit texts and ends the program; kit_fatal queues its message first, then takes the same
 * way out through kit_exit.
 */
#include "kit/exit.h"

#include <cstring>

#include "kit/graphics.h"
#include "platform/machine.h"

namespace kit {

ExitState exit_state;

void exit_reset() {
    exit_state = ExitState{};
}

void exit_text_add(const char* cp866) {
    if (cp866 == nullptr || exit_state.queued >= MAX_EXIT_TEXTS) return;
    char* text = exit_state.texts[exit_state.queued++];
    std::strncpy(text, cp866, EXIT_TEXT_CHARS);
    // strncpy writes no terminator when the text fills all 77 characters.
    text[EXIT_TEXT_CHARS] = '\0';
    platform::exit_text_queue(text);
}

void kit_exit(int code) {
    graphics_end();
    if (exit_state.exit_function != nullptr) exit_state.exit_function(code);
    platform::machine_exit(code);
}

void kit_fatal(const char* message, int code) {
    exit_text_add(message);
    kit_exit(code);
}

}  // namespace kit
