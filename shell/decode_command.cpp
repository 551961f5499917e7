#include "shell/decode_command.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "core/capture_window.h"
#include "core/paths.h"
#include "core/settings.h"
#include "decode/decoder.h"
#include "decode/event.h"
#include "decode/log_sink.h"
#include "decode/protocol_table.h"
#include "kit/file_selector.h"
#include "kit/frame.h"
#include "platform/text.h"
#include "shell/annotations.h"
#include "shell/decoded_traffic.h"
#include "shell/dialogs.h"
#include "shell/line_samples.h"
#include "shell/log_viewer.h"
#include "shell/shell_state.h"
#include "shell/window_commands.h"

namespace shell {

using platform::operator""_cp866;

DecodeState decode_state;

void decode_reset() {
    decode_state = DecodeState{};
    decoded_traffic_reset();
}

void traffic_outdated() {
    decoded_traffic.stale = true;
    log_viewer_forget_samples();
    update_annotations();
}

void auto_decode_hook() {
    // What the last decode found no longer says what the buffer holds.
    traffic_outdated();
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

namespace {

// The decoder fed the capture: the buffer's samples, or a long capture
// whole, window by window (window_commands.h).
void feed_capture(decode::Decoder& decoder, const uint8_t* samples, size_t count) {
    if (core::window_is_open())
        feed_whole_capture(decoder);
    else
        decoder.feed(samples, count);
}

// The log into `sink` and the events kept beside it (decoded_traffic), from
// one run of the protocol's decoder.
void decode_into(uint16_t protocol, const uint8_t* samples, size_t count, decode::LogSink& sink,
                 const decode::ProtocolOptions& options) {
    decoded_traffic = DecodedTraffic{};
    decoded_traffic.protocol = protocol;
    decoded_traffic.samples = core::window_is_open() ? core::capture_window.total : count;
    const decode::Protocol* row = decode::protocol_by_number(protocol);
    if (row == nullptr || row->make_events == nullptr || row->make_log == nullptr) {
        if (std::unique_ptr<decode::Decoder> d = decode::make_decoder(protocol, sink, options)) {
            feed_capture(*d, samples, count);
            d->finish();
        }
        return;
    }
    std::unique_ptr<decode::EventSink> log = row->make_log(sink, options);
    if (core::window_is_open()) {
        // A long capture's events, of any number, go to unnamed files; where
        // they cannot (no room for them) none are kept rather than some.
        auto store = std::make_unique<EventStore>();
        decode::EventTee both(*log, *store);
        std::unique_ptr<decode::Decoder> decoder = row->make_events(both, options);
        feed_capture(*decoder, samples, count);
        decoder->finish();
        store->finish();
        if (store->ok()) decoded_traffic.store = std::move(store);
        return;
    }
    // The buffer's own decode keeps all it finds in memory: 60000 samples
    // bound it.
    auto events = std::make_unique<decode::EventList>();
    decode::EventTee both(*log, *events);
    std::unique_ptr<decode::Decoder> decoder = row->make_events(both, options);
    feed_capture(*decoder, samples, count);
    decoder->finish();
    decoded_traffic.events = std::move(events);
}

}  // namespace

uint16_t decode_command(kit::Frame*, kit::Control*) {
    const uint8_t* samples = core::core_state.sample_buffer;
    if (!decode_state.log_to_file) core::copy_path(decode_state.log_path, DECODE_LOG_NAME);
    std::FILE* file = std::fopen(decode_state.log_path, "w+");
    if (file == nullptr) {
        message_box("Невозможно открыть файл"_cp866);
        return 1;
    }
    decode::FileSink file_sink(file);
    // Each line's sample beside the log, for the viewer's jump to the traffic.
    LineSamples line_samples;
    LineSampleSink sink(file_sink, line_samples);
    // The decoders walk the whole capture, whatever the record length says:
    // a recording's 60000 samples, a shorter file's own (what the buffer
    // holds behind it is no traffic); those that time bits take the
    // buffer's rate, where it is known.
    decode::ProtocolOptions options = decode_state.options;
    // A long capture is decoded whole, at its own rate, not only the window
    // shown: each line's and each event's sample is one of the whole capture.
    options.sample_rate_hz =
        core::window_is_open() ? core::capture_window.rate_hz : shell_state.sample_rate_hz;
    const size_t count = std::min<size_t>(core::core_state.capture_length, core::SAMPLE_COUNT);
    decode_into(core::settings.protocol, samples, samples != nullptr ? count : 0, sink, options);
    std::fclose(file);
    update_annotations();
    if (!decode_state.log_to_file)
        log_viewer_open(decode_state.log_path, "Декодер"_cp866, std::move(line_samples));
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
    // Read twice by decode_command: to keep the chosen name and to skip the viewer. Left raised,
    // it would send later decodes into the user's file.
    decode_state.log_to_file = true;
    decode_command();
    decode_state.log_to_file = false;
    return 1;
}

}  // namespace shell
