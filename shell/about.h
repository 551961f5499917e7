#pragma once
// The "О программе..." box: the product name embossed in a sunken well, the
// authors and the version. Like the Info box it stays on screen, modal, until
// the user closes it with Esc or its close button.
#include <cstdint>

#include "kit/types.h"

namespace shell {

constexpr kit::Rect ABOUT_BOX_RECT{160, 100, 480, 285};
constexpr kit::Rect ABOUT_WELL{10, 10, 305, 114};  // client area
constexpr int ABOUT_TEXT_CENTRE_X = 160;           // client area
constexpr int ABOUT_AUTHORS_Y = 96;
constexpr int ABOUT_VERSION_Y = 70;
constexpr int ABOUT_TITLE_CENTRE_X = 320;  // screen
constexpr int ABOUT_KIND_Y = 140;          // screen: "Логический анализатор"
constexpr int ABOUT_NAME_Y = 160;          // screen: "K A L V E R O"

constexpr const char* ABOUT_AUTHORS = "the Kalvero contributors";

// Handler of the " Инфо " entry "О программе...". Returns 0 with the box open.
uint16_t about_command(kit::Frame* frame, kit::Control* control);

}  // namespace shell
