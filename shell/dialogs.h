#pragma once
// The two boxes every command talks to the user through: the question box
// with "Да" and "Нет", and the error box titled "Ошибка". Both run their own
// event loop until they are answered, so the calling command simply waits for
// the answer; nothing of them is left once they return.
#include <cstddef>
#include <cstdint>

#include "kit/types.h"

namespace shell {

// What the open box was answered with.
constexpr uint8_t DIALOG_UNANSWERED = 0;
constexpr uint8_t DIALOG_NO = 1;  // "Нет", " OK ", the close button
constexpr uint8_t DIALOG_YES = 2;

// Where the boxes lie (outer borders, screen pixels) and where their buttons'
// labels and texts go (client area).
constexpr kit::Rect CONFIRM_BOX_RECT{155, 150, 485, 255};
constexpr int CONFIRM_YES_X = 107;
constexpr int CONFIRM_NO_X = 177;
constexpr int CONFIRM_BUTTON_Y = 55;
constexpr int CONFIRM_TEXT_COLUMN = 4;
constexpr int CONFIRM_TEXT_ROW = 2;
constexpr kit::Rect MESSAGE_BOX_RECT{170, 110, 470, 220};
constexpr int MESSAGE_OK_X = 120;
constexpr int MESSAGE_OK_Y = 55;
constexpr int MESSAGE_TEXT_CENTRE_X = 150;
constexpr int MESSAGE_TEXT_Y = 24;
// A text of several lines ("\n" between them, or broken between words where
// a line would not fit): up to three lie in the box as it is, 14 pixels apart
// and centred around the place of one. More make the box taller, the button
// moving down below them; a text that would not fit on the screen so is
// given a box as wide as the screen.
constexpr size_t MESSAGE_LINES_IN_PLACE = 3;
constexpr int MESSAGE_LINE_PITCH = 14;

struct DialogState {
    uint8_t dialog_answer = DIALOG_UNANSWERED;
};
extern DialogState dialog_state;
void dialogs_reset();

// Asks `question` under `title` (code page 866; a line that begins with 03h is
// centred in the box). 1 for "Да", 0 for "Нет" or the close button. Every
// frame on screen rests until the answer.
int confirm_box(const char* title_cp866, const char* question_cp866);

// Shows `text` in the error box, every word of it (lines end at "\n" and are
// broken between words where they would not fit), and returns once the user
// acknowledged it (" OK ", Enter, Esc or the close button). It first waits
// until the click or key that led to the error is let go, so that it cannot
// also close the box.
void message_box(const char* text_cp866);

// After a measurement: when the probe's device failed during it, says so in
// the error box, naming the device ("Сбой устройства" and the device).
void report_port_failure();

// The buttons' handlers; answer_no is also the close action of both boxes and
// the Esc key of the error box. Return 0.
uint16_t answer_no(kit::Frame* frame, kit::Control* control);
uint16_t answer_yes(kit::Frame* frame, kit::Control* control);

}  // namespace shell
