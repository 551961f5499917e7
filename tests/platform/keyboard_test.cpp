// The BIOS keyboard: scan codes, shift bits, characters, the 15-key buffer and
// the typematic repeat of a held key.
#include "platform/keyboard.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// The keyboard state is global, so it is reset on both sides of a test; otherwise a key left held
// or queued would reach the next one.
class Keyboard : public ::testing::Test {
  protected:
    void SetUp() override { keyboard_reset(); }
    void TearDown() override { keyboard_reset(); }
    // An empty buffer fails the test but still yields a blank stroke, so the test goes on without
    // reading an empty optional.
    KeyStroke take() {
        std::optional<KeyStroke> k = key_take();
        EXPECT_TRUE(k.has_value());
        return k.value_or(KeyStroke{});
    }
};

TEST_F(Keyboard, ShiftBitsFollowTheHeldModifiers) {
    keyboard_hw_press(scan::RIGHT_SHIFT, 0);
    EXPECT_EQ(keyboard_shift_bits(), SHIFT_RIGHT);
    keyboard_hw_press(scan::LEFT_SHIFT, 0);
    keyboard_hw_press(scan::CTRL, 0);
    keyboard_hw_press(scan::ALT, 0);
    EXPECT_EQ(keyboard_shift_bits(), SHIFT_RIGHT | SHIFT_LEFT | SHIFT_CTRL | SHIFT_ALT);
    EXPECT_FALSE(key_waiting());  // modifiers alone queue nothing
    keyboard_hw_release(scan::RIGHT_SHIFT);
    keyboard_hw_release(scan::CTRL);
    EXPECT_EQ(keyboard_shift_bits(), SHIFT_LEFT | SHIFT_ALT);
}

TEST_F(Keyboard, KeysGiveTheirCharactersWithTheShiftState) {
    struct Case {
        uint8_t scan_code;
        uint8_t shift_bits;
        uint8_t ascii;
    };
    // Ctrl turns a letter into its place in the alphabet, so A gives 1. Alt combinations, function
    // keys and cursor keys have no character and give 0.
    const Case cases[] = {
        {scan::A, 0, 'a'},         {scan::A, SHIFT_LEFT, 'A'}, {scan::A, SHIFT_RIGHT, 'A'},
        {scan::A, SHIFT_CTRL, 1},  {scan::X, SHIFT_ALT, 0},    {scan::KEY_1, SHIFT_LEFT, '!'},
        {scan::ENTER, 0, 13},      {scan::ESC, 0, 27},         {scan::F1, 0, 0},
        {scan::GREY_PLUS, 0, '+'}, {scan::GREY_MINUS, 0, '-'}, {scan::HOME, 0, 0},
        {scan::SPACE, 0, ' '},     {scan::BACKSPACE, 0, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(key_character(c.scan_code, c.shift_bits), c.ascii)
            << int(c.scan_code) << " " << int(c.shift_bits);
    keyboard_hw_press(scan::LEFT_SHIFT, 0);
    keyboard_hw_press(scan::Q, 0);
    KeyStroke k = take();
    EXPECT_EQ(k.scan_code, scan::Q);
    EXPECT_EQ(k.ascii, 'Q');
    EXPECT_EQ(k.shift_bits, SHIFT_LEFT);
}

TEST_F(Keyboard, TheBufferHoldsFifteenKeysAndDropsTheRest) {
    // Twenty presses over ten neighbouring codes, each released so that the next round is a new
    // press and not a held key.
    for (int i = 0; i < 20; ++i) {
        keyboard_hw_press(static_cast<uint8_t>(scan::Q + (i % 10)), 0);
        keyboard_hw_release(static_cast<uint8_t>(scan::Q + (i % 10)));
    }
    EXPECT_EQ(keyboard_queue_count(), KEY_QUEUE_SIZE);
    // Had the late keys pushed out the oldest five, the first one here would be Q + 5.
    EXPECT_EQ(take().scan_code, scan::Q);  // oldest first
    EXPECT_EQ(keyboard_queue_count(), KEY_QUEUE_SIZE - 1);
}

TEST_F(Keyboard, AHeldKeyRepeatsAfterHalfASecondThenElevenTimesASecond) {
    keyboard_hw_press(scan::RIGHT, 1000);
    take();
    // One nanosecond short of the half second nothing is due; at the exact half second one repeat
    // is.
    EXPECT_EQ(keyboard_hw_typematic(1000 + 499999999), 0);
    EXPECT_EQ(keyboard_hw_typematic(1000 + 500000000), 1);
    // 10.9 per second: 10 more within the next 0.92 s, the eleventh after it.
    EXPECT_EQ(keyboard_hw_typematic(1000 + 500000000 + 917431192), 10);
    // Each call returns only the repeats that became due since the last one. An interval is 1 s /
    // 10.9, about 91.743 ms, so the eleventh ends near 1009.174 ms.
    EXPECT_EQ(keyboard_hw_typematic(1000 + 500000000 + 1009174311), 1);
    while (key_take()) {
    }
    // A shift key pressed while holding takes the repeat over, as on a PC.
    keyboard_hw_press(scan::LEFT_SHIFT, 2000000000);
    // Two seconds after the press is well past the first delay, yet a held modifier queues
    // nothing.
    EXPECT_EQ(keyboard_hw_typematic(4000000000), 0);
    keyboard_hw_release(scan::RIGHT);
    // Left Shift is still down here, so no repeat being due does not mean that no key is held.
    EXPECT_FALSE(keyboard_next_repeat_ns().has_value());
    EXPECT_TRUE(keyboard_any_held());
    keyboard_hw_release_all();
    EXPECT_FALSE(keyboard_any_held());
}

TEST_F(Keyboard, ABareCharacterIsQueuedAsItIs) {
    // A scan code of 0 marks a character that comes from no key; it goes in without a press.
    EXPECT_TRUE(keyboard_hw_push(KeyStroke{0, 0xA0, 0}));  // Cyrillic 'а'
    KeyStroke k = take();
    EXPECT_EQ(k.scan_code, 0);
    EXPECT_EQ(k.ascii, 0xA0);
}

}  // namespace
