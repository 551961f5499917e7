#pragma once
// The logo window in the lower right corner of the main screen: the product
// name in large dark-grey capitals overlaid by smaller yellow ones, as two
// pictures ("KAL" and "VERO").
#include "kit/types.h"

namespace shell {

constexpr kit::Rect LOGO_WINDOW_RECT{390, 322, 636, 478};
constexpr int LOGO_PICTURE_1_X = 420;  // top-left corners, screen pixels
constexpr int LOGO_PICTURE_1_Y = 342;
constexpr int LOGO_PICTURE_2_X = 515;
constexpr int LOGO_PICTURE_2_Y = 342;
constexpr kit::colour_t LOGO_SHADOW_COLOUR = 6;  // dark grey once the palette is set
constexpr kit::colour_t LOGO_FACE_COLOUR = 14;   // yellow

// The two halves of the name, and its first letter alone (the icon).
enum class LogoPicture : uint8_t { first, second, initial };

struct LogoSize {
    int width = 0;
    int height = 0;
};
LogoSize logo_picture_size(LogoPicture picture);

// Draws a picture with its top-left corner at viewport-relative (x, y).
void draw_logo_picture(LogoPicture picture, int x, int y);

// Opens the logo window (edge colours 15 and 8) and draws both pictures.
// Returns the window, nullptr when the kit has no frame left.
kit::Frame* open_logo_window();

}  // namespace shell
