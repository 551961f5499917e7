/*
 * Drives the kit's event loop with scripted input and checks which handlers ran and in what order.
 * A test sets up windows and hot keys, queues keys, mouse actions and probes, and then lets
 * run_queue, exec or next_event consume the queue; nothing is delivered while the script is being
 * written. The key handlers log numbers in the shared vector ran, so one comparison covers both
 * the choice and the order of handlers. The exit key leaves the loops as a ProgramEnded exception,
 * which run_until_end turns into a number. The last tests feed the platform layer directly and
 * check how pointer protections nest.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kit_fixture.h"

namespace kit_test {
namespace {

// Handlers receive just a window and a control, so they log here at file level. SetUp empties it,
// which keeps one test's entries out of the next.
std::vector<int> ran;
uint16_t key_a(kit::Frame*, kit::Control*) {
    // The comma operator lets a single return statement append to the log and still yield 0 as the
    // handler's result.
    return ran.push_back(1), 0;
}
uint16_t key_b(kit::Frame*, kit::Control*) {
    return ran.push_back(2), 0;
}
uint16_t key_c(kit::Frame*, kit::Control*) {
    return ran.push_back(3), 0;
}

class KitEvent : public KitTest {
  protected:
    void SetUp() override {
        KitTest::SetUp();
        ran.clear();
        // Defined for each test with exit code 0, so run_until_end can tell a proper exit (0) from
        // a queue that simply ran dry (-1).
        kit::define_exit_key(kit::key_code(platform::scan::X, platform::SHIFT_ALT), "Exit", 0);
    }
    // Runs the queue and reports how the program ended, -1 if it did not.
    int run_until_end() {
        try {
            // An exit unwinds out of this call as an exception, so whatever is queued behind the
            // exit key stays in the queue and can be counted afterwards.
            run_queue();
        } catch (const ProgramEnded& e) {
            return e.code;
        }
        return -1;
    }
};

// The six keys give 1, 1, 2, nothing, nothing, 3. RIGHT alone and with left Shift reach key_a,
// RIGHT with Ctrl reaches key_b, and F1 reaches key_c just when the left Shift is among the bits
// held.
TEST_F(KitEvent, HotKeysMatchScanCodeAndRequiredShiftBits) {
    kit::hotkey_add_global(kit::key_code(platform::scan::RIGHT), key_a);
    kit::hotkey_add_global(kit::key_code(platform::scan::RIGHT, platform::SHIFT_CTRL), key_b);
    kit::hotkey_add_global(kit::key_code(platform::scan::F1, platform::SHIFT_LEFT), key_c);
    key(platform::scan::RIGHT);
    key(platform::scan::RIGHT, platform::SHIFT_LEFT);  // high byte 0: any shift state
    key(platform::scan::RIGHT, platform::SHIFT_CTRL);  // the one that asks for Ctrl wins
    key(platform::scan::F1);                           // needs the left shift
    key(platform::scan::F1, platform::SHIFT_RIGHT);
    // The extra Ctrl does no harm: required bits have to be present, but the state need not equal
    // them exactly.
    key(platform::scan::F1, platform::SHIFT_LEFT | platform::SHIFT_CTRL);
    run_queue();
    EXPECT_EQ(ran, (std::vector<int>{1, 1, 2, 3}));
}

// The last argument of hotkey_add_global says whether auto-repeat fires the key again, and the
// last argument of key() marks a stroke as a repeat. One press and two repeats therefore log 1
// three times for GREY_PLUS, but 2 once for HOME.
TEST_F(KitEvent, RepeatOffFiresOncePerHold) {
    kit::hotkey_add_global(kit::key_code(platform::scan::GREY_PLUS), key_a, true);
    kit::hotkey_add_global(kit::key_code(platform::scan::HOME), key_b, false);
    key(platform::scan::GREY_PLUS);
    key(platform::scan::GREY_PLUS, 0, true);
    key(platform::scan::GREY_PLUS, 0, true);
    key(platform::scan::HOME);
    key(platform::scan::HOME, 0, true);
    key(platform::scan::HOME, 0, true);
    run_queue();
    EXPECT_EQ(ran, (std::vector<int>{1, 1, 1, 2}));
}

// HOME is bound at three levels and registered from the global one upwards, so the win of the top
// window cannot come from being registered first. END is unknown to the top window and falls
// through to the lower one; PGDN falls through both to the global key.
TEST_F(KitEvent, WindowKeysBeforeLowerWindowsBeforeGlobalKeys) {
    kit::Frame* low = kit::window_create(0, 22, 100, 320);
    kit::window_show(low);
    kit::Frame* top = kit::window_create(0, 322, 389, 478);
    kit::window_show(top);
    kit::hotkey_add_global(kit::key_code(platform::scan::HOME), key_c);
    kit::hotkey_add(low, kit::key_code(platform::scan::HOME), key_b);
    kit::hotkey_add(top, kit::key_code(platform::scan::HOME), key_a);
    kit::hotkey_add(low, kit::key_code(platform::scan::END), key_b);
    kit::hotkey_add_global(kit::key_code(platform::scan::PGDN), key_c);
    key(platform::scan::HOME);
    key(platform::scan::END);
    key(platform::scan::PGDN);
    run_queue();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    // Keys leave with their window.
    kit::window_close(top);
    ran.clear();
    // With the top window gone, the same key now reaches the lower window's binding, which still
    // comes before the global one.
    key(platform::scan::HOME);
    run_queue();
    EXPECT_EQ(ran, std::vector<int>{2});
}

// END and PGDN each have a handler, but below the modal window, so they are dropped rather than
// passed down. Only the window's own ESC is logged.
TEST_F(KitEvent, ModalWindowStopsGlobalAndLowerKeys) {
    kit::Frame* low = kit::window_create(0, 22, 100, 320);
    kit::window_show(low);
    kit::hotkey_add(low, kit::key_code(platform::scan::END), key_b);
    kit::hotkey_add_global(kit::key_code(platform::scan::PGDN), key_c);
    kit::Frame* info = kit::window_create(180, 100, 460, 260);
    kit::window_set_modal(info, true);
    kit::window_show(info);
    kit::hotkey_add(info, kit::key_code(platform::scan::ESC), key_a);
    key(platform::scan::END);
    key(platform::scan::PGDN);
    key(platform::scan::ESC);
    run_queue();
    EXPECT_EQ(ran, std::vector<int>{1});
}

// X without Alt lacks the required bit and passes by. Alt+X ends the loop with code 0 and leaves
// its text in exit_state, while F1 stays behind as the one remaining queue item.
TEST_F(KitEvent, ExitKeyEndsTheMainLoopWithItsText) {
    key(platform::scan::X);  // without Alt: just a key
    key(platform::scan::X, platform::SHIFT_ALT);
    key(platform::scan::F1);
    EXPECT_EQ(run_until_end(), 0);
    EXPECT_EQ(kit::exit_state.queued, 1);
    EXPECT_STREQ(kit::exit_state.texts[0], "Exit");
    EXPECT_EQ(queue().size(), 1u);  // nothing after it was taken
    EXPECT_EQ(platform::video_mode(), platform::VideoMode::text);
}

// Every loop of the kit that reads input honours the exit key.
struct ExitCase {
    // Goes into SCOPED_TRACE, so a failed expectation names the loop it came from.
    const char* where;
    // A plain function pointer takes only lambdas without captures, so anything a setup needs
    // after it returns has to be static.
    void (*setup)();
};

// Runs a second loop inside a handler. Nothing in this box calls done, so in the exit test its
// loop is left by the exit key's exception passing through exec.
uint16_t open_nested(kit::Frame*, kit::Control*) {
    kit::Frame* box = kit::window_create(155, 150, 485, 255);
    kit::window_set_modal(box, true);
    kit::window_show(box);
    kit::exec(box);
    return 0;
}

// Each setup queues input that leads into one particular loop and places the exit key where that
// loop is the one reading. Key handlers are attached where a wrongly completed action would show
// up in ran.
const ExitCase EXIT_CASES[] = {
    {"nested exec loop",
     [] {
         kit::hotkey_add_global(kit::key_code(platform::scan::F1), open_nested);
         key(platform::scan::F1);
         key(platform::scan::X, platform::SHIFT_ALT);
     }},
    {"held push button",
     [] {
         kit::Frame* w = kit::window_create(0, 322, 389, 478);
         kit::add_button(w, 17, 15, "Осциллограф"_cp866, key_a);
         kit::window_show(w);
         press(30, 345);
         key(platform::scan::X, platform::SHIFT_ALT);
         // Queued behind the exit key, so the button is still held when the key arrives. Had the
         // release been read first, key_a could have run.
         release(30, 345);
     }},
    {"open pull-down",
     [] {
         kit::Menu* m = kit::menu_create();
         kit::menu_add_entry(m, "Новый"_cp866, key_a);
         kit::menu_bar_open(0, 0, 639, 18, kit::FontId::f9x16, 24);
         kit::menu_bar_add(" Файл "_cp866, m);
         // The point lies on the bar, which spans y 0 to 18, and opens the menu. No entry is
         // picked before the exit key comes.
         click(40, 8);
         key(platform::scan::X, platform::SHIFT_ALT);
     }},
    {"slider drag",
     [] {
         // The slider is given the address of v and is used after this lambda has returned, so an
         // ordinary local would leave it with a dangling pointer.
         static uint16_t v = 0;
         kit::Frame* w = kit::window_create(0, 322, 389, 478);
         kit::add_slider(w, 240, 45, 128, kit::Orientation::horizontal, &v, 2000, 1, nullptr);
         kit::window_show(w);
         press(270, 378);
         move(300, 378);
         // There is no release before this, so the drag is still under way. The added left Shift
         // checks that extra bits do not hide the exit key here either.
         key(platform::scan::X, platform::SHIFT_ALT | platform::SHIFT_LEFT);
     }},
    {"file selector",
     [] {
         kit::hotkey_add_global(kit::key_code(platform::scan::F1),
                                [](kit::Frame*, kit::Control*) -> uint16_t {
                                    // Arrays of PATH_BYTES rather than literals, because
                                    // file_select writes the mask and the name back through these
                                    // pointers.
                                    static char mask[kit::PATH_BYTES] = "/*.*";
                                    static char name[kit::PATH_BYTES] = "";
                                    kit::file_select(150, 40, mask, name, "Открыть файл"_cp866);
                                    return 0;
                                });
         key(platform::scan::F1);
         key(platform::scan::X, platform::SHIFT_ALT);
     }},
};

TEST_F(KitEvent, ExitKeyWorksInEveryLoop) {
    for (const ExitCase& c : EXIT_CASES) {
        SCOPED_TRACE(c.where);
        // The test framework has already called SetUp once and will call TearDown once more after
        // the body. Doing them in this order gives each case a fresh kit and an empty log and
        // keeps the calls paired.
        TearDown();
        SetUp();
        c.setup();
        EXPECT_EQ(run_until_end(), 0);
        EXPECT_STREQ(kit::exit_state.texts[0], "Exit");
        // Shows that leaving a loop by the exit key does not also carry out the action that was
        // half done, such as the held button's key_a.
        EXPECT_TRUE(ran.empty());
    }
}

// Ends the exec running on w with the result 7. It does not close the window; that is left to
// whoever called exec.
uint16_t finish_with_7(kit::Frame* w, kit::Control*) {
    kit::done(w, 7);
    return 0;
}

// The script runs through two levels of exec: F10 enters the inner loop, Enter leaves it with 7,
// then Tab and Enter leave the outer one with 7. The probes run when the loop reaches them, which
// is how depth can be checked in the middle.
TEST_F(KitEvent, ExecRunsUntilDoneAndNests) {
    kit::Frame* outer = kit::window_create(100, 100, 400, 300);
    kit::window_set_modal(outer, true);
    kit::add_button(outer, 20, 20, "Open", open_nested);
    kit::Control* finish = kit::add_button(outer, 20, 80, "Done", finish_with_7);
    kit::window_show(outer);
    // Static so that the handler below can write to it without a capture.
    static int inner_result = 0;
    kit::hotkey_add(outer, kit::key_code(platform::scan::F10),
                    [](kit::Frame*, kit::Control*) -> uint16_t {
                        kit::Frame* inner = kit::window_create(150, 150, 350, 250);
                        kit::window_set_modal(inner, true);
                        kit::add_button(inner, 20, 20, "OK", finish_with_7);
                        kit::window_show(inner);
                        inner_result = kit::exec(inner);
                        kit::window_close(inner);
                        return 0;
                    });
    // F10 opens the inner box; a click on the outer "Done" does nothing (it is
    // disabled) while the inner box is open; Enter answers the inner box.
    key(platform::scan::F10);
    click(finish->rect.x1 + 3, finish->rect.y1 + 3);
    probe([] { EXPECT_EQ(kit::event_state.depth, 2); });
    key(platform::scan::ENTER);
    probe([] { EXPECT_EQ(kit::event_state.depth, 1); });
    // Moves the focus from "Open" to "Done"; without it, Enter would start open_nested instead of
    // finishing the outer loop.
    key(platform::scan::TAB);
    key(platform::scan::ENTER);
    key(platform::scan::F12);  // left for whoever reads on
    EXPECT_EQ(kit::exec(outer), 7);
    EXPECT_EQ(inner_result, 7);
    EXPECT_EQ(queue().size(), 1u);
    EXPECT_EQ(kit::event_state.depth, 0);
}

TEST_F(KitEvent, ExecOfAWindowClosedByItsHandlerEnds) {
    kit::Frame* w = kit::window_create(100, 100, 400, 300);
    kit::add_button(w, 20, 20, "Close", [](kit::Frame* f, kit::Control*) -> uint16_t {
        // The result has to be stored while the window still exists. exec then returns 3 although
        // its window was closed from inside the handler.
        kit::done(f, 3);
        kit::window_close(f);
        return 0;
    });
    kit::window_show(w);
    key(platform::scan::ENTER);
    EXPECT_EQ(kit::exec(w), 3);
    kit::Frame* v = kit::window_create(100, 100, 400, 300);
    kit::window_show(v);
    EXPECT_EQ(kit::exec(v), -1);  // the input ended first
}

// Of the five button changes, two are right presses, so the count is 2; releases and the left
// button do not add to it.
TEST_F(KitEvent, RightPressesAreCountedByTheDriverCallback) {
    kit::clear_right_presses();
    platform::mouse_hw_button(platform::MouseButton::right, true);
    platform::mouse_hw_button(platform::MouseButton::right, false);
    platform::mouse_hw_button(platform::MouseButton::left, true);
    platform::mouse_hw_button(platform::MouseButton::left, false);
    platform::mouse_hw_button(platform::MouseButton::right, true);
    EXPECT_EQ(kit::right_presses(), 2);
    kit::clear_right_presses();
    EXPECT_EQ(kit::right_presses(), 0);
    // The right button is still down from the last press. Letting it go makes the press after
    // graphics_end a real change from up to down.
    platform::mouse_hw_button(platform::MouseButton::right, false);
    kit::graphics_end();  // the callback goes with the graphics screen
    platform::mouse_hw_button(platform::MouseButton::right, true);
    platform::mouse_hw_button(platform::MouseButton::right, false);
    EXPECT_EQ(kit::right_presses(), 0);
}

TEST_F(KitEvent, WaitReleasedSwallowsTheRestOfAClick) {
    press(30, 30);
    kit::Event e;
    // The press has to be read first, since reading it is what sets left_down, the state
    // wait_released works from.
    ASSERT_TRUE(kit::next_event(e));
    move(40, 40);
    release(40, 40);
    key(platform::scan::F1);
    // Takes the move and the release and stops there, so the F1 behind them is still in the queue.
    kit::wait_released();
    EXPECT_FALSE(kit::event_state.left_down);
    ASSERT_EQ(queue().size(), 1u);
    EXPECT_EQ(queue().front().event.kind, kit::EventKind::key);
}

TEST_F(KitEvent, MachineEventsFeedTheLoopInOrder) {
    // Detaches the scripted queue, so next_event reads what the platform's keyboard and mouse
    // calls below produce.
    kit::set_event_source(nullptr);
    platform::keyboard_reset();
    platform::mouse_hw_move(100, 200);
    platform::mouse_hw_button(platform::MouseButton::left, true);
    platform::keyboard_hw_press(platform::scan::F1, 0);
    platform::keyboard_hw_release(platform::scan::F1);
    kit::Event e;
    // Keys are taken before mouse events (both wait in their own queue).
    ASSERT_TRUE(kit::next_event(e));
    EXPECT_EQ(e.kind, kit::EventKind::key);
    EXPECT_EQ(e.key.scan_code, platform::scan::F1);
    EXPECT_FALSE(e.key_repeat);
    ASSERT_TRUE(kit::next_event(e));
    EXPECT_EQ(e.kind, kit::EventKind::mouse);
    EXPECT_EQ(e.mouse.kind, platform::MouseEventKind::move);
    ASSERT_TRUE(kit::next_event(e));
    EXPECT_EQ(e.mouse.kind, platform::MouseEventKind::press);
    EXPECT_TRUE(kit::event_state.left_down);
    EXPECT_EQ(kit::event_state.mouse_x, 100);
    platform::mouse_hw_button(platform::MouseButton::left, false);
    // The waiting release is discarded as an event but still counts for the state: the queue is
    // empty and left_down is false.
    kit::flush_mouse_events();
    EXPECT_FALSE(platform::mouse_event_waiting());
    EXPECT_FALSE(kit::event_state.left_down);
}

}  // namespace
}  // namespace kit_test

namespace kit_test {
namespace {

using KitPointer = KitTest;

// Each protect_area returns the state it replaced, and release_area puts that state back, so
// releases have to run in reverse order. At (50, 50) the pointer is inside the outer area and
// hidden, but left of the inner one, which starts at x 102, and so visible again.
TEST_F(KitPointer, ProtectionsNestAndGiveBackWhatWasBefore) {
    kit::pointer_show();
    platform::mouse_hw_move(50, 50);
    kit::PointerProtection outer = kit::protect_area({0, 22, 636, 320});
    EXPECT_FALSE(outer.active);
    EXPECT_TRUE(outer.pointer_shown);
    EXPECT_FALSE(platform::mouse_pointer_visible());
    kit::PointerProtection inner = kit::protect_area({102, 22, 636, 288});
    EXPECT_TRUE(inner.active);
    EXPECT_TRUE(platform::mouse_pointer_visible());  // (50, 50) is outside the inner one
    kit::release_area(inner);
    EXPECT_FALSE(platform::mouse_pointer_visible());  // the outer one holds again
    kit::release_area(outer);
    EXPECT_TRUE(platform::mouse_pointer_visible());
    kit::pointer_hide();
    // The returned state is dropped, so this protection cannot be released in the usual way; the
    // pointer_show that follows has to end it.
    EXPECT_FALSE(kit::protect_area({0, 0, 1, 1}).pointer_shown);
    kit::pointer_show();  // showing ends the protection
    EXPECT_TRUE(platform::mouse_pointer_visible());
    EXPECT_FALSE(kit::pointer_state.current.active);
}

}  // namespace
}  // namespace kit_test
