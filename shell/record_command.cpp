#include "shell/record_command.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "acquire/acquire_state.h"
#include "acquire/recording.h"
#include "acquire/sampling_port.h"
#include "core/capture_window.h"
#include "core/core_state.h"
#include "core/hardware_config.h"
#include "kit/event.h"
#include "kit/pointer.h"
#include "platform/text.h"
#include "shell/decode_command.h"
#include "shell/dialogs.h"
#include "shell/shell_state.h"
#include "shell/window_commands.h"
#include "view/view.h"

namespace shell {

using platform::operator""_cp866;

// A press stays counted until it is cleared, so a short click between two looks is not missed.
acquire::StopButton right_button_stop() {
    return acquire::StopButton{[] { return kit::right_presses() != 0; }, kit::clear_right_presses};
}

namespace {

bool write_all(int fd, const uint8_t* data, size_t count) {
    while (count > 0) {
        const ssize_t n = ::write(fd, data, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

// A recording longer than the buffer from a device with its own clock: the
// samples go, as kvtool record takes them, into an unnamed file beside the
// temporary files, which is then the long capture the buffer is a window
// onto. What a stop or a failed device leaves is kept; a recording that did
// not reach beyond the buffer is the buffer's, as a short one always is.
void record_long(uint64_t length) {
    uint8_t* buffer = core::core_state.sample_buffer;
    const int fd = core::window_spool_file();
    if (fd < 0) {
        kit::set_pointer_shape(platform::PointerShape::arrow);
        message_box("Ошибка записи файла"_cp866);
        return;
    }
    uint64_t written = 0;
    bool write_failed = false;
    const acquire::StreamOutcome outcome =
        acquire::record_stream(length, [&](const uint8_t* samples, size_t count) {
            if (!write_all(fd, samples, count)) {
                write_failed = true;
                return false;
            }
            written += count;
            return true;
        });
    // What the panel's button tells of a failed device, as for a short one.
    acquire::RecordingOutcome& last = acquire::acquire_state.last_recording;
    last = acquire::RecordingOutcome{};
    last.loop = outcome.loop;
    last.end = outcome.end;
    last.rate_hz = outcome.rate_hz;
    last.samples_stored = static_cast<uint16_t>(std::min<uint64_t>(written, core::SAMPLE_COUNT));
    if (outcome.end == acquire::RecordingEnd::aborted_wait && written == 0) {
        ::close(fd);
        kit::set_pointer_shape(platform::PointerShape::arrow);
        return;
    }
    bool opened = false;
    if (written > core::WINDOW_SAMPLES) {
        opened = core::window_open_copy(fd, written, outcome.rate_hz, buffer);
    }
    if (!opened) {
        // Short (or its window unreadable): the buffer holds what there is.
        core::window_close();
        std::memset(buffer, 0, core::SAMPLE_COUNT);
        const size_t count = static_cast<size_t>(std::min<uint64_t>(written, core::SAMPLE_COUNT));
        if (::pread(fd, buffer, count, 0) != static_cast<ssize_t>(count)) write_failed = true;
        ::close(fd);
    }
    shell_state.sample_rate_hz = outcome.rate_hz;
    core::core_state.capture_length = core::SAMPLE_COUNT;
    view::set_position_slider(0);
    view::update_record_length();
    view::view_refresh();
    kit::set_pointer_shape(platform::PointerShape::arrow);
    if (write_failed) message_box("Ошибка записи файла"_cp866);
    auto_decode_hook();
}

}  // namespace

uint16_t record_command(kit::Frame*, kit::Control*) {
    // The edited windows of a long capture go only when the user says so.
    if (!may_drop_window_edits()) return 0;
    // Without a sample buffer there is nothing to fill, and nothing shows it.
    kit::set_pointer_shape(platform::PointerShape::hourglass);
    const uint64_t length = decode_state.options.record_length;
    if (length > core::SAMPLE_COUNT && core::core_state.sample_buffer != nullptr &&
        acquire::resolve_sampling_port(core::hardware_config.input_port).self_clocked()) {
        record_long(length);
        return 0;
    }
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
