/*
 * Opens, stacks, drags and closes windows and checks the screen, the heap and the frame state
 * after each step. Tests about restoring pixels take a copy of the screen first and compare it
 * once the windows are gone. Mouse tests queue their presses, moves and releases, and nothing
 * happens to the window until run_queue handles them. Frames that may have closed by then are
 * asked about by pointer and serial together.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kit_fixture.h"

namespace kit_test {
namespace {

using KitWindow = KitTest;

// One byte per pixel, row after row, so the pixel (x, y) of a copy is at y * 640 + x.
std::vector<uint8_t> screen() {
    return std::vector<uint8_t>(platform::video.pixels.begin(),
                                platform::video.pixels.begin() + 640 * 480);
}

// A busy background, so a restore that is off by a pixel shows.
void paint_pattern() {
    // One step right changes the colour by 7 and one step down by 3, modulo 16, so neighbours
    // differ: (0,0) is 0, (1,0) is 7 and (0,1) is 3.
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x)
            platform::put_pixel(x, y, static_cast<uint8_t>((x * 7 + y * 3) % 16));
    }
}

::testing::AssertionResult same_screen(const std::vector<uint8_t>& expected) {
    // The index is turned back into coordinates for the message: 641 is reported as (1,1).
    for (int i = 0; i < 640 * 480; ++i) {
        if (platform::video.pixels[i] != expected[i]) {
            return ::testing::AssertionFailure()
                   << "first difference at (" << i % 640 << "," << i / 640 << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// Used as a close action. The frame is gone when it returns, so callers must not read through
// their pointer afterwards.
uint16_t close_it(kit::Frame* w, kit::Control*) {
    kit::window_close(w);
    return 0;
}

TEST_F(KitWindow, BorderTitleAndClientLook) {
    kit::Frame* w = kit::window_create(155, 150, 485, 255);
    kit::window_set_title(w, "Выход из программы"_cp866);
    kit::window_set_close_action(w, close_it);
    kit::window_show(w);
    // Border 2 pixels: 7 top/left, 8 bottom/right (the start-up defaults).
    EXPECT_EQ(px(155, 150), 7);
    EXPECT_EQ(px(156, 200), 7);
    EXPECT_EQ(px(485, 200), 8);
    EXPECT_EQ(px(484, 254), 8);
    EXPECT_EQ(px(300, 255), 8);
    // Title bar in colour 9 with the title centred in white.
    kit::Rect t = kit::title_bar_rect(w);
    EXPECT_EQ(t.y1, 153);
    EXPECT_EQ(px(t.x1, t.y1), 9);
    int tw = kit::text_width("Выход из программы"_cp866, kit::FontId::f8x14);
    // The title is 18 characters of 8 pixels, 144 in all, so it should start 72 pixels left of the
    // middle of the bar.
    int left = (t.x1 + t.x2 + 1) / 2 - tw / 2;
    int white_min = 640, white_max = -1;
    for (int y = t.y1; y <= t.y2; ++y) {
        // The scan stops 20 pixels before the end of the bar because the raised edge of the close
        // button is colour 15 too.
        for (int x = t.x1; x < t.x2 - 20; ++x) {
            if (px(x, y) == 15)
                white_min = std::min(white_min, x), white_max = std::max(white_max, x);
        }
    }
    EXPECT_GE(white_min, left);
    EXPECT_LE(white_max, left + tw);
    // The window spans 155..485, so its middle is 320. A few pixels are allowed because glyphs do
    // not fill their cells to the edges.
    EXPECT_LE(std::abs((white_min + white_max) / 2 - 320), 4);
    // The client area lies below the title bar, background 7.
    EXPECT_EQ(w->client.x1, 158);
    EXPECT_EQ(w->client.y1, t.y2 + 2);
    // Nothing has been written into the window yet, so the whole client area must have the
    // background colour.
    EXPECT_EQ(count_colour(w->client, 7), kit::rect_width(w->client) * kit::rect_height(w->client));
    // The close button at the right end of the bar: raised, with the black cross.
    kit::Control* c = w->close_button;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->rect.x2, t.x2 - 2);
    EXPECT_EQ(px(c->rect.x1, c->rect.y1), 15);
    EXPECT_EQ(px(c->rect.x2, c->rect.y2), 8);
    EXPECT_EQ(count_colour(c->rect, 0), 27);  // the pixels of the cross
}

TEST_F(KitWindow, ClosingRestoresTheScreenPixelForPixel) {
    paint_pattern();
    std::vector<uint8_t> before = screen();
    kit::Frame* a = kit::window_create(100, 100, 429, 204);
    kit::window_set_title(a, "A");
    kit::window_show(a);
    kit::Frame* b = kit::window_create(300, 150, 500, 300);
    kit::window_show(b);
    kit::fill_box(310, 170, 400, 250, 12);  // the program draws into b
    std::vector<uint8_t> with_both = screen();
    // Closing the lower one keeps the upper one as it is.
    kit::window_close(a);
    for (int y = 150; y <= 300; ++y) {
        for (int x = 300; x <= 500; ++x) ASSERT_EQ(px(x, y), with_both[y * 640 + x]);
    }
    // What a covered and b did not is back.
    EXPECT_EQ(px(100, 100), before[100 * 640 + 100]);
    kit::window_close(b);
    EXPECT_TRUE(same_screen(before));
    // Both save areas must have gone back to the heap.
    EXPECT_EQ(kit::heap_state.block_count, 0u);
}

TEST_F(KitWindow, PermanentFramesSaveNothing) {
    paint_pattern();
    kit::set_save_under(false);
    kit::Frame* w = kit::window_create(10, 10, 100, 100);
    // The setting is switched back on before the window is shown, yet nothing is saved: it is the
    // value at creation that counts.
    kit::set_save_under(true);
    kit::window_show(w);
    EXPECT_EQ(w->saved, nullptr);
    uint32_t used = kit::heap_state.used_bytes;
    kit::window_close(w);
    EXPECT_EQ(px(50, 50), 7);  // nothing to put back: the window's picture stays
    EXPECT_EQ(kit::heap_state.used_bytes, used);
}

TEST_F(KitWindow, SaveUnderComesFromTheHeap) {
    uint32_t free_before = kit::heap_free_bytes();
    kit::Frame* w = kit::window_create(155, 150, 484, 254);  // 330 x 105
    kit::window_show(w);
    // The saved area takes one byte per pixel, 34650 here, plus the overhead of a single heap
    // block.
    EXPECT_EQ(free_before - kit::heap_free_bytes(), 330u * 105u + kit::HEAP_BLOCK_OVERHEAD_BYTES);
    kit::window_close(w);
    EXPECT_EQ(kit::heap_free_bytes(), free_before);
}

TEST_F(KitWindow, ModalWindowDisablesWhatIsBelowUntilItCloses) {
    kit::Frame* below = kit::window_create(0, 322, 389, 478);
    kit::window_show(below);
    kit::Frame* box = kit::window_create(170, 110, 470, 220);
    kit::window_set_modal(box, true);
    kit::window_show(box);
    EXPECT_FALSE(kit::frame_enabled(below));
    EXPECT_TRUE(kit::frame_enabled(box));
    EXPECT_TRUE(kit::modal_active());
    kit::window_close(box);
    // The frame below is enabled again by the closing itself; no call does it separately.
    EXPECT_TRUE(kit::frame_enabled(below));
    EXPECT_FALSE(kit::modal_active());
}

TEST_F(KitWindow, DisablingEveryFrameNests) {
    kit::Frame* a = kit::window_create(0, 0, 50, 50);
    kit::window_show(a);
    kit::Frame* m = kit::window_create(100, 100, 200, 200);
    kit::window_set_modal(m, true);
    kit::window_show(m);
    // Switches off even the modal window on top, which its own modality does not.
    kit::frames_set_enabled(false);
    EXPECT_FALSE(kit::frame_enabled(m));
    kit::frames_set_enabled(true);
    EXPECT_TRUE(kit::frame_enabled(m));
    // A frame can be disabled for two independent reasons, and lifting one must not lift the
    // other.
    EXPECT_FALSE(kit::frame_enabled(a));  // still below the modal window
}

TEST_F(KitWindow, CloseButtonRunsTheCloseActionOnRelease) {
    kit::Frame* w = kit::window_create(170, 110, 470, 220);
    kit::window_set_title(w, "Ошибка"_cp866);
    kit::window_set_close_action(w, close_it);
    kit::window_show(w);
    kit::Rect r = w->close_button->rect;
    // Read while the window is certainly open, since w may no longer be valid when the question is
    // asked.
    uint32_t serial = w->serial;
    // Pressed and dragged off: no close.
    press(r.x1 + 3, r.y1 + 3);
    // The release lands 30 pixels left of the button, so the press must not count as a click.
    move(r.x1 - 30, r.y1 + 3);
    release(r.x1 - 30, r.y1 + 3);
    run_queue();
    EXPECT_TRUE(kit::frame_alive(w, serial));
    click(r.x1 + 3, r.y1 + 3);
    run_queue();
    EXPECT_FALSE(kit::frame_alive(w, serial));
}

TEST_F(KitWindow, DraggingTheTitleBarMovesAMovableWindow) {
    paint_pattern();
    std::vector<uint8_t> before = screen();
    kit::Frame* w = kit::window_create(170, 110, 470, 220);
    kit::window_set_title(w, "Ошибка"_cp866);
    kit::window_set_movable(w, true);
    kit::window_show(w);
    kit::Control* b = kit::add_button(w, 120, 55, " OK ", nullptr);
    // Taken after the button is added, so the comparison below covers the button's pixels as well.
    std::vector<uint8_t> shown = screen();
    press(200, 120);
    move(150, 140);
    move(120, 160);  // 80 left, 40 down in all
    release(120, 160);
    run_queue();
    EXPECT_EQ(w->outer.x1, 90);
    EXPECT_EQ(w->outer.y1, 150);
    // The client area started at x 173 and moved 80 left. The button's rectangle begins 8 pixels
    // left of the position given to add_button, so 173 - 80 + 120 - 8 = 205.
    EXPECT_EQ(b->rect.x1, 173 - 80 + 120 - 8);
    // The window's picture moved with it; where it was, the screen is back.
    for (int y = 110; y <= 220; ++y) {
        for (int x = 170; x <= 470; ++x) ASSERT_EQ(px(x - 80, y + 40), shown[y * 640 + x]);
    }
    // The old top right corner is clear of the moved window, which now ends at x 390.
    EXPECT_EQ(px(470, 110), before[110 * 640 + 470]);
    kit::window_close(w);
    // Holds only if the window saved what lies under its new place, not just under the first one.
    EXPECT_TRUE(same_screen(before));
}

TEST_F(KitWindow, DragsOffTheScreenKeepTheWindowOnIt) {
    kit::Frame* w = kit::window_create(170, 110, 470, 220);
    kit::window_set_title(w, "x");
    kit::window_set_movable(w, true);
    kit::window_show(w);
    press(200, 120);
    move(-500, -900);
    // One drag goes far past both ends, and the last move decides: the window must rest against
    // the bottom right corner of the 640 by 480 screen.
    move(5000, 5000);
    release(5000, 5000);
    run_queue();
    EXPECT_EQ(w->outer.x2, 639);
    EXPECT_EQ(w->outer.y2, 479);
}

TEST_F(KitWindow, WindowsWithoutMovableStayPut) {
    kit::Frame* w = kit::window_create(170, 110, 470, 220);
    kit::window_set_title(w, "x");
    kit::window_show(w);
    press(200, 120);
    move(100, 100);
    release(100, 100);
    run_queue();
    EXPECT_EQ(w->outer.x1, 170);
}

TEST_F(KitWindow, RunningOutOfFramesIsReported) {
    int made = 0;
    while (kit::window_create(0, 0, 10, 10) != nullptr) ++made;
    // Frames take up a place from creation on, even if never shown. The count is exact only
    // because no other frame exists when the test begins.
    EXPECT_EQ(made, kit::MAX_FRAMES);
}

}  // namespace
}  // namespace kit_test
