#include "shell/exits.h"

#include "kit/exit.h"
#include "kit/hotkey.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "shell/dialogs.h"

namespace shell {

using platform::operator""_cp866;

void define_alt_x_exit() {
    kit::define_exit_key(kit::key_code(EXIT_KEY_SCAN, platform::SHIFT_ALT), "Exit", EXIT_CODE_OK);
}

uint16_t exit_command(kit::Frame* /*frame*/, kit::Control* /*control*/) {
    // The question is centred: its line begins with 03h.
    if (confirm_box("Выход из программы"_cp866, "\x03Закончить работу с программой ?"_cp866) != 1) {
        return 0;
    }
    kit::exit_text_add("Bye ...");
    kit::kit_exit(EXIT_CODE_OK);
}

}  // namespace shell
