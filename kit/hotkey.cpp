/*
 * Keeps global and per-window hot keys in one fixed table, where a null frame marks a global key.
 * hotkey_dispatch considers only entries whose frame equals the one passed in, so window keys and
 * global keys take separate calls. The exit key lives outside the table and is only stored and
 * compared here.
 */
#include "kit/hotkey.h"

#include <cstring>

#include "kit/frame.h"

namespace kit {

HotKeyState hotkey_state;

void hotkey_reset() {
    hotkey_state = HotKeyState{};
    // A window's keys go with it.
    frame_listen_gone(hotkey_remove_all);
}

namespace {

bool add(Frame* w, uint16_t code, Handler handler, bool repeat) {
    // A second definition of the same key replaces the first.
    hotkey_remove(w, code);
    for (HotKey& k : hotkey_state.keys) {
        if (k.in_use) continue;
        k = HotKey{true, code, w, handler, repeat};
        return true;
    }
    // Reached only when other keys fill the whole table; a redefinition finds the slot its old
    // entry just gave up.
    return false;
}

}  // namespace

bool hotkey_add_global(uint16_t code, Handler handler, bool repeat) {
    return add(nullptr, code, handler, repeat);
}

bool hotkey_add(Frame* w, uint16_t code, Handler handler, bool repeat) {
    // A null frame would make this a global key.
    if (w == nullptr) return false;
    return add(w, code, handler, repeat);
}

void hotkey_remove(Frame* w, uint16_t code) {
    for (HotKey& k : hotkey_state.keys) {
        if (k.in_use && k.frame == w && k.key_code == code) k = HotKey{};
    }
}

// Also called for a frame that goes away, so no entry keeps pointing at it.
void hotkey_remove_all(Frame* w) {
    for (HotKey& k : hotkey_state.keys) {
        if (k.in_use && k.frame == w) k = HotKey{};
    }
}

void define_exit_key(uint16_t code, const char* exit_text, int exit_code) {
    hotkey_state.exit_key = code;
    std::strncpy(hotkey_state.exit_text, exit_text ? exit_text : "",
                 sizeof hotkey_state.exit_text - 1);
    hotkey_state.exit_text[sizeof hotkey_state.exit_text - 1] = '\0';
    hotkey_state.exit_code = exit_code;
}

bool key_matches(uint16_t code, uint8_t scan_code, uint8_t shift_bits) {
    if ((code & 0xFF) != scan_code) return false;
    uint8_t required = static_cast<uint8_t>(code >> 8);
    // Extra shift bits do no harm: code 0x082D needs bit 0x08, so a state of 0x0A matches and 0x02
    // does not.
    return (shift_bits & required) == required;
}

bool is_exit_key(uint8_t scan_code, uint8_t shift_bits) {
    // An exit_key of 0 means none is defined; without this test it would match scan code 0.
    return hotkey_state.exit_key != 0 && key_matches(hotkey_state.exit_key, scan_code, shift_bits);
}

bool hotkey_dispatch(Frame* w, uint8_t scan_code, uint8_t shift_bits, bool is_repeat) {
    // The most specific definition wins: one that asks for shift bits before one
    // that accepts any shift state.
    HotKey* best = nullptr;
    for (HotKey& k : hotkey_state.keys) {
        if (!k.in_use || k.frame != w || !key_matches(k.key_code, scan_code, shift_bits)) continue;
        if (best == nullptr || (k.key_code >> 8) > (best->key_code >> 8)) best = &k;
    }
    if (best == nullptr) return false;
    // True although nothing runs, so the caller sees the held key as handled.
    if (is_repeat && !best->repeat) return true;  // held: fires once
    Handler h = best->handler;
    if (h != nullptr) h(w, nullptr);
    return true;
}

}  // namespace kit
