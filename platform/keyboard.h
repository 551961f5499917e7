#pragma once
// The keyboard as the BIOS gives it: PC scan codes (set 1), the shift bits of
// the BIOS data area, a key queue with typematic repeat of held keys.
#include <cstdint>
#include <optional>

#include "platform/clock.h"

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
constexpr uint8_t CTRL = 0x1D, LEFT_SHIFT = 0x2A, RIGHT_SHIFT = 0x36, ALT = 0x38;
constexpr uint8_t KEYPAD_STAR = 0x37;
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

// The BIOS buffer has 16 slots and keeps one free: 15 keys.
constexpr int KEY_QUEUE_SIZE = 15;
constexpr int KEY_SCAN_LIMIT = 128;
// Typematic defaults of the PC keyboard: 500 ms before the first repeat, then
// 10.9 repeats per second (kept as tenths to stay exact in integers).
constexpr machine_ns_t TYPEMATIC_DELAY_NS = 500000000;
constexpr uint64_t TYPEMATIC_RATE_TENTHS_HZ = 109;
constexpr uint64_t TYPEMATIC_PERIOD_TENTHS_NS = 10000000000;
// Machine time one BIOS keyboard call costs the program in virtual mode, so a
// loop that polls for a key lets time go on.
constexpr machine_ns_t BIOS_CALL_COST_NS = 1000;

// The keyboard's state, guarded by a mutex in keyboard.cpp: the hardware
// thread writes it, the program thread reads it through the functions here.
struct KeyboardState {
    KeyStroke queue[KEY_QUEUE_SIZE] = {};
    int head = 0;
    int count = 0;
    uint32_t dropped = 0;
    bool held[KEY_SCAN_LIMIT] = {};
    uint8_t repeat_scan = 0;  // the key the typematic repeats, 0 = none
    machine_ns_t repeat_pressed_ns = 0;
    uint64_t repeat_n = 1;  // the next repeat to deliver (1-based)
    bool repeats_muted = false;  // the repeat_scan's repeats are dropped until its release
};
extern KeyboardState keyboard_state;

// The character (code page 866) a key gives with these shift bits, as the
// BIOS translates it on a US layout: 0 for function and cursor keys and for
// every Alt combination; Ctrl+letter gives the control code.
uint8_t key_character(uint8_t scan_code, uint8_t shift_bits);
// When repeat n (1-based) of a key pressed at pressed_ns is due.
machine_ns_t typematic_repeat_time_ns(machine_ns_t pressed_ns, uint64_t n);
int keyboard_queue_count();  // without charging machine time
bool keyboard_any_held();
bool keyboard_key_held(uint8_t scan_code);

// The hardware side: the machine's input thread reports key strokes.
// A press queues the key (shift keys only change the shift bits) and starts
// its typematic; keyboard_hw_typematic queues the repeats due by now_ns.
void keyboard_hw_press(uint8_t scan_code, machine_ns_t now_ns);
void keyboard_hw_release(uint8_t scan_code);
void keyboard_hw_release_all();
// A character without a key of its own (typed Cyrillic): queued as is.
bool keyboard_hw_push(KeyStroke stroke);
int keyboard_hw_typematic(machine_ns_t now_ns);
std::optional<machine_ns_t> keyboard_next_repeat_ns();
// The program's side: the repeats of the key held now, already queued or
// still to come, are dropped until that key is released (a box raised by a
// held key is not answered by its repeats). Keys pressed afresh count again.
void keyboard_drop_repeats_of_held_key();

}  // namespace platform
