/*
 * Opens a modal box, draws its contents once and returns while the box is still up. The window
 * gets its look and its ways of closing first, is then shown, and is drawn into last. Closing is
 * left to close_info_box, which both the close action and Esc lead to.
 */
#include "shell/about.h"

#include "kit/event.h"
#include "kit/frame.h"
#include "kit/graphics.h"
#include "kit/hotkey.h"
#include "kit/palette.h"
#include "kit/screen_scope.h"
#include "kit/text.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "platform/version.h"
#include "shell/info.h"

namespace shell {

using platform::operator""_cp866;

namespace {

struct Embossed {
    kit::colour_t outline;
    kit::colour_t shadow;
    kit::colour_t face;
};
constexpr Embossed KIND_LOOK{8, 6, 15};
constexpr Embossed NAME_LOOK{9, 6, 1};

}  // namespace

uint16_t about_command(kit::Frame* /*frame*/, kit::Control* /*control*/) {
    // The key or button that chose the menu entry is let go first, so that it does not act on the
    // new box.
    kit::wait_released();
    kit::Frame* w = kit::window_create(ABOUT_BOX_RECT.x1, ABOUT_BOX_RECT.y1, ABOUT_BOX_RECT.x2,
                                       ABOUT_BOX_RECT.y2);
    // Without a window there is nothing to draw on; the caller gets the same 0 as when the box
    // opens.
    if (w == nullptr) return 0;
    kit::window_set_font(w, kit::FontId::f8x14);
    kit::window_set_colours(w, w->edge_light, w->edge_dark, kit::WINDOW_FACE);
    kit::window_set_title(w, "О программе..."_cp866);
    kit::window_set_title_colours(w, kit::TITLE_BAR, kit::TITLE_TEXT);
    kit::window_set_modal(w, true);
    kit::window_set_close_action(w, close_info_box);
    kit::hotkey_add(w, kit::key_code(platform::scan::ESC), close_info_box, false);
    kit::window_show(w);

    // Drawn in screen pixels: the two embossed lines are placed on the screen,
    // the rest on the client area.
    kit::set_output_window(w);
    // Stays in force until the function returns, so client positions below need the client origin
    // added by hand.
    const kit::ScreenScope screen;
    const int cx = w->client.x1;
    const int cy = w->client.y1;
    kit::draw_sunken_well(cx + ABOUT_WELL.x1, cy + ABOUT_WELL.y1, cx + ABOUT_WELL.x2,
                          cy + ABOUT_WELL.y2, kit::WINDOW_FACE);

    kit::text_set_opaque(false);
    kit::text_set_justify(kit::HJustify::centre, kit::VJustify::top);
    // No cx or cy here: 320 is the middle of a box spanning 160 to 480, so moving ABOUT_BOX_RECT
    // means changing these constants too.
    kit::draw_embossed_text(ABOUT_TITLE_CENTRE_X, ABOUT_KIND_Y, "Логический анализатор"_cp866,
                            KIND_LOOK.outline, KIND_LOOK.shadow, KIND_LOOK.face);
    kit::draw_embossed_text(ABOUT_TITLE_CENTRE_X, ABOUT_NAME_Y, "K A L V E R O", NAME_LOOK.outline,
                            NAME_LOOK.shadow, NAME_LOOK.face);
    kit::text_set_colour(kit::TEXT);
    kit::draw_text(cx + ABOUT_TEXT_CENTRE_X, cy + ABOUT_AUTHORS_Y, ABOUT_AUTHORS);
    kit::text_set_colour(kit::DARK_GREY);
    kit::draw_text(cx + ABOUT_TEXT_CENTRE_X, cy + ABOUT_VERSION_Y,
                   "Версия " LA_PROGRAM_VERSION ""_cp866);
    return 0;
}

}  // namespace shell
