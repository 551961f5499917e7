#pragma once
// The mouse pointer as the programs use it through the kit: shown and hidden
// around direct drawing, its shape, its confinement, and rectangles it is kept
// out of while the program draws into them.
#include "kit/types.h"
#include "platform/mouse.h"

namespace kit {

// What a protection replaced, so nested protections put back the outer one.
struct PointerProtection {
    bool active = false;
    Rect rect{};
    bool pointer_shown = false;  // the pointer's hide/show level allowed it to show
};

struct PointerState {
    PointerProtection current{};
};
extern PointerState pointer_state;
void pointer_reset();

void pointer_show();  // also ends a protection, as the driver's show does
void pointer_hide();
void set_pointer_shape(platform::PointerShape shape);
void confine_pointer(const Rect& screen);

// Keeps the pointer out of `screen` until release_area; returns what was in
// force before, to be handed to release_area.
PointerProtection protect_area(const Rect& screen);
void release_area(const PointerProtection& previous);

}  // namespace kit
