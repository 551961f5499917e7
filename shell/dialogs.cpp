#include "shell/dialogs.h"

#include <algorithm>
#include <string>
#include <vector>

#include "kit/controls.h"
#include "kit/event.h"
#include "kit/frame.h"
#include "kit/graphics.h"
#include "kit/hotkey.h"
#include "kit/palette.h"
#include "kit/pointer.h"
#include "kit/screen_scope.h"
#include "kit/text.h"
#include "platform/keyboard.h"
#include "platform/ports.h"
#include "platform/text.h"
#include "platform/video.h"

namespace shell {

using platform::operator""_cp866;

DialogState dialog_state;

void dialogs_reset() {
    dialog_state = DialogState{};
}

namespace {

// The command that opened a box may be in the middle of printing somewhere:
// it gets its text attributes and output window back afterwards.
class SavedText {
  public:
    SavedText()
        : saved_(kit::text_state),
          serial_(saved_.output_window != nullptr ? saved_.output_window->serial : 0) {}
    ~SavedText() {
        if (saved_.output_window != nullptr && !kit::frame_alive(saved_.output_window, serial_)) {
            saved_.output_window = nullptr;
        }
        kit::text_state = saved_;
    }
    SavedText(const SavedText&) = delete;
    SavedText& operator=(const SavedText&) = delete;

  private:
    kit::TextState saved_;
    uint32_t serial_;
};

kit::Frame* create_box(const kit::Rect& outer, const char* title_cp866, kit::colour_t title_bar) {
    kit::Frame* w = kit::window_create(outer.x1, outer.y1, outer.x2, outer.y2);
    if (w == nullptr) return nullptr;
    kit::window_set_font(w, kit::FontId::f8x14);
    kit::window_set_title(w, title_cp866);
    kit::window_set_title_colours(w, title_bar, kit::TITLE_TEXT);
    kit::window_set_close_action(w, answer_no);
    return w;
}

// The box's own loop until it is answered. A box that went away without an
// answer, or input that ended for good, counts as "Нет".
void wait_for_answer(kit::Frame* w) {
    const uint32_t serial = w->serial;
    kit::exec(w);
    if (dialog_state.dialog_answer == DIALOG_UNANSWERED) dialog_state.dialog_answer = DIALOG_NO;
    if (kit::frame_alive(w, serial)) kit::window_close(w);
}

uint16_t answer(kit::Frame* frame, kit::Control* control, uint8_t value) {
    // A picture button is followed while it is held, like a push button; let
    // go beside it, it has not been pressed.
    if (control != nullptr && control->kind == kit::ControlKind::picture_button &&
        !kit::button_track(frame, control)) {
        return 0;
    }
    dialog_state.dialog_answer = value;
    kit::done(frame, value);
    return 0;
}

}  // namespace

uint16_t answer_no(kit::Frame* frame, kit::Control* control) {
    return answer(frame, control, DIALOG_NO);
}

uint16_t answer_yes(kit::Frame* frame, kit::Control* control) {
    return answer(frame, control, DIALOG_YES);
}

int confirm_box(const char* title_cp866, const char* question_cp866) {
    const SavedText saved;
    dialog_state.dialog_answer = DIALOG_UNANSWERED;
    // Everything on screen rests while the question is open: the menus, the
    // panel, the view, and the keys that belong to them.
    kit::frames_set_enabled(false);
    kit::Frame* w = create_box(CONFIRM_BOX_RECT, title_cp866, kit::TITLE_BAR);
    if (w == nullptr) {
        // No frame left to ask in: nothing is done that needed a "Да".
        kit::frames_set_enabled(true);
        return 0;
    }
    // "Да" first: the focus starts on it, so Enter answers "Да".
    kit::add_button(w, CONFIRM_YES_X, CONFIRM_BUTTON_Y, "Да"_cp866, answer_yes);
    kit::add_button(w, CONFIRM_NO_X, CONFIRM_BUTTON_Y, "Нет"_cp866, answer_no);
    kit::window_show(w);
    kit::set_output_window(w);
    kit::text_set_opaque(false);
    kit::text_set_colour(kit::TEXT);
    kit::text_goto(CONFIRM_TEXT_COLUMN, CONFIRM_TEXT_ROW);
    kit::text_write(question_cp866);

    wait_for_answer(w);
    kit::frames_set_enabled(true);
    return dialog_state.dialog_answer - 1;
}

namespace {

// Where the error box lies, and its text and button in its client area.
struct MessageLayout {
    kit::Rect outer = MESSAGE_BOX_RECT;
    int centre_x = MESSAGE_TEXT_CENTRE_X;
    int first_y = MESSAGE_TEXT_Y;
    int ok_x = MESSAGE_OK_X;
    int ok_y = MESSAGE_OK_Y;
    std::vector<std::string> lines;
};

// The box as it is for up to three lines; taller for more; as wide as the
// screen when the usual width would need more lines than the screen is tall.
// Kept on the screen by moving it up. Only a text that not even the whole
// screen holds (some 2000 characters) loses its last lines, marked "...".
MessageLayout message_layout(const char* text_cp866) {
    const int screen_width = platform::video.width, screen_height = platform::video.height;
    MessageLayout m;
    for (const bool wide : {false, true}) {
        m = MessageLayout{};
        if (wide) {
            m.outer.x1 = 0;
            m.outer.x2 = screen_width - 1;
            m.centre_x += (screen_width - kit::rect_width(MESSAGE_BOX_RECT)) / 2;
        }
        m.lines = kit::wrap_text(text_cp866, kit::FontId::f8x14, 2 * m.centre_x - 8);
        const int count = static_cast<int>(m.lines.size());
        const int in_place = std::min(count, static_cast<int>(MESSAGE_LINES_IN_PLACE));
        m.first_y = MESSAGE_TEXT_Y - (in_place - 1) * MESSAGE_LINE_PITCH / 2;
        m.ok_x = MESSAGE_OK_X + m.centre_x - MESSAGE_TEXT_CENTRE_X;
        // The button's raised edge (5 pixels above its label) stays clear of
        // the last line's cells.
        m.ok_y = std::max(MESSAGE_OK_Y, m.first_y + count * MESSAGE_LINE_PITCH + 6);
        m.outer.y2 += m.ok_y - MESSAGE_OK_Y;
        if (kit::rect_height(m.outer) <= screen_height) break;
    }
    const int over = kit::rect_height(m.outer) - screen_height;
    if (over > 0) {
        const size_t dropped =
            static_cast<size_t>((over + MESSAGE_LINE_PITCH - 1) / MESSAGE_LINE_PITCH);
        m.lines.resize(m.lines.size() - dropped);
        std::string& last = m.lines.back();
        last = last.substr(
                   0, std::min(last.size(), static_cast<size_t>((2 * m.centre_x - 8) / 8 - 3))) +
               "...";
        const int less = static_cast<int>(dropped) * MESSAGE_LINE_PITCH;
        m.outer.y2 -= less;
        m.ok_y -= less;
    }
    const int past_bottom = m.outer.y2 - (screen_height - 1);
    if (past_bottom > 0) {
        const int up = std::min(past_bottom, m.outer.y1);
        m.outer.y1 -= up;
        m.outer.y2 -= up;
    }
    return m;
}

}  // namespace

void message_box(const char* text_cp866) {
    const SavedText saved;
    dialog_state.dialog_answer = DIALOG_UNANSWERED;
    // Raised by a held key (Enter on a name that cannot be opened): the box
    // waits for the release, and that key's repeats do not answer it.
    platform::keyboard_drop_repeats_of_held_key();
    kit::wait_released();
    kit::set_pointer_shape(platform::PointerShape::arrow);
    const MessageLayout m = message_layout(text_cp866);
    kit::Frame* w = create_box(m.outer, "Ошибка"_cp866, kit::ERROR_TITLE_BAR);
    if (w == nullptr) return;
    kit::window_set_modal(w, true);
    kit::window_set_movable(w, true);
    kit::add_button(w, m.ok_x, m.ok_y, " OK ", answer_no);
    kit::hotkey_add(w, kit::key_code(platform::scan::ESC), answer_no, false);
    kit::window_show(w);

    // The text is drawn in screen pixels; moving the box takes it along.
    {
        const kit::ScreenScope screen;
        kit::text_set_font(kit::FontId::f8x14);
        kit::text_set_opaque(false);
        kit::text_set_colour(kit::TEXT);
        kit::text_set_justify(kit::HJustify::centre, kit::VJustify::top);
        // Each line is centred; the lines of a longer text start higher, so that
        // all of them stay above the button.
        for (size_t i = 0; i < m.lines.size(); ++i) {
            kit::draw_text(w->client.x1 + m.centre_x,
                           w->client.y1 + m.first_y + static_cast<int>(i) * MESSAGE_LINE_PITCH,
                           m.lines[i].c_str());
        }
    }

    wait_for_answer(w);
}

void report_port_failure() {
    std::string message;
    if (!platform::port_take_failure(message)) return;
    // The platform's message begins with the device, then the reason.
    const size_t colon = message.find(": ");
    const std::string device = platform::utf8_to_cp866(message.substr(0, colon));
    message_box((std::string("Сбой устройства "_cp866) + device).c_str());
}

}  // namespace shell
