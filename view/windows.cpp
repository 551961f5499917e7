/*
 * Builds the channel window and the waveform window and connects their areas, buttons and slider
 * to the handlers that run the view. Both windows take their rows from strip_geometry, so a
 * channel's letter, live strip and trace line up. Each builder stores its window in view_state,
 * shows it, draws the fixed parts in screen pixels and then adds controls in window coordinates.
 * Switching a channel changes its flag first and then redraws or clears its row in both windows.
 */
#include "view/windows.h"

#include <algorithm>

#include "acquire/acquire_state.h"
#include "acquire/channel_masks.h"
#include "kit/controls.h"
#include "kit/event.h"
#include "kit/frame.h"
#include "kit/graphics.h"
#include "kit/palette.h"
#include "kit/pointer.h"
#include "kit/slider.h"
#include "kit/text.h"
#include "platform/text.h"
#include "view/channel_drawing.h"
#include "view/mark_drag.h"
#include "view/navigation.h"
#include "view/position.h"
#include "view/screen_text.h"
#include "view/sync_panel.h"
#include "view/view_state.h"

namespace view {

using platform::operator""_cp866;

namespace {

// Returns null when the window cannot be created; the builders store that null and stop, and
// print_status_number tests for it.
kit::Frame* make_window(const kit::Rect& r) {
    kit::Frame* w = kit::window_create(r.x1, r.y1, r.x2, r.y2);
    if (w == nullptr) return nullptr;
    kit::window_set_colours(w, kit::LIGHT_BLUE, kit::BLUE, kit::BLUE);
    kit::window_set_text_colour(w, kit::WHITE);
    kit::window_set_font(w, kit::FontId::f8x14);
    return w;
}

// Only bit 0 of a flag counts as enabled.
bool channel_enabled(uint8_t channel) {
    return (acquire::acquire_state.channel_flags[channel] & 1) != 0;
}

// The picture buttons of the position bar, in the waveform window's client area.
kit::Control* add_bar_button(kit::Frame* w, const kit::Rect& screen, const kit::PictureItem* items,
                             int count, kit::Handler handler) {
    return kit::add_picture_button(w, kit::rect_from_screen(w, screen), items, count, handler);
}

}  // namespace

void draw_channel_letter(uint8_t channel) {
    const StripGeometry g = strip_geometry();
    const char letter[2] = {static_cast<char>('A' + channel), '\0'};
    // With four channels the letters stand 20, 68, 116 and 164 pixels below the window's top edge.
    draw_screen_text(10, CHANNEL_WINDOW.y1 + g.height / 2 + channel * g.pitch, letter,
                     channel_enabled(channel) ? kit::LIGHT_GREEN : kit::LIGHT_BLUE);
}

void build_channel_window() {
    kit::Frame* w = make_window(CHANNEL_WINDOW);
    view_state.channel_window = w;
    if (w == nullptr) return;
    kit::window_show(w);
    kit::set_output_window(w);
    const StripGeometry g = strip_geometry();
    {
        kit::ScreenScope screen;
        for (int i = 0; i < g.channels; ++i) {
            const int c = i * g.pitch;
            // With four channels the second strip's box spans y 76 to 118 and its inside 77 to
            // 117, which leaves four pixels free above and below the trace rows 81 to 113.
            kit::draw_3d_box(22, 28 + c, 90, 30 + g.height + c, kit::BLUE, kit::LIGHT_BLUE);
            kit::fill_box(23, 29 + c, 89, 29 + c + g.height, 0);
        }
        const int y = g.separator_y();
        kit::draw_line(2, y, 98, y, 0);
        kit::draw_line(3, y + 1, 97, y + 1, kit::LIGHT_BLUE);
    }
    for (int i = 0; i < g.channels; ++i) {
        const auto channel = static_cast<uint8_t>(i);
        draw_channel_letter(channel);
        draw_live_channel(channel);
        const int c = i * g.pitch;
        // The cast picks the handler overload of toggle_channel. Every strip registers the same
        // one, as it works out the channel from the pointer's y.
        kit::add_click_area(w, kit::rect_from_outer(w, kit::Rect{6, c + 7, 89, g.height + c + 7}),
                            static_cast<kit::Handler>(toggle_channel));
    }
    build_sync_panel(w);
}

void build_waveform_window() {
    kit::set_viewport(0, 0, 639, 479, true);
    kit::Frame* w = make_window(WAVEFORM_WINDOW);
    view_state.waveform_window = w;
    if (w == nullptr) return;
    // A rebuilt window starts with this limit both here and in the slider; view_refresh later sets
    // the one that fits the data.
    view_state.slider_maximum = INITIAL_MAXIMUM;
    // The slider works directly on view_state.view_start, so its value and the view start are one
    // variable. Subtracting the client origin turns screen position (120, 302) into window
    // coordinates.
    view_state.position_slider = kit::add_slider(
        w, 120 - w->client.x1, 302 - w->client.y1, 481, kit::Orientation::horizontal,
        &view_state.view_start, INITIAL_MAXIMUM, 1, on_position_changed);
    kit::window_show(w);
    kit::set_output_window(w);

    // The status line, white on the window's blue.
    kit::text_set_opaque(false);
    // The label lengths must agree with the columns print_status_number writes to: 1 plus 8
    // characters gives START_COLUMN 9, and five digits, two spaces and 7 characters more give
    // MARK_COLUMN 23.
    kit::text_goto(1, STATUS_ROW);
    kit::text_printf("%s%05u  %s%05u", "Начало: "_cp866,
                     static_cast<unsigned>(view_state.view_start), "Метка: "_cp866,
                     static_cast<unsigned>(view_state.view_mark));
    // Column 51 plus a label of 7 characters gives LENGTH_COLUMN 58.
    kit::text_goto(51, STATUS_ROW);
    kit::text_printf("%s%05u", "Длина: "_cp866, static_cast<unsigned>(view_state.record_length));

    const StripGeometry g = strip_geometry();
    {
        kit::ScreenScope screen;
        for (int i = 0; i < g.channels; ++i) {
            const int c = i * g.pitch;
            kit::draw_3d_box(110, 28 + c, 626, 30 + g.height + c, kit::BLUE, kit::LIGHT_BLUE);
            kit::fill_box(111, 29 + c, 625, 29 + c + g.height, 0);
        }
        const int y = g.separator_y();
        kit::draw_line(104, y, 634, y, 0);
        kit::draw_line(105, y + 1, 633, y + 1, kit::LIGHT_BLUE);
    }

    // The position bar: two double-triangle buttons either side of the slider
    // and the next-change button (a triangle and a bar) at the right end.
    using kit::Picture;
    const kit::PictureItem left[] = {{Picture::triangle_left, 4, 5, 0},
                                     {Picture::triangle_left, 8, 5, 0}};
    const kit::PictureItem right[] = {{Picture::triangle_right, 4, 5, 0},
                                      {Picture::triangle_right, 8, 5, 0}};
    const kit::PictureItem next[] = {{Picture::triangle_right, 5, 5, 0}, {Picture::bar, 9, 4, 0}};
    view_state.scroll_left_button = add_bar_button(w, {104, 302, 120, 318}, left, 2, scroll_left);
    view_state.scroll_right_button =
        add_bar_button(w, {601, 302, 617, 318}, right, 2, scroll_right);
    view_state.next_change_button =
        add_bar_button(w, {617, 302, 633, 318}, next, 2, next_change_button);

    define_navigation_keys();
    // The area begins at TRACE_X because mark_drag takes a pointer left of it as a request to
    // scroll.
    kit::add_click_area(
        w, kit::rect_from_screen(w, kit::Rect{TRACE_X, 29, 623, g.channels * g.pitch + 29}),
        mark_drag);
}

void toggle_channel(uint8_t channel) {
    const StripGeometry g = strip_geometry();
    if (channel >= g.channels) return;
    // Writes a plain 0 or 1, so other bits of the flag do not survive a toggle.
    acquire::acquire_state.channel_flags[channel] = channel_enabled(channel) ? 0 : 1;
    acquire::update_channel_masks();

    // The range check has already returned for a bad channel, so from here each path reaches
    // release_area, which gets the previous protection back.
    const kit::PointerProtection previous = kit::protect_area(kit::Rect{0, 22, 636, 320});
    // This reads the flag just changed: a channel now on is drawn, one now off is cleared.
    if (channel_enabled(channel)) {
        draw_live_channel(channel);
        draw_channel(channel);
    } else {
        const int y0 = g.trace_top(channel);
        kit::ScreenScope screen;
        // Clears only the rows from trace_top to trace_bottom, so the box around the strip stays.
        kit::fill_box(LIVE_X, y0, LIVE_X + 64, y0 + g.height - 8, 0);
        // The width of 512 covers a full trace at either zoom: 256 samples of 2 pixels or 128 of
        // 4.
        kit::fill_box(TRACE_X, y0, TRACE_X + 512, y0 + g.height - 8, 0);
    }
    draw_channel_letter(channel);
    restore_output_window(kit::text_state.output_window);
    kit::release_area(previous);
}

uint16_t toggle_channel(kit::Frame*, kit::Control*) {
    const StripGeometry g = strip_geometry();
    // With four channels the pitch is 48, so a pointer 100 pixels below the window's top gives 100
    // / 48 = 2, channel C. The index is fixed before the wait for the release.
    const int i =
        std::clamp((kit::event_state.mouse_y - CHANNEL_WINDOW.y1) / g.pitch, 0, g.channels - 1);
    kit::wait_released();
    toggle_channel(static_cast<uint8_t>(i));
    return 0;
}

}  // namespace view
