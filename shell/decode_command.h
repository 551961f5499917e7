#pragma once
// " Декодер " and "Сохранить LOG": the chosen protocol's decoder over the whole
// sample buffer into a log file, then the log in the viewer, or into a file of
// the user's choice. The automatic decode after a change of the buffer is the
// same command.
#include <cstdint>

#include "core/core_state.h"
#include "kit/types.h"

namespace shell {

constexpr const char* DECODE_LOG_NAME = "decode.log";
constexpr int LOG_SELECTOR_X = 150;
constexpr int LOG_SELECTOR_Y = 40;

struct DecodeState {
    char log_path[core::PATH_BUFFER_BYTES] = {};  // the log being written; empty until the first
    bool log_to_file = false;  // "Сохранить LOG" runs the decode: its name, no viewer
};
extern DecodeState decode_state;
void decode_reset();

// The handler of " Декодер ", of the automatic decode and of "Сохранить LOG"'s
// decode. Returns 1.
uint16_t decode_command(kit::Frame* frame = nullptr, kit::Control* control = nullptr);
// The handler of "Сохранить LOG". Returns 1.
uint16_t save_log_command(kit::Frame* frame = nullptr, kit::Control* control = nullptr);

}  // namespace shell
