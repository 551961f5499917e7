/*
 * Serves keys from a small ring of kept ones before asking the platform's queue, so typing order
 * survives an Esc check that had to empty that queue.
 */
#include "ronsel/keys.h"

#include "platform/machine.h"

namespace ronsel {

KeysState keys;

namespace {

std::optional<platform::KeyStroke> take_kept() {
    if (keys.count == 0) return std::nullopt;
    platform::KeyStroke key = keys.kept[static_cast<size_t>(keys.first)];
    keys.first = (keys.first + 1) % KEPT_KEYS_MAX;
    --keys.count;
    return key;
}

}  // namespace

void keys_reset() {
    // This also clears wait_for_key, so a replacement wait function must be set after the reset.
    keys = KeysState{};
}

bool is_escape(const platform::KeyStroke& key) {
    return key.scan_code == platform::scan::ESC || key.ascii == 0x1B;
}

bool keys_keep(platform::KeyStroke key) {
    if (keys.count == KEPT_KEYS_MAX) return false;
    // The free slot wraps round: first 13 with count 4 gives 17 % 15, slot 2.
    keys.kept[static_cast<size_t>((keys.first + keys.count) % KEPT_KEYS_MAX)] = key;
    ++keys.count;
    return true;
}

std::optional<platform::KeyStroke> keys_take() {
    if (auto kept = take_kept()) return kept;
    return platform::key_take();
}

platform::KeyStroke keys_wait() {
    if (auto kept = take_kept()) return *kept;
    return keys.wait_for_key ? keys.wait_for_key() : platform::key_wait();
}

bool keys_escape_typed() {
    bool escape = false;
    while (platform::key_waiting()) {
        std::optional<platform::KeyStroke> key = platform::key_take();
        if (!key) break;
        if (is_escape(*key)) {
            escape = true;
        } else {
            // When the ring is full the key is lost, but the loop goes on, so a later Esc is still
            // found.
            keys_keep(*key);
        }
    }
    return escape;
}

}  // namespace ronsel
