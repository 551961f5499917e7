#include "shell/record_command.h"

#include "acquire/acquire_state.h"
#include "acquire/recording.h"
#include "core/capture_window.h"
#include "core/core_state.h"
#include "kit/event.h"
#include "kit/pointer.h"
#include "shell/decode_command.h"
#include "shell/shell_state.h"
#include "shell/window_commands.h"
#include "view/view.h"

namespace shell {

acquire::StopButton right_button_stop() {
    return acquire::StopButton{[] { return kit::right_presses() != 0; }, kit::clear_right_presses};
}

uint16_t record_command(kit::Frame*, kit::Control*) {
    // The edited windows of a long capture go only when the user says so.
    if (!may_drop_window_edits()) return 0;
    // Without a sample buffer there is nothing to fill, and nothing shows it.
    kit::set_pointer_shape(platform::PointerShape::hourglass);
    if (!acquire::record_samples()) {
        kit::set_pointer_shape(platform::PointerShape::arrow);
        return 0;
    }
    // The buffer holds the new recording, no window of the capture open before.
    core::window_close();
    shell_state.sample_rate_hz = acquire::acquire_state.last_recording.rate_hz;
    core::core_state.capture_length = core::SAMPLE_COUNT;  // a recording fills the buffer
    view::set_position_slider(0);
    view::update_record_length();
    view::view_refresh();
    kit::set_pointer_shape(platform::PointerShape::arrow);
    auto_decode_hook();
    return 0;
}

}  // namespace shell
