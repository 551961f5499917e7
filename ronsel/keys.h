#pragma once
// Ronsel's view of the keyboard: the BIOS key queue, plus the keys Ronsel
// had to take out of it while it watched for Esc during a start-condition
// wait. Those are kept, in order, and come back first, so for the rest of
// the program they were never taken.
#include <array>
#include <optional>

#include "platform/keyboard.h"

namespace ronsel {

constexpr int KEPT_KEYS_MAX = 15;  // as many as the BIOS queue holds

using KeyWaitFunction = platform::KeyStroke (*)();

struct KeysState {
    std::array<platform::KeyStroke, KEPT_KEYS_MAX> kept{};
    int first = 0;
    int count = 0;
    // How a key is waited for when none is kept; tests put their own here.
    KeyWaitFunction wait_for_key = nullptr;  // nullptr = the machine's key_wait
};
extern KeysState keys;

void keys_reset();

// Keeps a key for later; a key beyond KEPT_KEYS_MAX is dropped, as a full
// BIOS queue drops it. Returns whether it was kept.
bool keys_keep(platform::KeyStroke key);

// A waiting key, without waiting; nothing when none is waiting.
std::optional<platform::KeyStroke> keys_take();
// Waits for a key and takes it.
platform::KeyStroke keys_wait();

// While Ronsel watches a line: takes what the user typed meanwhile, keeps
// every key except Esc, and tells whether Esc was among them.
bool keys_escape_typed();

bool is_escape(const platform::KeyStroke& key);

}  // namespace ronsel
