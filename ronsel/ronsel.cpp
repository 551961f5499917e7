#include "ronsel/ronsel.h"

#include <string>

#include "platform/ports.h"
#include "platform/video.h"
#include "ronsel/console.h"
#include "ronsel/keys.h"
#include "ronsel/plot.h"
#include "ronsel/probe.h"
#include "ronsel/question.h"

namespace ronsel {

RonselState ronsel_state;

namespace {

// Step of the flow after the start menu has been answered.
Step after_start_menu() {
    if (number_is(ronsel_state.start_channel, MENU_CYCLIC)) {
        ronsel_state.cyclic = true;
        return Step::capture;
    }
    return Step::mode_question;
}

void show_start_menu() {
    console_clear();
    for (std::string_view line : MENU_LINES) console_print_line(line);
    ronsel_state.start_channel = ask_number("");
}

void ask_start_mode() {
    // No clearing: the modes go below the menu.
    console_print_line(MODE_LINES[0]);
    ronsel_state.start_mode = number_from_int(MODE_AUTOMATIC);
    console_print_line(MODE_LINES[1]);
    console_print_line(MODE_LINES[2]);
    ronsel_state.start_mode = ask_number("");
}

void show_status_screen() {
    console_clear();
    console_print(STATUS_CHANNEL_TEXT);
    console_print_line(format_number(ronsel_state.start_channel));
    if (number_is(ronsel_state.start_mode, MODE_AUTOMATIC)) {
        ronsel_state.mode_word = MODE_WORD_AUTOMATIC;
    } else if (number_is(ronsel_state.start_mode, MODE_SINGLE_SHOT)) {
        ronsel_state.mode_word = MODE_WORD_SINGLE_SHOT;
    }
    console_print(STATUS_MODE_TEXT);
    console_print_line(ronsel_state.mode_word);
}

// A wait for the level of `channel`, the start of the measurement that the
// capture continues.
Step wait_for_start(int channel) {
    if (!probe_begin(0)) return Step::device_failure;
    switch (wait_start_condition(channel)) {
        case WaitEnd::condition_met:
            return Step::capture;
        case WaitEnd::escaped:
            // Esc gives up a wait for a level that never comes.
            probe_end();
            return Step::start_menu;
        case WaitEnd::device_failed:
            break;
    }
    probe_end();
    return Step::device_failure;
}

// The start-condition step. Returns false when the program ends here.
bool start_wait(Step& next) {
    const Number& channel = ronsel_state.start_channel;
    if (number_is(channel, MENU_CYCLIC_ZERO)) {
        ronsel_state.cyclic = true;
        next = Step::capture;
        return true;
    }
    for (long c = 1; c <= CHANNEL_COUNT; ++c) {
        if (number_is(channel, c)) {
            next = wait_for_start(static_cast<int>(c));
            return true;
        }
    }
    if (number_is(channel, MENU_EXIT)) return false;
    // Any other answer names no start: ask the menu again rather than spin.
    next = Step::start_menu;
    return true;
}

bool is_quit_key(const platform::KeyStroke& key) {
    return key.ascii == 'Q' || key.ascii == 'q';
}

// Capture, picture and the checks after it. Returns false when the program ends.
bool capture_and_picture(Step& next) {
    console_clear();
    // A cyclic start waits for nothing: its measurement begins here.
    if (!probe.measuring && !probe_begin(SAMPLE_COUNT)) {
        next = Step::device_failure;
        return true;
    }
    const bool captured = capture();
    probe_end();
    // Idle lines of a failed device drawn as the probe's would be a picture
    // of nothing the user connected.
    if (!captured) {
        next = Step::device_failure;
        return true;
    }
    draw_picture(probe.samples);
    // The screen only reaches the user when the display scans it out; on a
    // fast host the next capture would clear a cyclic picture long before
    // that. Two retraces: the frame between them shows the finished picture.
    platform::wait_retrace();
    platform::wait_retrace();
    ++ronsel_state.picture_count;
    if (ronsel_state.after_picture) ronsel_state.after_picture();

    // Only a key already waiting now can end the program; any other is dropped.
    if (std::optional<platform::KeyStroke> key = keys_take()) {
        if (is_quit_key(*key)) return false;
    }
    if (ronsel_state.cyclic) {
        next = Step::capture;
    } else if (number_is(ronsel_state.start_mode, MODE_SINGLE_SHOT)) {
        keys_wait();
        next = Step::start_menu;
    } else if (number_is(ronsel_state.start_mode, MODE_AUTOMATIC)) {
        next = Step::start_wait;  // the picture stays up while waiting
    } else {
        return false;
    }
    return true;
}

// Names the device and says why it failed (the platform's words), then
// waits for a key, so that the reason stays up until the user has read it.
void report_device_failure() {
    console_clear();
    std::string message;
    platform::port_take_failure(message);
    // The platform's message begins with the device, then the reason.
    const size_t colon = message.find(": ");
    console_print(DEVICE_FAILURE_TEXT);
    console_print_line(platform::utf8_to_cp866(message.substr(0, colon)));
    if (colon != std::string::npos)
        console_print_line(platform::utf8_to_cp866(message.substr(colon + 2)));
    keys_wait();
}

}  // namespace

void ronsel_reset() {
    ronsel_state = RonselState{};
}

int ronsel_program() {
    // Start: the two-colour mode clears the screen; the sample array is
    // static and always complete.
    platform::video_set_mode(platform::VideoMode::cga_640x200x2);
    console_clear();

    const Number port = ask_number(PORT_QUESTION);
    probe.status_port = number_is(port, LPT2_ANSWER) ? LPT2_STATUS_PORT : LPT1_STATUS_PORT;

    Step step = Step::start_menu;
    for (;;) {
        if (ronsel_state.before_step) ronsel_state.before_step(step);
        switch (step) {
            case Step::start_menu:
                show_start_menu();
                step = after_start_menu();
                break;
            case Step::mode_question:
                ask_start_mode();
                step = Step::status_screen;
                break;
            case Step::status_screen:
                show_status_screen();
                step = Step::start_wait;
                break;
            case Step::start_wait:
                if (!start_wait(step)) return 0;
                break;
            case Step::capture:
                if (!capture_and_picture(step)) return 0;
                break;
            case Step::device_failure:
                report_device_failure();
                step = Step::start_menu;
                break;
        }
    }
}

}  // namespace ronsel
