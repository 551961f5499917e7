#pragma once
// What the kit's tests share: a clean kit on a fresh 640x480 screen, an
// injected event queue the loops read from, and the exit caught as a C++
// exception so a test sees "the program ended with code N".
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "kit/kit.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/text.h"
#include "platform/video.h"

namespace kit_test {

using platform::operator""_cp866;

struct ProgramEnded {
    int code;
};

// An event, or a look at the screen to take when the loop gets that far
// (while a menu is open or a button is held, say).
struct QueueItem {
    kit::Event event{};
    std::function<void()> probe;
};

inline std::deque<QueueItem>& queue() {
    static std::deque<QueueItem> q;
    return q;
}

inline bool take_from_queue(kit::Event& e) {
    while (!queue().empty()) {
        QueueItem item = std::move(queue().front());
        queue().pop_front();
        if (item.probe) {
            item.probe();
            continue;
        }
        e = item.event;
        return true;
    }
    return false;
}

inline void probe(std::function<void()> look) {
    queue().push_back(QueueItem{{}, std::move(look)});
}

[[noreturn]] inline void end_program(int code) {
    throw ProgramEnded{code};
}

// Machine time stamped on the events pushed from now on.
inline uint64_t& now_ns() {
    static uint64_t t = 0;
    return t;
}

// Mouse events carry the button state after them, as the driver reports it.
inline uint8_t& buttons_now() {
    static uint8_t b = 0;
    return b;
}

inline void push_mouse(platform::MouseEventKind kind, int x, int y, uint8_t button = 0) {
    uint8_t bit = static_cast<uint8_t>(1u << button);
    if (kind == platform::MouseEventKind::press) buttons_now() |= bit;
    if (kind == platform::MouseEventKind::release) buttons_now() &= static_cast<uint8_t>(~bit);
    kit::Event e;
    e.kind = kit::EventKind::mouse;
    e.mouse = platform::MouseEvent{kind, button, x, y, buttons_now()};
    e.time_ns = now_ns();
    queue().push_back(QueueItem{e, {}});
}
inline void move(int x, int y) {
    push_mouse(platform::MouseEventKind::move, x, y);
}
inline void press(int x, int y, uint8_t button = 0) {
    push_mouse(platform::MouseEventKind::press, x, y, button);
}
inline void release(int x, int y, uint8_t button = 0) {
    push_mouse(platform::MouseEventKind::release, x, y, button);
}
inline void click(int x, int y) {
    move(x, y);
    press(x, y);
    release(x, y);
}
inline void key(uint8_t scan, uint8_t shift = 0, bool repeat = false) {
    kit::Event e;
    e.kind = kit::EventKind::key;
    e.key = platform::KeyStroke{scan, 0, shift};
    e.key_repeat = repeat;
    e.time_ns = now_ns();
    queue().push_back(QueueItem{e, {}});
}

// Runs the loop until the queue is used up.
inline void run_queue() {
    kit::set_event_source(take_from_queue);
    while (kit::handle_event()) {
    }
}

inline platform::colour_t px(int x, int y) {
    return platform::get_pixel(x, y);
}

// Number of pixels of `colour` in a screen rectangle.
inline int count_colour(const kit::Rect& r, platform::colour_t colour) {
    int n = 0;
    for (int y = r.y1; y <= r.y2; ++y) {
        for (int x = r.x1; x <= r.x2; ++x) n += px(x, y) == colour;
    }
    return n;
}

class KitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        kit::kit_reset();
        ASSERT_EQ(kit::graphics_start("VGA640x480x16"), kit::StartResult::ok);
        kit::exit_state.exit_function = end_program;
        queue().clear();
        buttons_now() = 0;
        now_ns() = 0;
        kit::set_event_source(take_from_queue);
    }
    void TearDown() override {
        queue().clear();
        kit::kit_reset();
    }
};

}  // namespace kit_test
