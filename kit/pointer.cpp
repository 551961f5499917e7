/*
 * Wraps the platform mouse driver for the kit and remembers in pointer_state which area is
 * protected, so a protect_area has to be paired with a release_area that gets its result, inner
 * pairs ending first.
 */
#include "kit/pointer.h"

namespace kit {

PointerState pointer_state;

void pointer_reset() {
    pointer_state = PointerState{};
}

void pointer_show() {
    platform::mouse_show();
    pointer_state.current = PointerProtection{};
}
void pointer_hide() {
    platform::mouse_hide();
}
void set_pointer_shape(platform::PointerShape shape) {
    platform::mouse_set_shape(shape);
}
void confine_pointer(const Rect& screen) {
    platform::mouse_confine(screen);
}

PointerProtection protect_area(const Rect& screen) {
    PointerProtection previous = pointer_state.current;
    // The copy handed back carries the pointer's level as it is now, not as it was when the outer
    // protection began.
    previous.pointer_shown = platform::mouse_level() >= 0;
    pointer_state.current = PointerProtection{true, screen, previous.pointer_shown};
    platform::mouse_set_exclusion(screen);
    return previous;
}

void release_area(const PointerProtection& previous) {
    pointer_state.current = previous;
    if (previous.active) {
        platform::mouse_set_exclusion(previous.rect);
    } else {
        platform::mouse_clear_exclusion();
    }
}

}  // namespace kit
