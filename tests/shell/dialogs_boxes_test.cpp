// The question box and the error box: where they lie and what they show,
// the keys and buttons that answer them, and that nothing below them reacts
// while they wait.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dialogs_fixture.h"
#include "shell/dialogs.h"
#include "shell/exits.h"

namespace dialogs_test {
namespace {

// The leading 03h byte asks for the line to be centred and is not drawn. QUESTION_LINE is the same
// text without it, for measuring and for finding it on the screen. In cp866 each character is one
// byte, so strlen gives its width in columns.
const char* const QUESTION = "\x03Закончить работу с программой ?"_cp866;
const char* const QUESTION_LINE = "Закончить работу с программой ?"_cp866;

class DialogBoxes : public DialogsTest {
  protected:
    // The call returns only when the box has closed, so the keys, clicks and probes that a test
    // needs must be queued before it. It gives 1 for "Да" and 0 for "Нет".
    int ask() { return shell::confirm_box("Выход из программы"_cp866, QUESTION); }

    // Screen pixel of the middle of a button's label area.
    static int button_x(const kit::Frame* w, int label_x) { return w->client.x1 + label_x + 4; }
    static int button_y(const kit::Frame* w, int label_y) { return w->client.y1 + label_y + 7; }
    // The boxes lie at fixed places; the client area starts 3 pixels in and
    // below a title bar of 19.
    static constexpr int CONFIRM_CX = shell::CONFIRM_BOX_RECT.x1 + 3;
    // With the box at (155,150) the client area starts at (158,172). The middle of "Да", whose
    // label is at (107,55), is then at x = 158 + 107 + 4 = 269 and y = 172 + 55 + 7 = 234.
    static constexpr int CONFIRM_CY = shell::CONFIRM_BOX_RECT.y1 + 22;
    static constexpr int MESSAGE_CX = shell::MESSAGE_BOX_RECT.x1 + 3;
    static constexpr int MESSAGE_CY = shell::MESSAGE_BOX_RECT.y1 + 22;
};

TEST_F(DialogBoxes, QuestionBoxLooksAsPlacedAndCentresItsQuestion) {
    // A probe waits in the queue like a key and runs when its turn comes, while the box is open.
    // It has to be queued before the Enter that closes the box.
    probe([] {
        const kit::Frame* w = kit::frame_top();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->outer.x1, 155);
        EXPECT_EQ(w->outer.y1, 150);
        EXPECT_EQ(w->outer.x2, 485);
        EXPECT_EQ(w->outer.y2, 255);
        EXPECT_TRUE(title_is(w, "Выход из программы"_cp866));
        EXPECT_EQ(w->title_bar, 9);
        EXPECT_EQ(w->background, 7);
        EXPECT_EQ(w->font, kit::FontId::f8x14);
        EXPECT_NE(w->close_button, nullptr);
        // The buttons' labels, "Да" first and focused.
        ASSERT_EQ(w->control_count, 3);  // the close button, "Да", "Нет"
        const kit::Control* yes = kit::focused_control(const_cast<kit::Frame*>(w));
        ASSERT_NE(yes, nullptr);
        EXPECT_STREQ(yes->text, "Да"_cp866);
        EXPECT_EQ(yes->label_x, w->client.x1 + 107);
        EXPECT_EQ(yes->label_y, w->client.y1 + 55);
        EXPECT_TRUE(text_shown(w->client.x1 + 107, w->client.y1 + 55, "Да"_cp866, 0));
        EXPECT_TRUE(text_shown(w->client.x1 + 177, w->client.y1 + 55, "Нет"_cp866, 0));
        // 31 characters in 40 columns: centred they start at column 4 of row 2,
        // without the 03h.
        const char* line = QUESTION_LINE;
        ASSERT_EQ(kit::window_columns(w), 40);
        // 40 - 31 leaves 9 blanks, and the integer division puts 4 before the text and 5 after it.
        EXPECT_TRUE(text_in_cells(w, (40 - static_cast<int>(std::strlen(line))) / 2, 2, line, 0));
    });
    key(platform::scan::ENTER);
    const auto before = screen_copy();
    EXPECT_EQ(ask(), 1);
    // The screen below the box comes back as it was.
    EXPECT_EQ(screen_copy(), before);
    EXPECT_EQ(kit::frame_top(), nullptr);
    // A box that is still waiting when the queue runs dry leaves its title here. An empty list
    // therefore shows that the box was closed by the queued input and not by the end of it, which
    // would give an answer too.
    EXPECT_TRUE(starved_titles().empty());
}

TEST_F(DialogBoxes, TwoLineQuestionHasBothLinesCentred) {
    probe([] {
        const kit::Frame* w = kit::frame_top();
        // Column 4 is where the 31-character question starts. These lines have 29 and 12
        // characters and must start at columns 5 and 14, each centred by its own length.
        EXPECT_FALSE(text_in_cells(w, 4, 2, "Возможно переполнение буфера."_cp866, 0));
        EXPECT_TRUE(text_in_cells(w, (40 - 29) / 2, 2, "Возможно переполнение буфера."_cp866, 0));
        EXPECT_TRUE(text_in_cells(w, (40 - 12) / 2, 3, "Продолжить ?"_cp866, 0));
    });
    key(platform::scan::ENTER);
    // Each line carries its own 03h; the one at the start of the text does not stand for the line
    // after the newline.
    EXPECT_EQ(shell::confirm_box("Внимание"_cp866,
                                 "\x03Возможно переполнение буфера.\n\x03Продолжить ?"_cp866),
              1);
}

struct KeyCase {
    const char* name;
    std::vector<std::pair<uint8_t, uint8_t>> keys;  // scan code, shift bits
    int answer;
};

TEST_F(DialogBoxes, QuestionBoxKeys) {
    using platform::scan::ENTER;
    using platform::scan::ESC;
    using platform::scan::TAB;
    // The cases also fix the focus order: one Tab goes from "Да" to "Нет" and the next one back to
    // "Да", so the close button, though it is a control of the box, is not a stop on the way.
    const KeyCase cases[] = {
        {"Enter answers yes", {{ENTER, 0}}, 1},
        {"Tab moves to no", {{TAB, 0}, {ENTER, 0}}, 0},
        {"Tab twice comes back to yes", {{TAB, 0}, {TAB, 0}, {ENTER, 0}}, 1},
        {"Shift+Tab goes round to no", {{TAB, platform::SHIFT_LEFT}, {ENTER, 0}}, 0},
        {"Esc does nothing", {{ESC, 0}, {ESC, 0}, {ENTER, 0}}, 1},
        {"other keys do nothing",
         {{platform::scan::A, 0}, {platform::scan::SPACE, 0}, {ENTER, 0}},
         1},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Events left over from a case that failed would otherwise answer the next box.
        queue().clear();
        for (auto [scan, shift] : c.keys) key(scan, shift);
        EXPECT_EQ(ask(), c.answer);
        // An empty queue shows that no key before the last one closed the box. If Esc did, ask()
        // would return at the first one and leave the second Esc and the Enter behind.
        EXPECT_TRUE(queue().empty());
        EXPECT_TRUE(starved_titles().empty());
    }
}

TEST_F(DialogBoxes, QuestionBoxButtonsAndClose) {
    // The close button has no label to measure from, so its point is taken from the box's top
    // right corner: (485 - 12, 150 + 11) = (473,161).
    const int yes_x = CONFIRM_CX + 107 + 4, no_x = CONFIRM_CX + 177 + 4;
    const int buttons_y = CONFIRM_CY + 55 + 7;
    const int close_x = shell::CONFIRM_BOX_RECT.x2 - 12, close_y = shell::CONFIRM_BOX_RECT.y1 + 11;

    click(yes_x, buttons_y);
    EXPECT_EQ(ask(), 1);
    click(no_x, buttons_y);
    EXPECT_EQ(ask(), 0);
    // The close button gives what "Нет" gives.
    click(close_x, close_y);
    EXPECT_EQ(ask(), 0);
    // A press on "Да" let go beside it is no answer; the box waits on.
    press(yes_x, buttons_y);
    // The pointer goes to (329,274), which is below the bottom edge of the box at 255, so the
    // release falls on no control of it.
    move(yes_x + 60, buttons_y + 40);
    release(yes_x + 60, buttons_y + 40);
    // The answer below is 0 either way; only this probe, run after the release, shows that the box
    // was still open then.
    probe([] { EXPECT_TRUE(title_is(kit::frame_top(), "Выход из программы"_cp866)); });
    click(no_x, buttons_y);
    EXPECT_EQ(ask(), 0);
    EXPECT_TRUE(starved_titles().empty());
}

TEST_F(DialogBoxes, NothingBelowTheQuestionReacts) {
    static int presses = 0;
    static int global_keys = 0;
    // The callbacks capture nothing, so the counters are static. Their initialisers run once per
    // process; setting them here keeps a repeated run of the test from starting with old counts.
    presses = 0;
    global_keys = 0;
    // This window starts at y = 322 and the question box ends at 255, so the box does not cover
    // the button. A click that has no effect was refused because the window is disabled, not
    // because it landed on the box.
    kit::Frame* below = kit::window_create(0, 322, 389, 478);
    kit::add_button(below, 17, 15, "Осциллограф"_cp866, [](kit::Frame*, kit::Control*) -> uint16_t {
        ++presses;
        return 0;
    });
    kit::hotkey_add_global(kit::key_code(platform::scan::HOME), [](kit::Frame*, kit::Control*) {
        ++global_keys;
        return uint16_t{0};
    });
    kit::window_show(below);
    const int bx = below->client.x1 + 17 + 4, by = below->client.y1 + 15 + 7;

    probe([below] { EXPECT_FALSE(kit::frame_enabled(below)); });
    click(bx, by);
    key(platform::scan::HOME);
    // Tab and Enter answer "Нет", which also shows that the click and the Home before them left
    // the focus on "Да".
    key(platform::scan::TAB);
    key(platform::scan::ENTER);
    EXPECT_EQ(ask(), 0);
    EXPECT_EQ(presses, 0);
    EXPECT_EQ(global_keys, 0);
    // Afterwards the window below works again.
    EXPECT_TRUE(kit::frame_enabled(below));
    click(bx, by);
    key(platform::scan::HOME);
    kit_test::run_queue();
    // Exactly one of each: the click and the key refused while the box was open were dropped, not
    // kept for later.
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(global_keys, 1);
}

TEST_F(DialogBoxes, AltXEndsTheProgramFromTheQuestion) {
    // The box itself does not define Alt+X; the exit must be set up before the key is handled.
    shell::define_alt_x_exit();
    key(shell::EXIT_KEY_SCAN, platform::SHIFT_ALT);
    try {
        // In the test the end of the program arrives as a ProgramEnded exception, which leaves
        // through the waiting box. The line after this one is reached only if the box gave an
        // answer instead.
        ask();
        ADD_FAILURE() << "the box returned";
    } catch (const ProgramEnded& ended) {
        EXPECT_EQ(ended.code, 0);
    }
}

TEST_F(DialogBoxes, InputThatEndsCountsAsNo) {
    // Nothing is queued, so the box starves at once. The 0 must come with the recorded title,
    // which tells it from a real "Нет", and the box must still be taken off the screen.
    EXPECT_EQ(ask(), 0);
    ASSERT_EQ(starved_titles().size(), 1u);
    EXPECT_EQ(starved_titles()[0], "Выход из программы"_cp866);
    EXPECT_EQ(kit::frame_top(), nullptr);
}

TEST_F(DialogBoxes, ErrorBoxLooksAsPlaced) {
    probe([] {
        kit::Frame* w = kit::frame_top();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->outer.x1, 170);
        EXPECT_EQ(w->outer.y1, 110);
        EXPECT_EQ(w->outer.x2, 470);
        EXPECT_EQ(w->outer.y2, 220);
        EXPECT_TRUE(title_is(w, "Ошибка"_cp866));
        EXPECT_EQ(w->title_bar, 12);
        EXPECT_EQ(w->title_text, 15);
        EXPECT_TRUE(w->modal);
        EXPECT_TRUE(w->movable);
        EXPECT_NE(w->close_button, nullptr);
        const kit::Control* ok = kit::focused_control(w);
        ASSERT_NE(ok, nullptr);
        EXPECT_STREQ(ok->text, " OK ");
        EXPECT_TRUE(text_shown(w->client.x1 + 120, w->client.y1 + 55, " OK ", 0));
        // The text is centred on a point and not placed in character cells as in the question box.
        // On the screen the point is (170 + 3 + 150, 110 + 22 + 24) = (323,156).
        EXPECT_TRUE(centred_text_shown(w->client.x1 + 150, w->client.y1 + 24,
                                       "Невозможно открыть файл"_cp866, 0));
    });
    key(platform::scan::ENTER);
    const auto before = screen_copy();
    shell::message_box("Невозможно открыть файл"_cp866);
    EXPECT_EQ(screen_copy(), before);
    EXPECT_TRUE(queue().empty());
    EXPECT_TRUE(starved_titles().empty());
    // The text attributes are as they were.
    EXPECT_EQ(kit::text_state.hjustify, kit::HJustify::left);
    EXPECT_EQ(kit::text_state.vjustify, kit::VJustify::top);
}

TEST_F(DialogBoxes, ErrorBoxIsAcknowledgedByEnterEscOkAndClose) {
    const int ok_x = MESSAGE_CX + 120 + 4, ok_y = MESSAGE_CY + 55 + 7;
    const int close_x = shell::MESSAGE_BOX_RECT.x2 - 12, close_y = shell::MESSAGE_BOX_RECT.y1 + 11;
    struct Case {
        const char* name;
        std::function<void()> answer;
    };
    // Each case only queues its input; the box is opened in the loop below. message_box returns no
    // answer, so the proof is that the box is gone, the queue is used up and nothing starved.
    const Case cases[] = {
        {"Enter", [] { key(platform::scan::ENTER); }},
        {"Esc", [] { key(platform::scan::ESC); }},
        {"OK", [=] { click(ok_x, ok_y); }},
        {"close button", [=] { click(close_x, close_y); }},
        {"Tab stays on OK",
         [] {
             key(platform::scan::TAB);
             key(platform::scan::A);
             // Neither Tab nor A may close the box, and the Enter after this must still find the
             // focus on OK.
             probe([] { EXPECT_TRUE(title_is(kit::frame_top(), "Ошибка"_cp866)); });
             key(platform::scan::ENTER);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        queue().clear();
        c.answer();
        shell::message_box("Опция неизвестна"_cp866);
        EXPECT_EQ(kit::frame_top(), nullptr);
        EXPECT_TRUE(queue().empty());
        EXPECT_TRUE(starved_titles().empty());
    }
}

TEST_F(DialogBoxes, ErrorBoxWaitsForTheButtonThatCausedIt) {
    // The left button is still down from the click that led to the error:
    // nothing reaches the box until it is let go.
    kit::dispatch_mouse(
        platform::MouseEvent{platform::MouseEventKind::press, 0, 10, 400, platform::MOUSE_LEFT_BIT},
        0);
    // Set by the probe below. Had the held button not blocked the Enter, the box would have closed
    // before the probe's turn, leaving this false and the queue not empty.
    bool box_seen = false;
    key(platform::scan::ENTER);  // dropped: the button is held
    move(300, 250);
    // The button is let go at (300,250), below the box that ends at y = 220, so the release itself
    // presses nothing.
    release(300, 250);
    probe([&] { box_seen = title_is(kit::frame_top(), "Ошибка"_cp866); });
    key(platform::scan::ESC);
    shell::message_box("Ошибка записи файла"_cp866);
    EXPECT_TRUE(box_seen);
    EXPECT_TRUE(queue().empty());
    EXPECT_TRUE(starved_titles().empty());
}

TEST_F(DialogBoxes, ErrorBoxMovesWithItsText) {
    const int title_x = 250, title_y = shell::MESSAGE_BOX_RECT.y1 + 10;
    press(title_x, title_y);
    // The drag is 100 to the left and 150 down, which takes the corner from (170,110) to (70,260).
    // The text is then looked for relative to the moved client area.
    move(title_x - 100, title_y + 150);
    release(title_x - 100, title_y + 150);
    probe([] {
        const kit::Frame* w = kit::frame_top();
        EXPECT_EQ(w->outer.x1, 70);
        EXPECT_EQ(w->outer.y1, 260);
        EXPECT_TRUE(centred_text_shown(w->client.x1 + 150, w->client.y1 + 24,
                                       "Ошибка чтения файла"_cp866, 0));
    });
    key(platform::scan::ENTER);
    shell::message_box("Ошибка чтения файла"_cp866);
    EXPECT_TRUE(queue().empty());
}

TEST_F(DialogBoxes, ErrorBoxLeavesTheCallersOutputWindowAlone) {
    kit::Frame* panel = kit::window_create(0, 322, 389, 478);
    kit::window_show(panel);
    kit::set_output_window(panel);
    // The box draws text of its own while this window is the output window. The window and the
    // cursor position must both come back, or the caller would go on writing in the wrong place.
    kit::text_goto(30, 10);
    key(platform::scan::ENTER);
    shell::message_box("Опция неизвестна"_cp866);
    EXPECT_EQ(kit::text_state.output_window, panel);
    EXPECT_EQ(kit::text_state.column, 30);
    EXPECT_EQ(kit::text_state.row, 10);
}

}  // namespace
}  // namespace dialogs_test

namespace {

using namespace dialogs_test;

// A text wider than the box is broken between words onto more lines, the box
// growing below the three it holds in place (and as wide as the screen when
// the screen is not tall enough); a word longer than a whole line is broken
// inside itself, and only then. Every word reads back from the screen with
// the font, nothing is drawn outside the box, and the screen comes back.
TEST_F(DialogBoxes, ALongTextIsBrokenBetweenWordsAndTheBoxGrowsToShowAllOfIt) {
    std::string words;
    std::vector<std::string> wide_lines;
    for (int i = 0; i < 200; ++i) words += std::string(i ? " " : "") + "слово"_cp866;
    // The expected lines of the widest case: 15 lines of 13 words and one of 5 make the 200.
    // Thirteen words with their blanks take 77 characters; a fourteenth would make 83, or 664
    // pixels at 8 each, more than the screen is wide.
    for (int line = 0; line < 16; ++line) {
        std::string l;
        for (int i = 0; i < (line < 15 ? 13 : 5); ++i)
            l += std::string(i ? " " : "") + "слово"_cp866;
        wide_lines.push_back(l);
    }
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
        kit::Rect box;
    };
    // Three lines end the box at y = 223 and each further one adds 14: four give 237, six 265,
    // sixteen 405. At 36 characters a line the 200 words would need 34 lines and end at 657, below
    // the screen, hence the full width in the last case. The long word starts on a line of its own
    // and is cut after 36 characters.
    const Case cases[] = {
        {"a reader's reason",
         "Ошибка чтения файла\n"_cp866 +
             std::string("wire data is 8 bits wide; only 1-bit wires are read (pick them with "
                         "--wires)"),
         {"Ошибка чтения файла"_cp866, "wire data is 8 bits wide; only 1-bit",
          "wires are read (pick them with", "--wires)"},
         {170, 110, 470, 237}},
        {"six lines",
         "Файл не является записью sigrok: в архиве нет файла metadata, а без него неизвестны "
         "ни частота, ни имена каналов, ни их число; откройте файл, записанный sigrok-cli или "
         "PulseView, или запись самого анализатора"_cp866,
         {"Файл не является записью sigrok: в"_cp866, "архиве нет файла metadata, а без"_cp866,
          "него неизвестны ни частота, ни имена"_cp866,
          "каналов, ни их число; откройте файл,"_cp866,
          "записанный sigrok-cli или PulseView,"_cp866, "или запись самого анализатора"_cp866},
         {170, 110, 470, 265}},
        {"a word longer than a line",
         "Сбой устройства sigrok:demo:pattern=incremental:limit_samples=777"_cp866,
         {"Сбой устройства"_cp866, "sigrok:demo:pattern=incremental:limi", "t_samples=777"},
         {170, 110, 470, 223}},
        {"one word",
         std::string(60, 'W'),
         {std::string(36, 'W'), std::string(24, 'W')},
         shell::MESSAGE_BOX_RECT},
        {"more than the screen is tall", words, wide_lines, {0, 110, 639, 405}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A light screen, so that black letters beyond the box would show.
        for (int y = 0; y < 480; ++y) platform::hline(0, 639, y, 11);
        // Taken after the fill, so that the comparisons during and after the box are made with the
        // light screen.
        const auto before = screen_copy();
        probe([&] {
            const kit::Frame* w = kit::frame_top();
            // A failed ASSERT leaves only the probe, not the test; the queued Enter still closes
            // the box and the loop goes on.
            ASSERT_TRUE(title_is(w, "Ошибка"_cp866));
            EXPECT_EQ(w->outer.x1, c.box.x1);
            EXPECT_EQ(w->outer.y1, c.box.y1);
            EXPECT_EQ(w->outer.x2, c.box.x2);
            EXPECT_EQ(w->outer.y2, c.box.y2);
            // The text above the button, which lies below its last line.
            const kit::Control* ok = kit::focused_control(const_cast<kit::Frame*>(w));
            ASSERT_NE(ok, nullptr);
            EXPECT_TRUE(text_shown(ok->label_x, ok->label_y, " OK ", 0));
            // The area read stops one pixel above the button, so that " OK " is not taken for a
            // line of the text.
            EXPECT_EQ(
                read_text_lines(px, w->client.x1, w->client.y1, w->client.x2, ok->rect.y1 - 1, 0),
                look_alike(c.lines));
            const auto during = screen_copy();
            // The differing pixels are counted and checked once, so a stray drawing gives one
            // failure with its size and not one for every pixel.
            int outside = 0;
            for (int y = 0; y < 480; ++y)
                for (int x = 0; x < 640; ++x)
                    if (!w->outer.contains(x, y))
                        outside += during[static_cast<size_t>(y) * 640 + x] !=
                                   before[static_cast<size_t>(y) * 640 + x];
            EXPECT_EQ(outside, 0);
        });
        key(platform::scan::ENTER);
        shell::message_box(c.text.c_str());
        EXPECT_EQ(screen_copy(), before);
        EXPECT_TRUE(queue().empty());
    }
}

// A text that not even a box of the whole screen holds keeps to the screen; its
// last line says that more was left out.
TEST_F(DialogBoxes, ATextLongerThanTheWholeScreenEndsInDots) {
    std::string words;
    // 1000 words are more than twice what fits: 29 lines of 16 words hold 464.
    for (int i = 0; i < 1000; ++i) words += "word ";
    probe([] {
        const kit::Frame* w = kit::frame_top();
        EXPECT_EQ(w->outer.x1, 0);
        EXPECT_GE(w->outer.y1, 0);
        EXPECT_EQ(w->outer.x2, 639);
        EXPECT_LE(w->outer.y2, 479);
        const kit::Control* ok = kit::focused_control(const_cast<kit::Frame*>(w));
        ASSERT_NE(ok, nullptr);
        EXPECT_LE(ok->rect.y2, w->client.y2);
        const std::vector<std::string> lines =
            read_text_lines(px, w->client.x1, w->client.y1, w->client.x2, ok->rect.y1 - 1, 0);
        // Three lines make a box 114 pixels tall and each further one adds 14, so 29 lines take
        // 478 of the 480 rows and a thirtieth would not fit. The ASSERT also guards lines[0] and
        // lines.back() below.
        ASSERT_EQ(lines.size(), 29u);
        EXPECT_EQ(lines[0], look_alike(std::string("word word word word word word word word word "
                                                   "word word word word word word")));
        EXPECT_EQ(lines.back().substr(lines.back().size() - 3), "...");
    });
    key(platform::scan::ENTER);
    shell::message_box(words.c_str());
}

TEST_F(DialogBoxes, AFailedDeviceIsNamedInTheErrorBoxOnce) {
    platform::ports_state.failure_pending = true;
    // The message has the form "device: reason". The box is to show only the device, after its own
    // words, so neither the failed call nor its reason may appear in the centred line.
    std::snprintf(platform::ports_state.failure_message,
                  sizeof platform::ports_state.failure_message,
                  "/dev/ttyUSB0: TIOCMGET failed: Input/output error");
    probe([] {
        EXPECT_TRUE(centred_text_shown(MESSAGE_CX + 150, MESSAGE_CY + 24,
                                       "Сбой устройства /dev/ttyUSB0"_cp866, 0));
    });
    key(platform::scan::ENTER);
    shell::report_port_failure();
    EXPECT_TRUE(queue().empty());
    // Told once: a second look finds nothing to say and opens no box.
    shell::report_port_failure();
    // The queue is empty for the second call, so a box opened by it would have starved and left
    // its title in the list checked next.
    EXPECT_EQ(kit::frame_top(), nullptr);
    EXPECT_TRUE(starved_titles().empty());
}

}  // namespace
