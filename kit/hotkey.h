#pragma once
// Hot keys, global and per window. A key code is the scan code in the low byte
// and the BIOS shift bits that must be held in the high byte (0: any shift
// state). With repeat off, a held key fires only once.
#include <array>
#include <cstdint>

#include "kit/types.h"

namespace kit {

constexpr int MAX_HOTKEYS = 64;

struct HotKey {
    bool in_use = false;
    uint16_t key_code = 0;
    Frame* frame = nullptr;  // nullptr: global
    Handler handler = nullptr;
    bool repeat = true;
};

struct HotKeyState {
    std::array<HotKey, MAX_HOTKEYS> keys{};
    // The key that ends the program at once from every loop of the kit.
    uint16_t exit_key = 0;
    char exit_text[80] = {};
    int exit_code = 0;
};
extern HotKeyState hotkey_state;
void hotkey_reset();

constexpr uint16_t key_code(uint8_t scan_code, uint8_t shift_bits = 0) {
    return static_cast<uint16_t>(shift_bits << 8 | scan_code);
}

bool hotkey_add_global(uint16_t code, Handler handler, bool repeat = true);
bool hotkey_add(Frame* w, uint16_t code, Handler handler, bool repeat = true);
void hotkey_remove(Frame* w, uint16_t code);  // w nullptr: the global key
void hotkey_remove_all(Frame* w);
// The exit key (Alt+X for the analyser): queues `exit_text` and ends the
// program with `code`, whatever loop of the kit is running.
void define_exit_key(uint16_t code, const char* exit_text, int exit_code);

// Does the stroke match the key code (scan code and the required shift bits)?
bool key_matches(uint16_t code, uint8_t scan_code, uint8_t shift_bits);
// Internal (kit): runs the first matching key of the frame (nullptr: global).
bool hotkey_dispatch(Frame* w, uint8_t scan_code, uint8_t shift_bits, bool is_repeat);
bool is_exit_key(uint8_t scan_code, uint8_t shift_bits);

}  // namespace kit
