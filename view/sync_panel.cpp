/*
 * Draws the sync letters and edge symbols at fixed screen positions and turns clicks on them into
 * settings. The click handlers work from the pointer's x alone, so their arithmetic has to match
 * the drawing coordinates and the click areas set in build_sync_panel. The choice lives in
 * core::settings, and the drawing functions read their colours from there, so a setting is stored
 * before its redraw.
 */
#include "view/sync_panel.h"

#include <algorithm>

#include "core/settings.h"
#include "kit/controls.h"
#include "kit/event.h"
#include "kit/frame.h"
#include "kit/graphics.h"
#include "kit/palette.h"
#include "kit/pointer.h"
#include "kit/text.h"
#include "platform/text.h"
#include "view/screen_text.h"
#include "view/view_state.h"

namespace view {

using platform::operator""_cp866;

namespace {

constexpr int LETTER_Y = 270;
constexpr kit::colour_t CHOSEN = kit::LIGHT_GREEN;
constexpr kit::colour_t OTHER = kit::LIGHT_BLUE;
constexpr kit::colour_t LABEL = kit::LIGHT_GREY;
constexpr int FALLING_FROM_X = 54;  // clicks from here on pick the falling edge

// Screen y grows downwards, so the line from 307 to 295 goes up.
void rising_symbol(kit::colour_t colour) {
    kit::draw_line(30, 307, 37, 307, colour);
    kit::draw_line(37, 307, 37, 295, colour);
    kit::draw_line(37, 295, 43, 295, colour);
}

void falling_symbol(kit::colour_t colour) {
    kit::draw_line(60, 295, 67, 295, colour);
    kit::draw_line(67, 295, 67, 307, colour);
    kit::draw_line(67, 307, 73, 307, colour);
}

}  // namespace

int sync_letter_x(int channel) {
    const int n = strip_geometry().channels;
    // With four channels the letters stand at x 17, 37, 57 and 77; with three the step is 26 and
    // they stand at 20, 46 and 72.
    return (80 / n) * channel + 30 / n + 10;
}

void draw_sync_letters() {
    const int n = strip_geometry().channels;
    for (int i = 0; i < n; ++i) {
        const char letter[2] = {static_cast<char>('A' + i), '\0'};
        draw_screen_text(sync_letter_x(i), LETTER_Y, letter,
                         (core::settings.sync_channel_mask >> i) & 1 ? CHOSEN : OTHER);
    }
}

// A level other than 0 or 1 would show neither symbol as chosen.
void draw_edge_symbols() {
    kit::ScreenScope screen;
    rising_symbol(core::settings.sync_level == 0 ? CHOSEN : OTHER);
    falling_symbol(core::settings.sync_level == 1 ? CHOSEN : OTHER);
}

uint16_t choose_sync_channel(kit::Frame*, kit::Control*) {
    const int n = strip_geometry().channels;
    // Undoes the letter spacing: with four channels x = 55 gives 45 / 20 = 2, letter C. The clamp
    // matters with three, where x = 88 gives 78 / 26 = 3, one past the last channel. The index is
    // taken before wait_released, so moving the pointer before the release does not change the
    // choice.
    const int i = std::clamp((kit::event_state.mouse_x - 10) / (80 / n), 0, n - 1);
    kit::wait_released();
    // The whole mask is replaced, which leaves exactly one sync channel; all letters are then
    // redrawn so that the former choice loses its colour.
    core::settings.sync_channel_mask = static_cast<uint8_t>(1u << i);
    kit::pointer_hide();
    draw_sync_letters();
    kit::pointer_show();
    restore_output_window(kit::text_state.output_window);
    return 0;
}

uint16_t choose_sync_level(kit::Frame*, kit::Control*) {
    // The rising symbol ends at x 43 and the falling one starts at 60, so the dividing line lies
    // in the space between them.
    const uint8_t level = kit::event_state.mouse_x >= FALLING_FROM_X ? 1 : 0;
    kit::wait_released();
    if (level != core::settings.sync_level) {
        kit::pointer_hide();
        core::settings.sync_level = level;
        draw_edge_symbols();
        kit::pointer_show();
    } else {
        core::settings.sync_level = level;
    }
    return 0;
}

void build_sync_panel(kit::Frame* w) {
    draw_screen_text(25, 252, "Синхро:"_cp866, LABEL);
    draw_sync_letters();
    draw_edge_symbols();
    if (w == nullptr) return;
    // The area starts at x 10, the same origin that choose_sync_channel subtracts.
    kit::add_click_area(w, kit::rect_from_screen(w, kit::Rect{10, 272, 88, 284}),
                        choose_sync_channel);
    kit::add_click_area(w, kit::rect_from_screen(w, kit::Rect{29, 293, 76, 308}),
                        choose_sync_level);
}

}  // namespace view
