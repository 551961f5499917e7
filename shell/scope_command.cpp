/*
 * Repeats burst, drawing and waiting for sync until the stop button is seen pressed, with one
 * setup prepared before the loop and finished after it.
 */
#include "shell/scope_command.h"

#include "acquire/acquire_state.h"
#include "acquire/channel_masks.h"
#include "acquire/oscilloscope.h"
#include "kit/pointer.h"
#include "view/channel_drawing.h"

namespace shell {

uint16_t scope_command(kit::Frame*, kit::Control*) {
    const acquire::ScopeSetup setup = acquire::scope_prepare();
    const acquire::StopButton& stop = acquire::acquire_state.stop_button;
    kit::set_pointer_shape(platform::PointerShape::hourglass);
    // A press left from before the start would end the loop at once.
    stop.clear();
    const kit::PointerProtection pointer = kit::protect_area(LIVE_TRACES_RECT);
    const uint8_t channels = acquire::offered_channel_count();
    // The button is looked at once a burst: after the drawing and the wait.
    while (!stop.pressed()) {
        acquire::scope_burst(setup);
        for (uint8_t channel = 0; channel < channels; ++channel) view::draw_live_channel(channel);
        acquire::scope_wait_for_sync(setup);
    }
    acquire::scope_finish(setup);
    // The press that ended the loop is used up here, so that nothing later takes it for its own.
    stop.clear();
    kit::release_area(pointer);
    kit::set_pointer_shape(platform::PointerShape::arrow);
    return 0;
}

}  // namespace shell
