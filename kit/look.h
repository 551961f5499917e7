#pragma once
// The look of the analyser's screen: what every window gets when it is
// created, and the menu bar and its menus. The program sets them at start-up;
// the kit's tests draw with the same.
#include "kit/frame.h"
#include "kit/menu.h"
#include "kit/palette.h"

namespace kit {

constexpr WindowDefaults WINDOW_LOOK = [] {
    WindowDefaults look;
    look.border_width = 2;
    look.edge_light = LIGHT_GREY;
    look.edge_dark = DARK_GREY;
    look.background = WINDOW_FACE;
    return look;
}();

constexpr MenuLook MENU_LOOK = [] {
    MenuLook look;
    look.bar_border = WHITE;
    look.bar_line = BROWN;  // dark grey once the palette is set
    look.text_active = TEXT;
    look.text_greyed = TEXT_GREYED;
    look.background = WINDOW_FACE;
    look.indent = 10;
    look.tab_cells = 12;
    return look;
}();

}  // namespace kit
