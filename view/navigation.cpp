/*
 * Moves the view by reading the current start sample, working out a target and handing it to
 * set_position_slider. The step and page handlers count in samples and stop at 0 and at
 * view_state.slider_maximum. The searches compare sample bytes under a channel mask and leave the
 * view alone while there is no buffer. The scrolls also serve mark_drag, which calls them in a
 * loop without a control.
 */
#include "view/navigation.h"

#include <array>

#include "core/settings.h"
#include "kit/controls.h"
#include "kit/hotkey.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "view/position.h"
#include "view/view_state.h"

namespace view {

namespace {

uint16_t page_size() {
    return core::settings.zoom_x2 ? SAMPLES_ZOOM : SAMPLES_NORMAL;
}

// A step from one of the view's picture buttons shows the button pressed.
struct PressedLook {
    // The destructor draws the button released again, so a scroll that opens with a PressedLook
    // shows it down through the retrace wait and the redraw. Any other control, or none, leaves
    // button null and nothing is drawn.
    explicit PressedLook(kit::Control* c)
        : button(c != nullptr && c->kind == kit::ControlKind::picture_button ? c : nullptr) {
        if (button) kit::draw_button_face(button, true);
    }
    ~PressedLook() {
        if (button) kit::draw_button_face(button, false);
    }
    PressedLook(const PressedLook&) = delete;
    PressedLook& operator=(const PressedLook&) = delete;
    kit::Control* button;
};

// A handler is given no channel number, so each channel has its own instance; channel 2 searches
// with mask 0x04.
template <int CHANNEL>
uint16_t next_change_of_channel(kit::Frame*, kit::Control*) {
    find_next_change(static_cast<uint8_t>(1u << CHANNEL));
    return 0;
}

constexpr std::array<kit::Handler, 8> NEXT_CHANGE_KEYS = {
    next_change_of_channel<0>, next_change_of_channel<1>, next_change_of_channel<2>,
    next_change_of_channel<3>, next_change_of_channel<4>, next_change_of_channel<5>,
    next_change_of_channel<6>, next_change_of_channel<7>,
};

}  // namespace

uint16_t scroll_left(kit::Frame*, kit::Control* control) {
    PressedLook look(control);
    uint16_t v = position_slider_value();
    // Testing first keeps the unsigned result from wrapping: from 1 the step goes to 0, not to
    // 65535.
    v = v >= SCROLL_STEP ? static_cast<uint16_t>(v - SCROLL_STEP) : uint16_t{0};
    // Without this wait the loop in mark_drag would scroll as fast as the redraw allows.
    platform::wait_retrace();
    set_position_slider(v);
    return 0;
}

uint16_t scroll_right(kit::Frame*, kit::Control* control) {
    PressedLook look(control);
    const uint16_t v = position_slider_value();
    const uint16_t maximum = view_state.slider_maximum;
    // The sum is an int and cannot wrap. With a maximum of 59744, a step from 59743 gives 59745
    // and is cut to 59744.
    const uint16_t to =
        v + SCROLL_STEP < maximum ? static_cast<uint16_t>(v + SCROLL_STEP) : maximum;
    platform::wait_retrace();
    set_position_slider(to);
    return 0;
}

uint16_t page_forward(kit::Frame*, kit::Control*) {
    const uint16_t v = position_slider_value();
    const uint16_t maximum = view_state.slider_maximum;
    const int to = v + page_size();
    set_position_slider(to < maximum ? static_cast<uint16_t>(to) : maximum);
    return 0;
}

uint16_t page_back(kit::Frame*, kit::Control*) {
    const uint16_t v = position_slider_value();
    const uint16_t n = page_size();
    set_position_slider(v >= n ? static_cast<uint16_t>(v - n) : uint16_t{0});
    return 0;
}

uint16_t go_to_start(kit::Frame*, kit::Control*) {
    set_position_slider(0);
    return 0;
}

uint16_t go_to_end(kit::Frame*, kit::Control*) {
    const uint8_t* s = sample_buffer();
    if (s == nullptr) return 0;
    const uint8_t mask = core::settings.channel_mask;
    const uint8_t r = s[SAMPLE_COUNT - 1] & mask;
    const int span = view_state.samples_on_screen;
    int d = 0;
    // Scans back for the last sample whose enabled channels differ from the final one. If none is
    // found down to span + 1, d stays 0 and the view goes to the start.
    for (int c = SAMPLE_COUNT - 2; c >= span + 1; --c) {
        if ((s[c] & mask) != r) {
            // With 256 samples on screen and c = 999, d is 1001 and the view starts at 745, so
            // sample 999 falls in cell 254 and the final level begins in cell 255.
            d = c + 2;  // the last change in the second-to-last column
            break;
        }
    }
    set_position_slider(d > span ? static_cast<uint16_t>(d - span) : uint16_t{0});
    return 0;
}

void find_next_change(uint8_t channel_mask) {
    const uint8_t* s = sample_buffer();
    if (s == nullptr) return;
    const uint16_t v = position_slider_value();
    const uint8_t r = s[v] & channel_mask;
    uint16_t to = v;
    // Each sample is compared with the level at the view start, not with its neighbour, and a
    // difference in one masked bit is enough. A hit beyond the slider maximum is brought down to
    // it by set_position_slider.
    for (int i = v; i < SAMPLE_COUNT; ++i) {
        if ((s[i] & channel_mask) != r) {
            to = static_cast<uint16_t>(i);
            break;
        }
    }
    set_position_slider(to);
}

uint16_t next_change_button(kit::Frame* frame, kit::Control* control) {
    if (frame != nullptr && control != nullptr) kit::button_track(frame, control);
    find_next_change(core::settings.channel_mask);
    return 0;
}

void define_navigation_keys() {
    using kit::key_code;
    namespace scan = platform::scan;
    kit::hotkey_add_global(key_code(scan::PGDN), page_forward);
    kit::hotkey_add_global(key_code(scan::PGUP), page_back);
    kit::hotkey_add_global(key_code(scan::END), go_to_end);
    kit::hotkey_add_global(key_code(scan::HOME), go_to_start);
    kit::hotkey_add_global(key_code(scan::RIGHT), scroll_right);
    kit::hotkey_add_global(key_code(scan::LEFT), scroll_left);
    const int n = strip_geometry().channels;
    for (int i = 0; i < n; ++i) {
        // Scan codes run on from F1, so channel i takes F1 + i. The channel count is read once,
        // when the keys are defined.
        kit::hotkey_add_global(key_code(static_cast<uint8_t>(scan::F1 + i), platform::SHIFT_LEFT),
                               NEXT_CHANGE_KEYS[i]);
    }
}

}  // namespace view
