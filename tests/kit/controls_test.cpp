/*
 * Queues simulated mouse and key input for a panel of kit controls and checks the handlers that
 * ran, the focus and the colours on the screen. Each test adds its controls to the panel made in
 * SetUp, shows it, queues the input and lets the kit work through it. Most handlers are the one
 * function that writes to a shared record, which SetUp clears, so the counts in a test add up from
 * its own start. Pixels are compared as palette numbers at screen positions, so they depend on
 * where the panel stands.
 */
#include <gtest/gtest.h>

#include <vector>

#include "kit_fixture.h"

namespace kit_test {
namespace {

struct Calls {
    int count = 0;
    kit::Control* last = nullptr;
    std::vector<int> order;
};
Calls calls;

// Serves buttons, radios, click areas and hotkeys alike. A null control is noted as 0 in the
// order, the others by their user number, so a test that checks the order has to number its
// controls first.
uint16_t note(kit::Frame*, kit::Control* c) {
    ++calls.count;
    calls.last = c;
    calls.order.push_back(static_cast<int>(c ? c->user : 0));
    return 0;
}

// Whether the button shows its pressed look at the moment.
bool looks_pressed(const kit::Control* b) {
    // The outermost top-left pixel tells the two looks apart: 15 while raised, 8 while pressed.
    return px(b->rect.x1, b->rect.y1) == 8;
}
// Set by the picture button's handler, a lambda that captures nothing and so has to leave its
// result in a global.
bool pressed_seen = false;
// The button that watching_source looks at; null turns the recording off.
kit::Control* watched = nullptr;

class KitControls : public KitTest {
  protected:
    void SetUp() override {
        KitTest::SetUp();
        // The record is a global, so without this the calls of an earlier test in the same process
        // would be counted again.
        calls = Calls{};
        // The outer corner is (0,322), but control positions count from (3,325): a button added at
        // 17,49 has its label at 20,374 on the screen.
        panel = kit::window_create(0, 322, 389, 478);
        kit::window_set_colours(panel, 15, 8, 7);
    }
    kit::Frame* panel = nullptr;
};

TEST_F(KitControls, PushButtonIsEightWiderAndFiveHigherThanItsLabel) {
    kit::Control* b = kit::add_button(panel, 17, 49, "   Запись  "_cp866, note);
    kit::window_show(panel);
    // The label has eleven characters of eight pixels, one byte each in CP866, so it covers x 20
    // to 107 and the button 12 to 115; in height the label covers 374 to 387 and the button 369 to
    // 392.
    int lx = 3 + 17, ly = 325 + 49, tw = 11 * 8;
    EXPECT_EQ(b->rect.x1, lx - 8);
    EXPECT_EQ(b->rect.x2, lx + tw - 1 + 8);
    EXPECT_EQ(b->rect.y1, ly - 5);
    EXPECT_EQ(b->rect.y2, ly + 14 - 1 + 5);
    // Raised: light top-left, dark bottom-right, two pixels; grey face.
    EXPECT_EQ(px(b->rect.x1, b->rect.y1), 15);
    EXPECT_EQ(px(b->rect.x1 + 1, b->rect.y1 + 1), 15);
    EXPECT_EQ(px(b->rect.x2, b->rect.y2), 8);
    EXPECT_EQ(px(b->rect.x2 - 1, b->rect.y2 - 1), 8);
    EXPECT_EQ(px(b->rect.x1 + 3, b->rect.y1 + 3), 7);
}

TEST_F(KitControls, PushButtonFiresOnReleaseOverIt) {
    kit::Control* b = kit::add_button(panel, 17, 15, "Осциллограф"_cp866, note);
    kit::window_show(panel);
    int x = b->rect.x1 + 10, y = b->rect.y1 + 10;
    press(x, y);
    kit::handle_event();  // nothing queued after the press: the loop ends in the tracking
    EXPECT_EQ(calls.count, 0);
    EXPECT_FALSE(looks_pressed(b));  // the input ended: drawn raised again
    // Pressed, moved off (raised), back on (pressed), released: fires once.
    press(x, y);
    move(x, y + 100);
    move(x, y);
    release(x, y);
    run_queue();
    EXPECT_EQ(calls.count, 1);
    EXPECT_EQ(calls.last, b);
    EXPECT_FALSE(looks_pressed(b));
    // Released outside: nothing.
    press(x, y);
    move(x + 300, y);
    release(x + 300, y);
    run_queue();
    EXPECT_EQ(calls.count, 1);
}

// The loop takes one event at a time, so a test source that looks at the
// screen between events sees the pressed look while the button is held.
std::vector<bool> looks;
// The look is taken before the next event is handed out, so each entry shows what the event before
// it did. Four events give four entries, and the call that finds the queue empty gives the fifth.
bool watching_source(kit::Event& e) {
    if (watched != nullptr) looks.push_back(looks_pressed(watched));
    return take_from_queue(e);
}

TEST_F(KitControls, PushButtonLooksPressedWhileHeldOverIt) {
    kit::Control* b = kit::add_button(panel, 17, 15, "Осциллограф"_cp866, note);
    kit::window_show(panel);
    watched = b;
    looks.clear();
    kit::set_event_source(watching_source);
    int x = b->rect.x1 + 10, y = b->rect.y1 + 10;
    press(x, y);
    move(x + 200, y);
    move(x, y);
    release(x, y);
    while (kit::handle_event()) {
    }
    watched = nullptr;
    // Before the press, after it, after moving off, after moving back, at the end.
    EXPECT_EQ(looks, (std::vector<bool>{false, true, false, true, false}));
}

TEST_F(KitControls, TabMovesTheFocusInOrderAndEnterPresses) {
    uint16_t sync_mode = 1;
    kit::Control* b1 = kit::add_button(panel, 17, 15, "Осциллограф"_cp866, note);
    kit::Control* b2 = kit::add_button(panel, 17, 49, "   Запись  "_cp866, note);
    // Static text takes no place in the Tab order: three Tabs from b2 go to r1, r2 and back to b1.
    kit::add_static_text(panel, 145, 85, "Пропуск:"_cp866);
    kit::Control* r1 = kit::add_radio_button(panel, 145, 8, "Авт"_cp866, &sync_mode, 1, note);
    kit::Control* r2 = kit::add_radio_button(panel, 145, 28, "Жд.все"_cp866, &sync_mode, 2, note);
    b1->user = 1, b2->user = 2, r1->user = 3, r2->user = 4;
    kit::window_show(panel);
    EXPECT_EQ(kit::focused_control(panel), b1);
    // The dotted mark is black on the focused button only.
    EXPECT_EQ(px(b1->label_x - 3, b1->label_y - 2), 0);
    EXPECT_EQ(px(b2->label_x - 3, b2->label_y - 2), 7);
    key(platform::scan::TAB);
    run_queue();
    EXPECT_EQ(kit::focused_control(panel), b2);
    EXPECT_EQ(px(b1->label_x - 3, b1->label_y - 2), 7);
    EXPECT_EQ(px(b2->label_x - 3, b2->label_y - 2), 0);
    key(platform::scan::TAB);
    key(platform::scan::TAB);
    key(platform::scan::TAB);  // wraps round to the first
    run_queue();
    EXPECT_EQ(kit::focused_control(panel), b1);
    key(platform::scan::TAB, platform::SHIFT_LEFT);
    run_queue();
    EXPECT_EQ(kit::focused_control(panel), r2);
    key(platform::scan::ENTER);  // Enter on a radio selects it
    run_queue();
    EXPECT_EQ(sync_mode, 2);
    // Two steps back from r2 pass r1 and reach b2, so Enter adds 2 after the radio's 4. Moving the
    // focus over r1 neither selects it nor calls its handler.
    key(platform::scan::TAB, platform::SHIFT_RIGHT);
    key(platform::scan::TAB, platform::SHIFT_RIGHT);
    key(platform::scan::ENTER);
    run_queue();
    EXPECT_EQ(calls.order, (std::vector<int>{4, 2}));
}

TEST_F(KitControls, RadioButtonsStoreTheirValueOnce) {
    uint16_t sync_mode = 1;
    kit::Control* r[3];
    const char* texts[3] = {"Авт"_cp866, "Жд.все"_cp866, "Жд.синх"_cp866};
    for (int i = 0; i < 3; ++i) {
        // The three radios are tied together by the address of the same variable; each stores its
        // own value there, 1 to 3.
        r[i] = kit::add_radio_button(panel, 145, 8 + 20 * i, texts[i], &sync_mode,
                                     static_cast<uint16_t>(i + 1), note);
    }
    kit::window_show(panel);
    auto marked = [&](int i) { return px(r[i]->rect.x1 + 5, r[i]->label_y + 7) == 0; };
    EXPECT_TRUE(marked(0));
    EXPECT_FALSE(marked(1));
    click(r[2]->label_x + 4, r[2]->label_y + 4);
    run_queue();
    EXPECT_EQ(sync_mode, 3);
    EXPECT_EQ(calls.count, 1);
    EXPECT_FALSE(marked(0));
    EXPECT_TRUE(marked(2));
    click(r[2]->rect.x1 + 2, r[2]->label_y + 4);  // the selected one again: nothing
    run_queue();
    EXPECT_EQ(calls.count, 1);
    sync_mode = 2;  // the program changes it
    // The refresh finds the radios by the variable's address and moves the mark to the one whose
    // value matches, here r[1] with 2.
    kit::radio_refresh(panel, &sync_mode);
    EXPECT_TRUE(marked(1));
    EXPECT_FALSE(marked(2));
}

TEST_F(KitControls, PictureButtonRunsOnThePressAndCanFollowIt) {
    kit::PictureItem up{kit::Picture::arrow_up, 4, 3, 0};
    // (202,112)-(217,122) of the panel's outer corner
    kit::Control* p =
        kit::add_picture_button(panel, kit::rect_from_outer(panel, {202, 112, 217, 122}), &up, 1,
                                [](kit::Frame* w, kit::Control* c) -> uint16_t {
                                    // The handler is already running at the press; button_track
                                    // follows the mouse to the release and tells whether that was
                                    // over the button. The count therefore rises for both presses,
                                    // but the result is true only for the first.
                                    pressed_seen = kit::button_track(w, c);
                                    ++calls.count;
                                    return 0;
                                });
    kit::window_show(panel);
    EXPECT_EQ(p->rect.x1, 202);
    // rect_from_outer counts from the outer corner, without the three pixels that other positions
    // get: 322 + 112 = 434.
    EXPECT_EQ(p->rect.y1, 322 + 112);
    EXPECT_EQ(px(202 + 4 + 3, 434 + 3), 0);  // tip of the arrow
    press(205, 436);
    release(205, 436);
    run_queue();
    EXPECT_EQ(calls.count, 1);
    EXPECT_TRUE(pressed_seen);
    press(205, 436);
    release(100, 100);
    run_queue();
    EXPECT_EQ(calls.count, 2);
    EXPECT_FALSE(pressed_seen);
}

TEST_F(KitControls, ClickAreasAndStaticText) {
    kit::Control* a = kit::add_click_area(panel, {10, 10, 20, 20}, note);
    kit::add_static_text(panel, 145, 85, "Пропуск:"_cp866, 0);
    kit::window_show(panel);
    EXPECT_GT(count_colour({148, 410, 148 + 64, 410 + 14}, 0), 20);
    // The area's corner 10,10 lies at 13,335 on the screen and belongs to it. The next click is at
    // 21, one past the right edge of 20, and misses.
    click(3 + 10, 325 + 10);
    click(3 + 21, 325 + 10);
    click(148, 411);  // static texts do nothing
    run_queue();
    EXPECT_EQ(calls.count, 1);
    EXPECT_EQ(calls.last, a);
}

TEST_F(KitControls, DisabledFramesIgnoreClicksAndKeys) {
    kit::add_button(panel, 17, 15, "Осциллограф"_cp866, note);
    kit::add_click_area(panel, {100, 100, 120, 120}, note);
    kit::hotkey_add(panel, kit::key_code(platform::scan::GREY_PLUS), note);
    kit::window_show(panel);
    kit::Frame* box = kit::window_create(170, 110, 470, 220);
    kit::window_set_modal(box, true);
    kit::window_show(box);
    // Both clicks fall outside the box, on the panel's button and its click area, so only the
    // modal state keeps the handlers from running.
    click(30, 345);
    click(110, 432);
    key(platform::scan::GREY_PLUS);
    key(platform::scan::ENTER);  // the box has no buttons: nothing to press
    run_queue();
    EXPECT_EQ(calls.count, 0);
    kit::window_close(box);
    // With the box closed the same click and hotkey work again, one call each.
    click(110, 432);
    key(platform::scan::GREY_PLUS);
    run_queue();
    EXPECT_EQ(calls.count, 2);
}

TEST_F(KitControls, HandlerClosingItsOwnWindowIsSafe) {
    kit::Control* b =
        kit::add_button(panel, 17, 15, "Выход"_cp866, [](kit::Frame* w, kit::Control*) -> uint16_t {
            kit::window_close(w);
            return 0;
        });
    kit::window_show(panel);
    int x = b->rect.x1 + 5, y = b->rect.y1 + 5;
    // All the input is queued before the handler first runs, so the second click and Enter arrive
    // when the window is already closed.
    click(x, y);
    click(x, y);  // lands on nothing now
    key(platform::scan::ENTER);
    run_queue();
    EXPECT_EQ(kit::frame_top(), nullptr);
}

}  // namespace
}  // namespace kit_test
