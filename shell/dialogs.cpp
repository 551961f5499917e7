#include "shell/dialogs.h"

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

void message_box(const char* text_cp866) {
    const SavedText saved;
    dialog_state.dialog_answer = DIALOG_UNANSWERED;
    // Raised by a held key (Enter on a name that cannot be opened): the box
    // waits for the release, and that key's repeats do not answer it.
    platform::keyboard_drop_repeats_of_held_key();
    kit::wait_released();
    kit::set_pointer_shape(platform::PointerShape::arrow);
    kit::Frame* w = create_box(MESSAGE_BOX_RECT, "Ошибка"_cp866, kit::ERROR_TITLE_BAR);
    if (w == nullptr) return;
    kit::window_set_modal(w, true);
    kit::window_set_movable(w, true);
    kit::add_button(w, MESSAGE_OK_X, MESSAGE_OK_Y, " OK ", answer_no);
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
        const std::string text = text_cp866 != nullptr ? text_cp866 : "";
        std::vector<std::string> lines;
        for (size_t at = 0; lines.size() < MESSAGE_MAX_LINES;) {
            const size_t end = text.find('\n', at);
            lines.push_back(text.substr(at, end == std::string::npos ? end : end - at));
            if (end == std::string::npos) break;
            at = end + 1;
        }
        const int first_y =
            MESSAGE_TEXT_Y - static_cast<int>(lines.size() - 1) * MESSAGE_LINE_PITCH / 2;
        for (size_t i = 0; i < lines.size(); ++i) {
            // A text wider than the box is cut at its edge: drawn beyond it, it
            // would stay on the screen after the box has gone.
            std::string& line = lines[i];
            const int room = 2 * MESSAGE_TEXT_CENTRE_X - 8;
            while (!line.empty() && kit::text_width(line.c_str(), kit::FontId::f8x14) > room)
                line.pop_back();
            kit::draw_text(w->client.x1 + MESSAGE_TEXT_CENTRE_X,
                           w->client.y1 + first_y + static_cast<int>(i) * MESSAGE_LINE_PITCH,
                           line.c_str());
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
