// Random input on the whole gallery: events at any coordinate, any key, in
// any order (clicks during nested loops, on disabled frames, drags off the
// screen). The run must end without a fault; the sanitizer build checks
// memory on the way. The gallery may end, and is started again, only where
// the input chose to end it: Alt+X, or an answer while its exit question is
// open. Any other end, or an event loop that returns before the input is
// used up, is a fault.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "gallery.h"
#include "kit/exit.h"
#include "kit/frame.h"
#include "kit/hotkey.h"
#include "kit_fixture.h"
#include "tests/support/temp_dir.h"

namespace kit_test {
namespace {

constexpr int EVENTS = 100000;

struct RandomInput {
    std::mt19937 rng{20261222};
    int left = EVENTS;
    uint8_t buttons = 0;
    uint64_t time_ns = 0;
    int exits = 0;
    int taken = 0;  // events handed out so far
    // How the last event may end the gallery: the exit text it queues, or
    // nullptr where it may not.
    const char* exit_text = nullptr;
    int modal_events = 0;  // taken while a modal box was open
    int menu_events = 0;   // taken while a pull-down was open
};
RandomInput input;

int uniform(int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(input.rng);
}

// The gallery's exit question is open: whatever comes next may answer "Да".
bool exit_question_open() {
    for (int i = 0; i < kit::frame_state.stack_count; ++i) {
        const kit::Frame* f = kit::frame_state.stack[i];
        if (f->has_title && std::strcmp(f->title, "Выход из программы"_cp866) == 0) return true;
    }
    return false;
}

bool random_event(kit::Event& e) {
    if (input.left <= 0) return false;
    --input.left;
    ++input.taken;
    input.exit_text = exit_question_open() ? "Bye ..." : nullptr;
    if (kit::modal_active()) ++input.modal_events;
    if (kit::frame_state.stack_count > 0 && kit::frame_top()->kind == kit::FrameKind::pull_down) {
        ++input.menu_events;
    }
    e = kit::Event{};
    input.time_ns += static_cast<uint64_t>(uniform(0, 400)) * 1000000;
    e.time_ns = input.time_ns;
    int kind = uniform(0, 99);
    if (kind < 20) {
        e.kind = kit::EventKind::key;
        static const uint8_t SHIFTS[] = {0,
                                         0,
                                         0,
                                         platform::SHIFT_LEFT,
                                         platform::SHIFT_RIGHT,
                                         platform::SHIFT_CTRL,
                                         platform::SHIFT_ALT};
        uint8_t scan = static_cast<uint8_t>(uniform(0, 0x60));
        // The usual keys of the screens come more often than the rest.
        static const uint8_t COMMON[] = {platform::scan::ESC,   platform::scan::ENTER,
                                         platform::scan::TAB,   platform::scan::GREY_PLUS,
                                         platform::scan::DOWN,  platform::scan::UP,
                                         platform::scan::RIGHT, platform::scan::BACKSPACE};
        if (uniform(0, 1) == 0) scan = COMMON[uniform(0, 7)];
        uint8_t shift = SHIFTS[uniform(0, 6)];
        // Alt+X ends the program; now and then is enough.
        if (scan == platform::scan::X && (shift & platform::SHIFT_ALT) && uniform(0, 9) != 0)
            shift = 0;
        e.key = platform::KeyStroke{scan, static_cast<uint8_t>(uniform(0, 255)), shift};
        if (kit::is_exit_key(scan, shift)) input.exit_text = "Exit";
        e.key_repeat = uniform(0, 3) == 0;
        return true;
    }
    e.kind = kit::EventKind::mouse;
    platform::MouseEvent& m = e.mouse;
    // Anywhere, sometimes far off the screen, but mostly where things are:
    // the bar, the open menus, the boxes in the middle, the panel.
    static const kit::Rect HOT[] = {{20, 0, 400, 18},    {615, 0, 639, 18},  {20, 19, 260, 150},
                                    {150, 40, 490, 290}, {0, 322, 389, 478}, {100, 290, 636, 320}};
    int where = uniform(0, 9);
    if (where == 0) {
        m.x = uniform(-2000, 2000);
        m.y = uniform(-2000, 2000);
    } else if (where < 4) {
        m.x = uniform(-5, 645);
        m.y = uniform(-5, 485);
    } else {
        const kit::Rect& r = HOT[uniform(0, 5)];
        m.x = uniform(r.x1, r.x2);
        m.y = uniform(r.y1, r.y2);
    }
    if (kind < 60) {
        m.kind = platform::MouseEventKind::move;
    } else {
        m.kind =
            uniform(0, 1) ? platform::MouseEventKind::press : platform::MouseEventKind::release;
        m.button = static_cast<uint8_t>(uniform(0, 9) < 8 ? 0 : uniform(1, 2));
        uint8_t bit = static_cast<uint8_t>(1u << m.button);
        if (m.kind == platform::MouseEventKind::press) {
            input.buttons |= bit;
        } else {
            input.buttons &= static_cast<uint8_t>(~bit);
        }
    }
    m.buttons = uniform(0, 19) == 0 ? static_cast<uint8_t>(uniform(0, 7)) : input.buttons;
    return true;
}

class KitRandomInput : public KitTest {};

TEST_F(KitRandomInput, HundredThousandEventsOnTheGallery) {
    input = RandomInput{};
    const test_support::ScopedTempDir temp("kitrand");
    const std::string dir = temp.str();
    auto start = [&] {
        kit::kit_reset();
        ASSERT_EQ(kit::graphics_start("VGA640x480x16"), kit::StartResult::ok);
        kit::exit_state.exit_function = end_program;
        kit::set_event_source(random_event);
        gallery::build(dir.c_str());
    };
    start();
    for (;;) {
        try {
            kit::event_loop_run();
            break;  // the input is used up, or the loop gave up early
        } catch (const ProgramEnded&) {
            // Alt+X or "Да" to the exit question: start again.
            const kit::ExitState& ended = kit::exit_state;
            const char* text = ended.queued > 0 ? ended.texts[ended.queued - 1] : "";
            ASSERT_TRUE(input.exit_text != nullptr && std::strcmp(text, input.exit_text) == 0)
                << "the gallery ended at event " << input.taken << " of " << EVENTS << " with \""
                << text << "\", where the input did not choose that end";
            ++input.exits;
            start();
        }
    }
    EXPECT_EQ(input.left, 0) << "the event loop returned after " << input.taken << " events";
    // Whatever happened, every loop has unwound and the accounting holds.
    EXPECT_EQ(kit::event_state.depth, 0);
    EXPECT_LE(kit::heap_state.used_bytes, kit::heap_state.budget_bytes);
    int shown = kit::frame_state.stack_count;
    EXPECT_GE(shown, 5);  // the permanent screen is still there
    RecordProperty("program_exits", input.exits);
    RecordProperty("modal_events", input.modal_events);
    RecordProperty("menu_events", input.menu_events);
    // The input must have reached the boxes and menus, not only the plain screen.
    EXPECT_GT(input.modal_events, 100);
    EXPECT_GT(input.menu_events, 100);
}

}  // namespace
}  // namespace kit_test
