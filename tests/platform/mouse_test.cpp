// The mouse driver as a DOS program sees it.
#include "platform/mouse.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/machine.h"

using namespace platform;

namespace {

// The driver's state lives behind free functions and outlasts a test, so it is reset on both
// sides. Some tests end with a button still down, which would otherwise reach the next one.
class Mouse : public ::testing::Test {
  protected:
    void SetUp() override { mouse_hw_reset(); }
    void TearDown() override { mouse_hw_reset(); }
};

// Two up-to-down changes happen here, at (10,20) and (30,40), so three down reports count as two
// presses. The left button is down again at the end, hence its bit in the status.
TEST_F(Mouse, PressesCountOnlyFromUpAndReadingClearsThem) {
    mouse_hw_move(10, 20);
    mouse_hw_button(MouseButton::left, true);
    mouse_hw_button(MouseButton::left, true);  // still down: no second press
    mouse_hw_move(30, 40);
    mouse_hw_button(MouseButton::left, false);
    mouse_hw_button(MouseButton::left, true);
    ButtonCount p = mouse_take_presses(MouseButton::left);
    EXPECT_EQ(p.count, 2);
    EXPECT_EQ(p.x, 30);  // where the last press happened
    EXPECT_EQ(p.y, 40);
    EXPECT_EQ(mouse_take_presses(MouseButton::left).count, 0);
    // Releases have a counter of their own, which reading the presses leaves alone.
    ButtonCount r = mouse_take_releases(MouseButton::left);
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(mouse_take_presses(MouseButton::right).count, 0);
    EXPECT_EQ(mouse_status().buttons, MOUSE_LEFT_BIT);
}

TEST_F(Mouse, ConfinementClampsThePointerAndItsMoves) {
    mouse_hw_move(600, 400);
    // The limits are inclusive and apply at once, without waiting for a move: x runs 50 to 100 and
    // y 60 to 120, so (600,400) becomes (100,120).
    mouse_confine(ScreenRect{100, 120, 50, 60});  // corners in any order
    MouseStatus s = mouse_status();
    EXPECT_EQ(s.x, 100);
    EXPECT_EQ(s.y, 120);
    mouse_hw_move(0, 0);
    s = mouse_status();
    EXPECT_EQ(s.x, 50);
    EXPECT_EQ(s.y, 60);
    // Setting the position obeys the same limits: 1000 is cut to 120.
    mouse_set_position(75, 1000);
    EXPECT_EQ(mouse_status().y, 120);
    mouse_confine(ScreenRect{-50, -50, 5000, 5000});  // no further than the screen
    mouse_hw_move(2000, 2000);
    EXPECT_EQ(mouse_status().x, 639);
    EXPECT_EQ(mouse_status().y, 479);
}

// The level goes -1, 0, 0, -1, 0 through the show and hide calls. If the second show were banked,
// the hide after it would leave the pointer visible.
TEST_F(Mouse, HideShowNestAndTheExclusionAreaHidesThePointer) {
    EXPECT_EQ(mouse_level(), -1);  // hidden after a reset
    EXPECT_FALSE(mouse_pointer_visible());
    mouse_show();
    EXPECT_TRUE(mouse_pointer_visible());
    mouse_show();  // not banked above 0
    mouse_hide();
    EXPECT_FALSE(mouse_pointer_visible());
    mouse_show();
    mouse_hw_move(50, 50);
    mouse_set_exclusion(ScreenRect{40, 40, 60, 60});
    EXPECT_FALSE(mouse_pointer_visible());
    mouse_hw_move(70, 50);
    EXPECT_TRUE(mouse_pointer_visible());
    mouse_hw_move(50, 50);
    // The pointer is still at (50,50), inside the old area, so only the lifted exclusion can make
    // it visible.
    mouse_show();  // showing again lifts the exclusion, as the driver's show does
    EXPECT_TRUE(mouse_pointer_visible());
}

// The callback takes no context argument, so its results reach the test through globals. Events
// are ORed together, so a single event outside the mask spoils the final comparison.
std::atomic<int> callback_events{0};
std::atomic<int> callback_calls{0};
void count_callback(uint16_t events, MouseStatus) {
    callback_events |= events;
    ++callback_calls;
}

TEST_F(Mouse, CallbackSeesOnlyTheEventsOfItsMask) {
    callback_events = 0;
    callback_calls = 0;
    mouse_set_callback(MOUSE_EVENT_RIGHT_DOWN, count_callback);
    mouse_hw_move(5, 5);
    mouse_hw_button(MouseButton::left, true);
    mouse_hw_button(MouseButton::right, true);
    // A repeated down report is not a new press, so the call count stays 1.
    mouse_hw_button(MouseButton::right, true);
    mouse_hw_button(MouseButton::right, false);
    EXPECT_EQ(callback_calls, 1);
    EXPECT_EQ(callback_events, MOUSE_EVENT_RIGHT_DOWN);
}

// Five inputs give four events. Moves merge into the latest position, but not across a click, so
// the order of moving and clicking survives.
TEST_F(Mouse, OrderedEventsMergeMovesButKeepEveryClick) {
    mouse_hw_move(1, 1);
    mouse_hw_move(2, 2);
    mouse_hw_button(MouseButton::left, true);
    mouse_hw_move(3, 3);
    mouse_hw_button(MouseButton::left, false);
    MouseEvent e;
    ASSERT_TRUE(mouse_take_event(e));
    EXPECT_EQ(e.kind, MouseEventKind::move);
    EXPECT_EQ(e.x, 2);
    ASSERT_TRUE(mouse_take_event(e));
    EXPECT_EQ(e.kind, MouseEventKind::press);
    EXPECT_EQ(e.buttons, MOUSE_LEFT_BIT);
    ASSERT_TRUE(mouse_take_event(e));
    EXPECT_EQ(e.kind, MouseEventKind::move);
    ASSERT_TRUE(mouse_take_event(e));
    EXPECT_EQ(e.kind, MouseEventKind::release);
    EXPECT_EQ(e.x, 3);
    EXPECT_FALSE(mouse_take_event(e));
}

TEST_F(Mouse, ShapeAndProgramResetKeepAHeldButton) {
    mouse_set_shape(PointerShape::hourglass);
    EXPECT_EQ(mouse_shape(), PointerShape::hourglass);
    mouse_hw_button(MouseButton::right, true);
    // The program's reset, unlike the hardware one, restores the arrow and drops counted presses
    // but leaves the button held, since the finger is still on it.
    mouse_reset();
    EXPECT_EQ(mouse_shape(), PointerShape::arrow);
    EXPECT_EQ(mouse_status().buttons, MOUSE_RIGHT_BIT);
    EXPECT_EQ(mouse_take_presses(MouseButton::right).count, 0);
    EXPECT_TRUE(input_any_held());
}

}  // namespace
