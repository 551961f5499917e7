#pragma once
// The keyboard as the BIOS gives it: PC scan codes (set 1), the shift bits of
// the BIOS data area, a key queue with typematic repeat of held keys.
#include <cstdint>
#include <optional>

namespace platform {

// BIOS shift-state bits (0040:0017).
constexpr uint8_t SHIFT_RIGHT = 0x01;
constexpr uint8_t SHIFT_LEFT = 0x02;
constexpr uint8_t SHIFT_CTRL = 0x04;
constexpr uint8_t SHIFT_ALT = 0x08;

// Scan codes (set 1) the programs name.
namespace scan {
constexpr uint8_t ESC = 0x01, KEY_1 = 0x02, KEY_0 = 0x0B, BACKSPACE = 0x0E, TAB = 0x0F;
constexpr uint8_t Q = 0x10, ENTER = 0x1C, A = 0x1E, X = 0x2D, SPACE = 0x39;
constexpr uint8_t F1 = 0x3B, F10 = 0x44, F11 = 0x57, F12 = 0x58;
constexpr uint8_t HOME = 0x47, UP = 0x48, PGUP = 0x49, GREY_MINUS = 0x4A, LEFT = 0x4B;
constexpr uint8_t RIGHT = 0x4D, GREY_PLUS = 0x4E, END = 0x4F, DOWN = 0x50, PGDN = 0x51;
constexpr uint8_t INS = 0x52, DEL = 0x53;
}  // namespace scan

// One entry of the key queue: the scan code, the character in code page 866
// (0 for keys without one), and the shift bits at the moment of the stroke.
struct KeyStroke {
    uint8_t scan_code = 0;
    uint8_t ascii = 0;
    uint8_t shift_bits = 0;
};

std::optional<KeyStroke> key_take();  // the next waiting key, or nothing (does not wait)
bool key_waiting();
uint8_t keyboard_shift_bits();
void keyboard_reset();  // clears the queue and the held keys

}  // namespace platform
