#include "shell/decode_command.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "core/capture_window.h"
#include "core/paths.h"
#include "core/settings.h"
#include "decode/log_sink.h"
#include "decode/protocol_table.h"
#include "kit/file_selector.h"
#include "kit/frame.h"
#include "platform/text.h"
#include "shell/dialogs.h"
#include "shell/log_viewer.h"
#include "shell/shell_state.h"
#include "shell/window_commands.h"

namespace shell {

using platform::operator""_cp866;

DecodeState decode_state;

void decode_reset() {
    decode_state = DecodeState{};
}

void auto_decode_hook() {
    if (core::settings.auto_decode != 0 && shell_state.auto_decode != nullptr)
        shell_state.auto_decode();
}

void load_decode_options() {
    decode_state.options_path = decode::protocol_options_path(core::core_state.settings_path);
    const decode::OptionsFileRead read =
        decode::read_protocol_options_file(decode_state.options_path);
    decode_state.options = read.options;
    // A line the options could not take says so once, at the start; the
    // next " OK " of the dialog keeps it (or writes the value in use).
    for (const decode::OptionsLineNote& note : read.notes)
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name,
                     decode::options_note_message(decode_state.options_path, note).c_str());
}

uint16_t decode_command(kit::Frame*, kit::Control*) {
    const uint8_t* samples = core::core_state.sample_buffer;
    if (!decode_state.log_to_file) core::copy_path(decode_state.log_path, DECODE_LOG_NAME);
    std::FILE* file = std::fopen(decode_state.log_path, "w+");
    if (file == nullptr) {
        message_box("Невозможно открыть файл"_cp866);
        return 1;
    }
    decode::FileSink sink(file);
    // The decoders walk the whole capture, whatever the record length says:
    // a recording's 60000 samples, a shorter file's own (what the buffer
    // holds behind it is no traffic); those that time bits take the
    // buffer's rate, where it is known.
    decode::ProtocolOptions options = decode_state.options;
    options.sample_rate_hz = shell_state.sample_rate_hz;
    const size_t count = std::min<size_t>(core::core_state.capture_length, core::SAMPLE_COUNT);
    // A long capture is decoded whole, window by window, not only the one shown.
    if (core::window_is_open())
        decode_whole_capture(core::settings.protocol, sink, options);
    else
        decode::decode_samples(core::settings.protocol, samples, samples != nullptr ? count : 0,
                               sink, options);
    std::fclose(file);
    if (!decode_state.log_to_file) log_viewer_open(decode_state.log_path, "Декодер"_cp866);
    return 1;
}

uint16_t save_log_command(kit::Frame*, kit::Control*) {
    const decode::Protocol* protocol = decode::protocol_by_number(core::settings.protocol);
    char title[kit::TITLE_CHARS + 1];
    std::snprintf(title, sizeof title, "%s декодирование"_cp866,
                  protocol != nullptr ? protocol->menu_name : "");
    if (kit::file_select(LOG_SELECTOR_X, LOG_SELECTOR_Y, shell_state.directory_mask,
                         decode_state.log_path, title) != 1)
        return 1;
    // A name without an extension (or ending in '.') becomes a .log file.
    if (core::extension_of(decode_state.log_path)[0] == '\0')
        core::replace_extension(decode_state.log_path, ".log");
    decode_state.log_to_file = true;
    decode_command();
    decode_state.log_to_file = false;
    return 1;
}

}  // namespace shell
