#pragma once
// The ways the analyser ends once the screen is up: "Выход" and the menu bar's
// close button (with a question), Alt+X (at once, from every loop of the kit).
#include <cstdint>

#include "kit/types.h"

namespace shell {

constexpr int EXIT_CODE_OK = 0;
constexpr int EXIT_CODE_ERROR = 1;

// Alt+X: scan code 2Dh with the Alt shift bit.
constexpr uint8_t EXIT_KEY_SCAN = 0x2D;

// Makes Alt+X the kit's exit key: "Exit", code 0, no question.
void define_alt_x_exit();

// Handler of "Выход" and of the bar's close button: asks, and on "Да" ends the
// program with "Bye ...", code 0. Returns 0 when the user declines.
uint16_t exit_command(kit::Frame* frame, kit::Control* control);

}  // namespace shell
