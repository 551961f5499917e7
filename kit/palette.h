#pragma once
// The sixteen colours of the screen by name, and the roles the analyser's
// windows, boxes and panels give them: a colour is chosen here, once, and the
// drawing code says what it draws.
#include "kit/types.h"

namespace kit {

// The VGA's sixteen colour indices. Index 6 is brown in the default DAC; the
// analyser sets it to a dark grey (35, 35, 35) at start-up, for the line
// under the menu bar and the logo's shadow.
constexpr colour_t BLACK = 0;
constexpr colour_t BLUE = 1;
constexpr colour_t GREEN = 2;
constexpr colour_t CYAN = 3;
constexpr colour_t RED = 4;
constexpr colour_t MAGENTA = 5;
constexpr colour_t BROWN = 6;
constexpr colour_t LIGHT_GREY = 7;
constexpr colour_t DARK_GREY = 8;
constexpr colour_t LIGHT_BLUE = 9;
constexpr colour_t LIGHT_GREEN = 10;
constexpr colour_t LIGHT_CYAN = 11;
constexpr colour_t LIGHT_RED = 12;
constexpr colour_t LIGHT_MAGENTA = 13;
constexpr colour_t YELLOW = 14;
constexpr colour_t WHITE = 15;

// The roles.
constexpr colour_t WINDOW_FACE = LIGHT_GREY;     // windows, panels and boxes
constexpr colour_t EDGE_LIGHT = WHITE;           // raised edges, lit side
constexpr colour_t EDGE_DARK = DARK_GREY;        // raised edges, shaded side
constexpr colour_t TEXT = BLACK;                 // text on a window face
constexpr colour_t TEXT_GREYED = DARK_GREY;      // a value that does not apply now
constexpr colour_t TITLE_BAR = LIGHT_BLUE;       // a box's title bar
constexpr colour_t ERROR_TITLE_BAR = LIGHT_RED;  // the error box's title bar
constexpr colour_t TITLE_TEXT = WHITE;           // a title on its bar

}  // namespace kit
