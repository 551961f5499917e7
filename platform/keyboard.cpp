/*
 * Keeps the keys held down, the queue of strokes and the typematic of the last key pressed in one
 * shared state. The hardware side's presses, releases and due repeats change it; strokes get their
 * character and shift bits when queued, so the program later takes them out ready translated.
 * Changes that can end a wait are followed by machine_input_changed, which wakes the threads
 * blocked in machine.cpp to look again.
 */
#include "platform/keyboard.h"

#include <mutex>

#include "platform/clock.h"
#include "platform/machine.h"

namespace platform {

KeyboardState keyboard_state;

namespace {

// Lock order: input_wait and key_wait call keyboard_queue_count with the machine's mutex held, so
// this one is always taken second. machine_input_changed locks the machine's mutex and must
// therefore be called only after this one is released, or two threads could deadlock.
std::mutex keyboard_mutex;

// Characters of the keys of a US PC keyboard by scan code, without and with
// shift. 0 = the key gives no character.
constexpr uint8_t PLAIN_CHARS[0x3A] = {
    0,   27,  '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '-', '=', 8,   9,
    'q', 'w', 'e', 'r', 't', 'y', 'u', 'i', 'o', 'p', '[', ']', 13,  0,   'a', 's',
    'd', 'f', 'g', 'h', 'j', 'k', 'l', ';', '\'', '`', 0,   '\\', 'z', 'x', 'c', 'v',
    'b', 'n', 'm', ',', '.', '/', 0,   '*', 0,   ' ',
};
// Must stay as long as PLAIN_CHARS: key_character checks its index against that table alone.
constexpr uint8_t SHIFTED_CHARS[0x3A] = {
    0,   27,  '!', '@', '#', '$', '%', '^', '&', '*', '(', ')', '_', '+', 8,   0,
    'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', '{', '}', 13,  0,   'A', 'S',
    'D', 'F', 'G', 'H', 'J', 'K', 'L', ':', '"', '~', 0,   '|', 'Z', 'X', 'C', 'V',
    'B', 'N', 'M', '<', '>', '?', 0,   '*', 0,   ' ',
};

bool is_modifier(uint8_t scan_code) {
    return scan_code == scan::LEFT_SHIFT || scan_code == scan::RIGHT_SHIFT ||
           scan_code == scan::CTRL || scan_code == scan::ALT;
}

// Worked out from the held table each time, so letting go of one shift key leaves the other's bit
// set. Left shift with Ctrl gives 0x02 | 0x04 = 0x06.
uint8_t held_shift_bits(const KeyboardState& k) {
    uint8_t bits = 0;
    if (k.held[scan::RIGHT_SHIFT]) bits |= SHIFT_RIGHT;
    if (k.held[scan::LEFT_SHIFT]) bits |= SHIFT_LEFT;
    if (k.held[scan::CTRL]) bits |= SHIFT_CTRL;
    if (k.held[scan::ALT]) bits |= SHIFT_ALT;
    return bits;
}

// The BIOS keeps 15 keys; a full buffer drops the new one (the PC beeps).
bool push_locked(KeyboardState& k, KeyStroke stroke) {
    if (k.count == KEY_QUEUE_SIZE) {
        ++k.dropped;
        return false;
    }
    // The ring wraps: with head 13 and count 4 the stroke goes to slot 17 % 15 = 2.
    k.queue[(k.head + k.count) % KEY_QUEUE_SIZE] = stroke;
    ++k.count;
    return true;
}

KeyStroke stroke_for(const KeyboardState& k, uint8_t scan_code) {
    uint8_t bits = held_shift_bits(k);
    return KeyStroke{scan_code, key_character(scan_code, bits), bits};
}

}  // namespace

// Counted from the press, not from the last repeat, so rounding never adds up: repeat 1 is due
// after 500000000 ns, repeat 2 after 591743119 ns. n must be at least 1, since n - 1 is unsigned.
machine_ns_t typematic_repeat_time_ns(machine_ns_t pressed_ns, uint64_t n) {
    // Repeat n (1-based): the delay, then n-1 periods of 1/10.9 s.
    return pressed_ns + TYPEMATIC_DELAY_NS +
           static_cast<machine_ns_t>((n - 1) * TYPEMATIC_PERIOD_TENTHS_NS / TYPEMATIC_RATE_TENTHS_HZ);
}

uint8_t key_character(uint8_t scan_code, uint8_t shift_bits) {
    if (shift_bits & SHIFT_ALT) return 0;  // Alt+key: only the scan code
    // The grey keys lie beyond the table, so they are handled before its bound check; Ctrl and
    // shift don't alter them.
    if (scan_code == scan::GREY_MINUS) return '-';
    if (scan_code == scan::GREY_PLUS) return '+';
    if (scan_code >= sizeof(PLAIN_CHARS)) return 0;
    bool shifted = (shift_bits & (SHIFT_LEFT | SHIFT_RIGHT)) != 0;
    uint8_t plain = PLAIN_CHARS[scan_code];
    if (shift_bits & SHIFT_CTRL) {
        // Ctrl+C gives 'c' - 'a' + 1 = 3, with or without shift, because the plain table is used.
        if (plain >= 'a' && plain <= 'z') return static_cast<uint8_t>(plain - 'a' + 1);
        if (scan_code == scan::ENTER) return 10;
        if (scan_code == scan::BACKSPACE) return 127;
        if (scan_code == scan::ESC) return 27;
        return 0;
    }
    return shifted ? SHIFTED_CHARS[scan_code] : plain;
}

std::optional<KeyStroke> key_take() {
    clock_charge(BIOS_CALL_COST_NS);
    std::optional<KeyStroke> result;
    {
        std::lock_guard lock(keyboard_mutex);
        KeyboardState& k = keyboard_state;
        if (k.count == 0) return std::nullopt;
        result = k.queue[k.head];
        k.head = (k.head + 1) % KEY_QUEUE_SIZE;
        --k.count;
    }
    machine_input_changed();
    return result;
}

bool key_waiting() {
    clock_charge(BIOS_CALL_COST_NS);
    return keyboard_queue_count() > 0;
}

int keyboard_queue_count() {
    std::lock_guard lock(keyboard_mutex);
    return keyboard_state.count;
}

uint8_t keyboard_shift_bits() {
    std::lock_guard lock(keyboard_mutex);
    return held_shift_bits(keyboard_state);
}

void keyboard_reset() {
    {
        std::lock_guard lock(keyboard_mutex);
        keyboard_state = KeyboardState{};
    }
    machine_input_changed();
}

void keyboard_hw_press(uint8_t scan_code, machine_ns_t now_ns) {
    if (scan_code >= KEY_SCAN_LIMIT) return;
    {
        std::lock_guard lock(keyboard_mutex);
        KeyboardState& k = keyboard_state;
        k.held[scan_code] = true;
        if (is_modifier(scan_code)) {
            // The typematic repeats the last key pressed: a shift key now.
            k.repeat_scan = 0;
        } else {
            // A full queue loses this stroke, but the typematic still starts.
            push_locked(k, stroke_for(k, scan_code));
            k.repeat_scan = scan_code;
            k.repeats_muted = false;
            k.repeat_pressed_ns = now_ns;
            k.repeat_n = 1;
        }
    }
    machine_input_changed();
}

void keyboard_hw_release(uint8_t scan_code) {
    if (scan_code >= KEY_SCAN_LIMIT) return;
    {
        std::lock_guard lock(keyboard_mutex);
        KeyboardState& k = keyboard_state;
        k.held[scan_code] = false;
        // Releasing another key leaves the repeat running; strokes already queued stay.
        if (k.repeat_scan == scan_code) k.repeat_scan = 0;
    }
    machine_input_changed();
}

void keyboard_hw_release_all() {
    {
        std::lock_guard lock(keyboard_mutex);
        KeyboardState& k = keyboard_state;
        for (bool& h : k.held) h = false;
        k.repeat_scan = 0;
    }
    machine_input_changed();
}

bool keyboard_hw_push(KeyStroke stroke) {
    bool queued;
    {
        std::lock_guard lock(keyboard_mutex);
        queued = push_locked(keyboard_state, stroke);
    }
    machine_input_changed();
    return queued;
}

// A muted key still reports its due times.
std::optional<machine_ns_t> keyboard_next_repeat_ns() {
    std::lock_guard lock(keyboard_mutex);
    const KeyboardState& k = keyboard_state;
    if (k.repeat_scan == 0) return std::nullopt;
    return typematic_repeat_time_ns(k.repeat_pressed_ns, k.repeat_n);
}

int keyboard_hw_typematic(machine_ns_t now_ns) {
    int delivered = 0;
    {
        std::lock_guard lock(keyboard_mutex);
        KeyboardState& k = keyboard_state;
        // Catches up after a late call: for a press at 0 and now at 700 ms, repeats 1 to 3 (500,
        // 591.7 and 683.5 ms) are handled and repeat_n ends at 4.
        while (k.repeat_scan != 0 && typematic_repeat_time_ns(k.repeat_pressed_ns, k.repeat_n) <= now_ns) {
            if (!k.repeats_muted) {
                // Translated with the shift keys held now, so a repeat can differ from the press.
                push_locked(k, stroke_for(k, k.repeat_scan));
                ++delivered;
            }
            // Advances for muted repeats too, otherwise the loop would never end.
            ++k.repeat_n;
        }
    }
    if (delivered) machine_input_changed();
    return delivered;
}

void keyboard_drop_repeats_of_held_key() {
    std::lock_guard lock(keyboard_mutex);
    KeyboardState& k = keyboard_state;
    if (k.repeat_scan == 0) return;
    k.repeats_muted = true;
    // What is already queued of that key is its repeats: the press itself
    // was taken (it is what raised the box).
    KeyStroke kept[KEY_QUEUE_SIZE];
    int n = 0;
    for (int i = 0; i < k.count; ++i) {
        const KeyStroke& s = k.queue[(k.head + i) % KEY_QUEUE_SIZE];
        if (s.scan_code != k.repeat_scan) kept[n++] = s;
    }
    // Copied through kept because the ring may wrap: with head 13 and count 3, writing slot 0
    // first would overwrite the third stroke before it was read.
    for (int i = 0; i < n; ++i) k.queue[i] = kept[i];
    k.head = 0;
    k.count = n;
}

// Shift, Ctrl and Alt count as well, so wait_input_released also waits for them.
bool keyboard_any_held() {
    std::lock_guard lock(keyboard_mutex);
    for (bool h : keyboard_state.held)
        if (h) return true;
    return false;
}

bool keyboard_key_held(uint8_t scan_code) {
    if (scan_code >= KEY_SCAN_LIMIT) return false;
    std::lock_guard lock(keyboard_mutex);
    return keyboard_state.held[scan_code];
}

}  // namespace platform
