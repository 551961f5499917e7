#pragma once
// Keys for Ronsel's in-process tests: a list of strokes handed out by
// keys.wait_for_key, so that questions and key waits run without a machine.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "platform/keyboard.h"
#include "platform/text.h"
#include "ronsel/keys.h"

namespace ronsel_test {

struct KeyFeed {
    std::vector<platform::KeyStroke> strokes;
    size_t next = 0;
    bool ran_out = false;
    bool six_next = false;
};
inline KeyFeed key_feed;

inline platform::KeyStroke fed_key() {
    if (key_feed.next < key_feed.strokes.size()) return key_feed.strokes[key_feed.next++];
    // A test that runs out of keys is broken. From then on "6", Enter, "6",
    // ... answers every question so that the program reaches its end (the
    // menu's exit) instead of hanging.
    if (!key_feed.ran_out) ADD_FAILURE() << "the program waited for more keys than the test gave";
    key_feed.ran_out = true;
    key_feed.six_next = !key_feed.six_next;
    if (key_feed.six_next) return {0, '6', 0};
    return {platform::scan::ENTER, 0x0D, 0};
}

inline void start_key_feed() {
    key_feed = KeyFeed{};
    ronsel::keys_reset();
    ronsel::keys.wait_for_key = fed_key;
}

inline void feed_stroke(uint8_t scan_code, uint8_t ascii) {
    key_feed.strokes.push_back({scan_code, ascii, 0});
}
// Each character of `utf8` as a typed key (the scan code does not matter to Ronsel).
inline void feed_text(std::string_view utf8) {
    for (char c : platform::utf8_to_cp866(utf8)) feed_stroke(0x00, static_cast<uint8_t>(c));
}
inline void feed_enter() {
    feed_stroke(platform::scan::ENTER, 0x0D);
}
inline void feed_backspace() {
    feed_stroke(platform::scan::BACKSPACE, 0x08);
}
inline void feed_escape() {
    feed_stroke(platform::scan::ESC, 0x1B);
}
inline void feed_line(std::string_view utf8) {
    feed_text(utf8);
    feed_enter();
}

}  // namespace ronsel_test
