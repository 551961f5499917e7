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

// The events of a long capture kept for the rows and the searches, up to a
// bound: a dense capture of any length has more than memory should hold, and
// then none are kept rather than some (a search would miss the rest).
constexpr size_t LONG_CAPTURE_MOST_EVENTS = size_t{1} << 17;  // some 20 MB

class BoundedEvents final : public decode::EventSink {
  public:
    explicit BoundedEvents(decode::EventList& list) : list_(list) {}
    void event(const decode::Event& e) override {
        if (overflowed_) return;
        if (list_.kept().size() == LONG_CAPTURE_MOST_EVENTS) {
            overflowed_ = true;
            return;
        }
        list_.event(e);
    }
    void info(std::string_view text) override { list_.info(text); }
    bool overflowed() const { return overflowed_; }

  private:
    decode::EventList& list_;
    bool overflowed_ = false;
};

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
    auto events = std::make_unique<decode::EventList>();
    BoundedEvents bounded(*events);
    std::unique_ptr<decode::EventSink> log = row->make_log(sink, options);
    // The buffer's own decode keeps all it finds: 60000 samples bound it.
    decode::EventSink& kept =
        core::window_is_open() ? static_cast<decode::EventSink&>(bounded) : *events;
    decode::EventTee both(*log, kept);
    std::unique_ptr<decode::Decoder> decoder = row->make_events(both, options);
    feed_capture(*decoder, samples, count);
    decoder->finish();
    if (!bounded.overflowed()) decoded_traffic.events = std::move(events);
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
    decode_state.log_to_file = true;
    decode_command();
    decode_state.log_to_file = false;
    return 1;
}

}  // namespace shell
