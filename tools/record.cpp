#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "acquire/acquire.h"
#include "acquire/probe_ports.h"
#include "core/capture_formats.h"
#include "core/config_places.h"
#include "core/core_state.h"
#include "core/hardware_config.h"
#include "core/number_text.h"
#include "core/settings.h"
#include "decode/protocol_table.h"
#include "platform/bios.h"
#include "platform/clock.h"
#include "platform/ports.h"
#include "platform/printable_text.h"
#include "platform/privileges.h"
#include "tools/args.h"
#include "tools/commands.h"
#include "tools/match_windows.h"
#include "tools/output_file.h"
#include "tools/protocol_flags.h"
#include "tools/protocol_names.h"
#include "tools/session_log.h"
#include "tools/spool.h"
#include "tools/terminal_output.h"
#include "tools/until_matcher.h"
#include "tools/window_files.h"

namespace tools {

namespace {

// The recording's own flags that a protocol has too: uart's --invert is
// record's, which inverts the inputs, the UART's line with them.
constexpr std::string_view RECORD_OWN_FLAGS[] = {"--invert"};

// The protocols' flags but those the recording has of its own.
std::span<const OptionSpec> record_protocol_specs() {
    static std::vector<OptionSpec> rows;
    static uint64_t made_at = UINT64_MAX;
    if (made_at != decode::protocol_table_changes()) {
        rows.clear();
        for (const OptionSpec& row : protocol_option_specs())
            if (std::find(std::begin(RECORD_OWN_FLAGS), std::end(RECORD_OWN_FLAGS),
                          std::string_view(row.name)) == std::end(RECORD_OWN_FLAGS))
                rows.push_back(row);
        made_at = decode::protocol_table_changes();
    }
    return rows;
}

constexpr OptionSpec RECORD_OPTIONS[] = {
    {"--port", "PORT",
     "LPTn, COMn, a device such as /dev/parport0 or /dev/ttyUSB0, sim:SCENE (a simulated "
     "probe) or sigrok:DRIVER[:KEY=VALUE...] (a logic analyser libsigrok drives); else "
     "kalvero.cfg's, found as the analyser finds it"},
    {"--samples", "N",
     "how many samples (60000); any number is written to OUT as it comes, in constant memory"},
    {"--duration", "TIME",
     "how long to record (90, 90s, 30m, 8h): the samples taken in that time from the first "
     "one, with --samples, whichever ends first"},
    {"--time-div", "N", "the analyser's Время/дел (0-2000, each step 10 delay passes a sample)"},
    {"--rate", "HZ",
     "a sigrok: device's sample rate (1000000, 500k, 24M); without it Время/дел picks the "
     "device's rate nearest to what the loop reaches at that delay (0: its top streaming rate)"},
    {"--trigger", "auto|all|sync", "Авт, Жд.все or Жд.синх (auto)"},
    {"--sync", "A-D", "the sync channel (A)"},
    {"--edge", "rising|falling", "start \"sync\" at a rising or falling edge only"},
    {"--skip", "N", "the changes to wait for (1)"},
    {"--delta", nullptr, "the analyser's \"Дельта запись\""},
    {"--invert", nullptr, "the analyser's \"Инверсия входов\""},
    {"-p", "PROTOCOL", "the protocol --until and --log decode (i2c)", protocol_names},
    {"--until", "EXPR",
     "decode while recording and keep the window of the first match of EXPR (kvtool help "
     "match): --pre samples, the match, --post samples; exit 1 when the recording ends with "
     "none"},
    {"--pre", "N", "with --until: the samples before the match's first one to keep (0)"},
    {"--post", "N", "with --until: the samples after the match's last one to keep (0)"},
    {"--keep", nullptr, "with --until: a recording that found no match is kept whole in OUT"},
    {"--every-match", nullptr,
     "with --until: the unattended logger, the window of every match in a file of its own, "
     "OUT's name numbered (trace-0001.sr, ...), windows that overlap in one file"},
    {"--max-files", "N", "with --every-match: only the newest N files are kept"},
    {"--log", "FILE",
     "with --until: the decoded log of the whole recording, written as it comes, each line "
     "beginning with its sample and the wall-clock time"},
    {.table = record_protocol_specs},
    FORCE_OPTION,
};

constexpr uint64_t DEFAULT_SAMPLES = core::SAMPLE_COUNT;
// Every sample takes a byte of OUT or of the spool beside it, and no file on
// Linux holds more bytes than off_t counts: a larger count could never be
// recorded, and sums with it (the device's length and its slack) would wrap.
constexpr uint64_t MOST_SAMPLES = static_cast<uint64_t>(std::numeric_limits<off_t>::max());
constexpr unsigned PPDEV_MAJOR = 99;
constexpr auto PROGRESS_EVERY = std::chrono::milliseconds(200);

std::atomic<bool> stop_requested{false};

// Ctrl+C, and the signals a session's end (SIGHUP) or a service manager or
// kill(1) (SIGTERM) sends: each stops the recording as the analyser's right
// button does, and what was captured is kept.
constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

void on_stop_signal(int signal_number) {
    stop_requested.store(true);
    // A second one ends the program the usual way.
    std::signal(signal_number, SIG_DFL);
}

void catch_stop_signals() {
    for (const int signal_number : STOP_SIGNALS) {
        struct sigaction action {};
        action.sa_handler = on_stop_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(signal_number, &action, nullptr);
    }
}

// Held while the recording and its file are not yet whole.
struct StopSignalsCaught {
    StopSignalsCaught() { catch_stop_signals(); }
    ~StopSignalsCaught() {
        for (const int signal_number : STOP_SIGNALS) std::signal(signal_number, SIG_DFL);
    }
    StopSignalsCaught(const StopSignalsCaught&) = delete;
    StopSignalsCaught& operator=(const StopSignalsCaught&) = delete;
};

// "the 1 sample before it is in OUT", "the 20 samples before it are in OUT".
std::string samples_kept_in(uint64_t count, const std::string& out_name) {
    return "the " + core::count_text(count, "sample", "samples") + " before it " +
           (count == 1 ? "is" : "are") + " in " + out_name;
}

int usage(const std::string& error) {
    return usage_error(RECORD_USAGE, error);
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Reads a configuration text that is known to be good (no message is printed).
bool configure_from_text(const std::string& text) {
    std::FILE* file = ::fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    if (file == nullptr) return false;
    const int result = core::read_hardware_config_stream(file);
    std::fclose(file);
    return result == 0;
}

// "LPT2" or "COM1" of this machine's table (the LA_ variables apply).
bool choose_named_port(const std::string& name, std::string& error) {
    if (!platform::bios_init_from_environment(error)) return false;
    const bool lpt = name.rfind("LPT", 0) == 0;
    const int n = name[3] - '0';
    const platform::io_port_t base = lpt ? platform::bios_lpt_base(n) : platform::bios_com_base(n);
    if (base == 0) {
        error = name + ": no such port on this machine (kvtool ports lists them)";
        return false;
    }
    return configure_from_text("INPORT=" + name + "\nOUTPORT=" + name + "\nCHANNELS=4\n");
}

// A device path or sim:SCENE, put in the place of LPT1 (a parallel port or a
// simulated probe) or of COM1 (a tty), and opened now.
bool choose_device(const std::string& value, std::string& error) {
    platform::bios_reset();
    bool serial = false;
    struct stat info {};
    if (!platform::port_value_is_sim(value) && !platform::port_value_is_sigrok(value) &&
        ::stat(value.c_str(), &info) == 0 && S_ISCHR(info.st_mode) &&
        major(info.st_rdev) != PPDEV_MAJOR)
        serial = true;
    const platform::io_port_t base =
        serial ? platform::COM_STANDARD_BASE[0] : platform::LPT_STANDARD_BASE[0];
    if (!platform::port_map_value(
            base, serial ? platform::PortKind::serial : platform::PortKind::parallel, value, error))
        return false;
    (serial ? platform::bios_port_table.com : platform::bios_port_table.lpt)[0] = base;
    const std::string name = serial ? "COM1" : "LPT1";
    return configure_from_text("INPORT=" + name + "\nOUTPORT=" + name + "\nCHANNELS=4\n");
}

// kalvero.cfg found as the analyser finds it: beside kvtool, in the user's
// folder, the installed default. Its own messages are printed as the
// analyser prints them.
bool choose_configured_port(const char* argv0, std::string& error) {
    if (!platform::bios_init_from_environment(error)) return false;
    // Under sudo, kalvero.cfg is read as the user who ran it would read it.
    const platform::SudoUserRights as_user;
    std::string beside;
    const std::string path = core::program_path_of(argv0);
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos) beside = path.substr(0, slash + 1) + "kalvero.cfg";
    const core::ConfigSearch search = core::find_config(beside);
    if (search.place == core::ConfigPlace::none) {
        error = "no kalvero.cfg could be read: " + search.tried + " (or give --port)";
        return false;
    }
    if (core::read_hardware_config_file(search.cfg_path.c_str()) != 0) {
        error =
            platform::printable_text(search.cfg_path) + ": not a good configuration (see above)";
        return false;
    }
    return true;
}

// A whole number from 0 to `most`.
bool parse_up_to(const std::string& text, uint64_t most, uint64_t& value) {
    return core::parse_number(text, core::Multiples::decimal, value) && value <= most;
}

bool apply_options(const Args& args, std::string& error) {
    core::settings_set_defaults();
    core::SettingsRecord& s = core::settings;
    uint64_t value = 0;
    if (args.has("--time-div")) {
        if (!parse_up_to(args.get("--time-div"), core::TIME_DIV_MAX, value)) {
            error = "--time-div needs a whole number from 0 to 2000";
            return false;
        }
        s.time_div = static_cast<uint16_t>(value);
    }
    const std::string trigger = args.get("--trigger", "auto");
    if (trigger == "auto") {
        s.sync_mode = core::SYNC_MODE_AUTO;
    } else if (trigger == "all") {
        s.sync_mode = core::SYNC_MODE_WAIT_ANY;
    } else if (trigger == "sync") {
        s.sync_mode = core::SYNC_MODE_WAIT_SYNC;
    } else {
        error = "--trigger is auto, all or sync";
        return false;
    }
    if (args.has("--skip")) {
        if (!parse_up_to(args.get("--skip"), UINT16_MAX, value)) {
            error = "--skip needs a whole number from 0 to 65535";
            return false;
        }
        s.skip_count = static_cast<uint16_t>(value);
    }
    if (args.has("--sync")) {
        const std::string name = upper(args.get("--sync"));
        if (name.size() != 1 || name[0] < 'A' || name[0] > 'D') {
            error = "--sync is a channel A-D";
            return false;
        }
        s.sync_channel_mask = static_cast<uint8_t>(1u << (name[0] - 'A'));
    }
    s.delta_recording = args.has("--delta") ? 1 : 0;
    s.invert_inputs = args.has("--invert") ? 1 : 0;
    // All the channels the probe has.
    s.channel_mask = 0xFF;
    acquire::unpack_channel_mask();
    acquire::acquire_state.sample_delay = static_cast<uint16_t>(s.time_div * 10);
    return true;
}

// Shows how far a long recording has come, on a terminal only.
class Progress {
  public:
    explicit Progress(uint64_t total) : total_(total), shown_(::isatty(STDERR_FILENO) == 1) {}
    void update(uint64_t done) {
        if (!shown_) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < PROGRESS_EVERY) return;
        last_ = now;
        // A recording for a time (--duration) has no total to show.
        if (total_ == MOST_SAMPLES)
            std::fprintf(stderr, "\rkvtool: recording: %llu samples",
                         static_cast<unsigned long long>(done));
        else
            std::fprintf(stderr, "\rkvtool: recording: %llu of %llu samples",
                         static_cast<unsigned long long>(done),
                         static_cast<unsigned long long>(total_));
        printed_ = true;
    }
    void finish() {
        if (printed_) std::fputc('\n', stderr);
    }

  private:
    uint64_t total_;
    bool shown_;
    bool printed_ = false;
    std::chrono::steady_clock::time_point last_{};
};

// "90", "90s", "30m", "8h" in nanoseconds; false for anything else or 0.
bool parse_duration(const std::string& text, uint64_t& ns) {
    uint64_t unit_s = 1;
    std::string digits = text;
    if (!digits.empty()) {
        const char unit = digits.back();
        if (unit == 's' || unit == 'm' || unit == 'h') {
            unit_s = unit == 's' ? 1 : unit == 'm' ? 60 : 3600;
            digits.pop_back();
        }
    }
    uint64_t count = 0;
    if (digits.empty() || !core::parse_u64(digits, count) || count == 0) return false;
    constexpr uint64_t NS = 1000000000;
    if (count > UINT64_MAX / NS / unit_s) return false;
    ns = count * unit_s * NS;
    return true;
}

// --duration: how many samples of each chunk lie within it, from sample 0.
// A device samples at its rate, so the count is known; a port's samples lie
// one period apart, the period measured from the chunks' machine times, so
// that the same recording in virtual time ends at the same sample.
class DurationLimit {
  public:
    explicit DurationLimit(uint64_t duration_ns) : duration_ns_(duration_ns) {}
    // Of the `count` samples of the chunk in the sink's hands, how many to take.
    size_t within(size_t count) {
        if (duration_ns_ == 0) return count;
        const uint64_t total = seen_ + count;
        uint64_t allowed = UINT64_MAX;
        if (const uint64_t rate = acquire::acquire_state.stream_rate_hz; rate != 0) {
            allowed = static_cast<uint64_t>(static_cast<unsigned __int128>(duration_ns_) * rate /
                                            1000000000u);
        } else if (const acquire::ChunkTimes t = acquire::chunk_times();
                   total > 1 && t.end_ns > t.first_ns && t.end_ns - t.first_ns >= duration_ns_) {
            // Sample i at first_ns + i periods: those before the duration's end.
            const double period =
                static_cast<double>(t.end_ns - t.first_ns) / static_cast<double>(total - 1);
            allowed = static_cast<uint64_t>(std::ceil(static_cast<double>(duration_ns_) / period));
        }
        const size_t n =
            allowed > seen_ ? static_cast<size_t>(std::min<uint64_t>(count, allowed - seen_)) : 0;
        seen_ += n;
        if (seen_ >= allowed) reached_ = true;
        return n;
    }
    // The duration is over: the recording ends whole, as at the end of --samples.
    bool reached() const { return reached_; }

  private:
    uint64_t duration_ns_;
    uint64_t seen_ = 0;
    bool reached_ = false;
};

// What --until asks for, read and checked before any device is opened.
struct UntilSettings {
    bool on = false;
    std::string expression;
    const decode::Protocol* protocol = nullptr;
    decode::ProtocolOptions options;
    uint64_t pre = 0, post = 0;
    bool keep = false, every = false;
    uint64_t max_files = 0;  // 0: no limit
    std::string log_path;
};

// The most samples --pre may ask for: its ring is in memory, and may take a
// quarter of the machine's.
uint64_t most_pre_samples() {
    const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
    const uint64_t memory = pages > 0 && page > 0
                                ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(page)
                                : uint64_t{1} << 30;
    const uint64_t room = memory / 4, taken = MatchWindows::ring_bytes(0);
    return room > taken ? room - taken : 0;
}

// --until's options from the line; a usage error (exit 2) names what is wrong.
bool until_settings(const Args& args, const std::string& out_path, UntilSettings& until,
                    std::string& error) {
    until.on = args.has("--until");
    if (!until.on) {
        for (const char* option : {"--pre", "--post", "--keep", "--every-match", "--log", "-p"}) {
            if (args.has(option)) {
                error = std::string(option) + " needs --until EXPR";
                return false;
            }
        }
        if (args.has("--max-files")) {
            error = "--max-files needs --until EXPR --every-match";
            return false;
        }
        return true;
    }
    until.expression = args.get("--until");
    until.protocol = decode::protocol_by_short_name(args.get("-p", "i2c"));
    if (until.protocol == nullptr) {
        error = unknown_choice("protocol", args.get("-p"), protocol_names());
        return false;
    }
    if (until.protocol->make_events == nullptr) {
        error = std::string("the ") + until.protocol->short_name +
                " decoder gives no events: --until has nothing to match";
        return false;
    }
    if (!protocol_flags(args, *until.protocol, until.options, error, RECORD_OWN_FLAGS))
        return false;
    // The expression is read now, before any device is opened.
    if (make_until_matcher(
            until.expression, *until.protocol, [](uint64_t, uint64_t) {}, error) == nullptr)
        return false;
    if (!number_option(args, "--pre", until.pre)) {
        error = "--pre needs a whole number of samples (1000, 10k, 2M)";
        return false;
    }
    if (!number_option(args, "--post", until.post)) {
        error = "--post needs a whole number of samples (1000, 10k, 2M)";
        return false;
    }
    if (const uint64_t most = most_pre_samples(); until.pre > most) {
        error = "--pre: at most " + std::to_string(most) +
                " samples, the ring that holds them being kept in memory (a quarter of this "
                "machine's)";
        return false;
    }
    until.keep = args.has("--keep");
    until.every = args.has("--every-match");
    if (args.has("--max-files")) {
        if (!until.every) {
            error = "--max-files needs --every-match";
            return false;
        }
        if (!number_option(args, "--max-files", until.max_files) || until.max_files == 0) {
            error = "--max-files needs a whole number of files above 0";
            return false;
        }
    }
    if (until.every && until.keep) {
        error = "--keep is for one match's window: --every-match keeps only the windows";
        return false;
    }
    if (until.every && out_path == "-") {
        error = "--every-match writes a file for each window, named after OUT: not \"-\"";
        return false;
    }
    until.log_path = args.get("--log");
    if (args.has("--log") && until.protocol->make_log == nullptr) {
        error = std::string("the ") + until.protocol->short_name +
                " decoder writes no log of its events: --log cannot follow it";
        return false;
    }
    if (args.has("--log") && until.log_path.empty()) {
        error = "--log needs a FILE";
        return false;
    }
    if (args.has("--log") && (until.log_path == out_path || until.log_path == "-")) {
        error = "--log needs a FILE of its own, not " +
                std::string(until.log_path == "-" ? "standard output" : "OUT");
        return false;
    }
    return true;
}

// The recording of --until: the decoder runs on the samples as they come,
// each match's window is kept (MatchWindows) and written (WindowFiles), the
// log of the whole session with --log. A match's window whole ends the
// recording, unless every match is kept; the end of --samples or --duration, or a stop
// signal ends it too, every file made whole first.
int record_until(const UntilSettings& until, const std::string& out_path,
                 core::CaptureFormat format, uint64_t samples, acquire::TriggerEdge edge,
                 DurationLimit& limit) {
    std::string error;
    // The log, under its name from the start: it is read as it grows.
    OutputFile log_out;
    std::unique_ptr<DescriptorSink> log_file;
    std::unique_ptr<SessionLogSink> log_lines;
    if (!until.log_path.empty()) {
        if (!log_out.open(until.log_path, error)) return file_error(error);
        std::string name_error;
        if (!log_out.name_now(name_error))
            std::fprintf(stderr, "kvtool: warning: %s; the log has its name only at the end\n",
                         name_error.c_str());
        log_file = std::make_unique<DescriptorSink>(::fileno(log_out.get()));
        log_lines = std::make_unique<SessionLogSink>(*log_file);
    }
    // With --keep, the whole recording waits on disk for an end with no
    // match: a raw OUT as it will stand (under a hidden name beside it until
    // then, dropped at a match), another format raw in a spool.
    const bool keep_in_place = until.keep && format == core::CaptureFormat::raw && out_path != "-";
    OutputFile whole_out;
    Spool whole;
    uint64_t whole_written = 0;
    int whole_errno = 0;
    if (keep_in_place && !whole_out.open(out_path, error)) return file_error(error);
    if (until.keep && !keep_in_place && !whole.open(out_path, error)) return file_error(error);
    const int whole_fd = keep_in_place ? ::fileno(whole_out.get()) : whole.fd();

    uint64_t done = 0;
    uint64_t device_rate_hz = 0;
    uint64_t final_rate_hz = 0;
    // A window's file is written when the window ends, during the recording:
    // a device's rate, else the port's as measured up to the chunk in hand.
    const auto rate_now = [&]() -> uint64_t {
        if (device_rate_hz != 0) return device_rate_hz;
        const acquire::ChunkTimes times = acquire::chunk_times();
        if (times.end_ns > times.first_ns && done > 1)
            return std::max<uint64_t>(
                1, static_cast<uint64_t>(static_cast<double>(done - 1) * 1e9 /
                                             static_cast<double>(times.end_ns - times.first_ns) +
                                         0.5));
        return final_rate_hz;
    };
    WindowFiles files(out_path, format, until.every, until.max_files, rate_now);
    MatchWindows windows(until.pre, until.post, until.every, files);
    std::unique_ptr<decode::EventSink> matcher = make_until_matcher(
        until.expression, *until.protocol,
        [&](uint64_t first, uint64_t last) { windows.match(first, last); }, error);
    if (matcher == nullptr) return file_error(error);
    std::unique_ptr<decode::EventSink> log_writer;
    std::unique_ptr<decode::EventTee> tee;
    std::unique_ptr<decode::Decoder> decoder;
    decode::ProtocolOptions options = until.options;
    const auto make_decoder = [&] {
        // The device's rate, known before its first samples; a port's is
        // not, and UART and 1-Wire take theirs from the pulses, as kvtool
        // decode does for a raw file.
        options.sample_rate_hz = device_rate_hz;
        decode::EventSink* events = matcher.get();
        if (log_lines != nullptr) {
            log_writer = until.protocol->make_log(*log_lines, options);
            tee = std::make_unique<decode::EventTee>(*log_writer, *matcher);
            events = tee.get();
        }
        decoder = decode::make_event_decoder(until.protocol->number, *events, options);
    };
    bool log_failed = false;
    Progress progress(samples);
    const auto sink = [&](const uint8_t* chunk, size_t count) {
        if (decoder == nullptr) {
            device_rate_hz = acquire::acquire_state.stream_rate_hz;
            make_decoder();
        }
        count = limit.within(count);
        done += count;
        if (until.keep && whole_errno == 0 && !write_all(whole_fd, chunk, count, whole_written))
            whole_errno = errno;
        const bool kept =
            windows.feed(chunk, count, [&](const uint8_t* s, size_t n) { decoder->feed(s, n); });
        if (log_lines != nullptr) {
            // Each chunk's lines on disk before the next is decoded.
            log_lines->flush();
            if (log_file->failure() != 0) log_failed = true;
        }
        if (!kept || log_failed || windows.done() || limit.reached()) return false;
        if (samples > DEFAULT_SAMPLES) progress.update(done);
        return true;
    };

    acquire::acquire_state.stop_button.pressed = [] { return stop_requested.load(); };
    acquire::acquire_state.stop_button.clear = [] {};
    const acquire::StreamOutcome outcome = acquire::record_stream(samples, sink, edge);
    progress.finish();
    std::string failure;
    const bool device_failed = platform::port_take_failure(failure);
    platform::ports_close_devices();
    if (std::string release_failure; platform::port_take_failure(release_failure))
        std::fprintf(stderr, "kvtool: warning: %s\n", release_failure.c_str());
    if (outcome.end == acquire::RecordingEnd::aborted_wait && !device_failed) {
        std::string ignored;
        log_out.close(false, ignored);
        return file_error("stopped while waiting for the trigger: nothing was recorded");
    }
    // The measured rate, for a window still open at the end.
    const uint64_t span_ns = outcome.last_ns - outcome.first_ns;
    if (outcome.rate_hz != 0)
        final_rate_hz = outcome.rate_hz;
    else if (outcome.samples_taken > 1 && span_ns > 0)
        final_rate_hz = std::max<uint64_t>(
            1, static_cast<uint64_t>(static_cast<double>(outcome.samples_taken - 1) * 1e9 /
                                         static_cast<double>(span_ns) +
                                     0.5));
    // What the decoder still holds (the last frame, a cut word, the memory
    // map) is decoded before the windows end: a match there counts too.
    if (decoder == nullptr) make_decoder();
    decoder->finish();
    const bool kept = windows.finish();
    if (log_lines != nullptr) {
        // A log the disk cut short keeps what was written before.
        log_lines->flush();
        std::string log_error;
        if (log_file->failure() != 0) {
            log_failed = true;
            log_out.close(true, log_error);
            error = platform::printable_text(until.log_path) +
                    ": writing failed: " + std::strerror(log_file->failure()) +
                    "; the log before it is in it, " +
                    core::count_text(files.files_written(), "file", "files") + " of windows whole";
        } else if (!log_out.close(true, log_error)) {
            log_failed = true;
            error = log_error;
        }
    }
    if (!kept) return file_error(windows.error());
    if (log_failed) return file_error(error);
    if (device_failed) {
        return file_error(failure + "; " +
                          core::count_text(windows.windows(), "window", "windows") + " written");
    }
    if (outcome.end == acquire::RecordingEnd::writer_behind) {
        return file_error("the disk did not keep up after " +
                          core::count_text(outcome.samples, "sample", "samples") + "; " +
                          core::count_text(windows.windows(), "window", "windows") + " written");
    }
    const bool stopped = outcome.end == acquire::RecordingEnd::aborted_capture && !windows.done() &&
                         !limit.reached();
    if (stopped)
        std::fprintf(stderr, "kvtool: stopped after %s\n",
                     core::count_text(outcome.samples, "sample", "samples").c_str());
    if (until.every && windows.matches() > 0) {
        std::string kept;
        if (until.max_files != 0 && files.files_written() > until.max_files)
            kept = " (the newest " + std::to_string(until.max_files) + " kept)";
        std::fprintf(stderr, "kvtool: %s in %s%s\n",
                     core::count_text(windows.matches(), "match", "matches").c_str(),
                     core::count_text(files.files_written(), "file", "files").c_str(),
                     kept.c_str());
    }
    if (windows.matches() > 0) {
        std::string ignored;
        if (keep_in_place) whole_out.close(false, ignored);
        return EXIT_OK;
    }
    // No match: exit 1, as grep's; the recording in OUT only when asked.
    const std::string none = "no match of " + platform::printable_text(until.expression) +
                             " in the " + core::count_text(done, "sample", "samples") + " recorded";
    if (until.every) return file_error(none);
    if (!until.keep) return file_error(none + " (--keep keeps them)");
    const std::string out_name = out_path == "-" ? "standard output" : out_path;
    if (whole_errno != 0)
        return file_error(none + "; keeping them failed: " + std::strerror(whole_errno));
    if (keep_in_place) {
        if (!whole_out.close(true, error)) return file_error(none + "; " + error);
        return file_error(none + "; they are in " + platform::printable_text(out_name));
    }
    OutputFile out;
    if (!out.open(out_path, error)) return file_error(none + "; " + error);
    core::WriteOptions header;
    if (final_rate_hz != 0) header.rate_hz = final_rate_hz;
    const std::unique_ptr<core::CaptureWriter> writer =
        core::make_capture_writer(format, out.get());
    std::string write_error;
    const bool whole_written_out =
        writer->begin(header, write_error) &&
        copy_spool(whole.fd(), whole_written, false, *writer, write_error) &&
        writer->finish(write_error);
    if (!whole_written_out) {
        std::string ignored;
        out.close(false, ignored);
        return file_error(none + "; " + platform::printable_text(out_path) + ": " + write_error);
    }
    if (!out.close(true, error)) return file_error(none + "; " + error);
    return file_error(none + "; they are in " + platform::printable_text(out_name));
}

}  // namespace

const Usage RECORD_USAGE = {
    "record", "OUT", RECORD_OPTIONS,
    "Records from the probe as the analyser's \"Запись\" does, without a screen: the same "
    "trigger wait and capture loops. Ctrl+C stops the wait or the capture and keeps what was "
    "captured.\n"
    "OUT: raw (.bin), or .vcd, .sr, .csv at the device's rate or the rate measured; \"-\": "
    "standard output.\n"
    "--until EXPR decodes while it records (-p) and keeps, at the first match, the --pre "
    "samples before it (a ring in memory, at most a quarter of the machine's), the match and "
    "the --post samples after it, then exits 0; the end of --samples or --duration or a signal "
    "with no match is exit 1, the recording kept in OUT only with --keep. --every-match writes "
    "each match's "
    "window into a file of its own, OUT's name numbered (trace-0001.sr, trace-0002.sr, ...; "
    "windows that overlap in one), each under its name once whole, until --samples, --duration or "
    "SIGINT, SIGTERM, SIGHUP; --max-files N keeps the newest N. --log FILE: the decoded log of the "
    "whole session as it comes, each line of kvtool decode's after the sample where its event "
    "starts and the wall-clock time it was decoded (UTC), \"-\" for the sample of a line of no "
    "event: \"1234567 2027-01-05T05:12:06.123456Z READ 65=37\". uart's --invert is record's "
    "own, which inverts the inputs."};

int record_main(int argc, char** argv, int first) {
    const Args args = parse_args(argc, argv, first, RECORD_USAGE);
    if (args.help) return print_usage(RECORD_USAGE);
    if (!args.error.empty()) return usage(args.error);
    if (args.operands.size() != 1) return usage("record needs OUT");
    const std::string out_path = args.operands[0];
    uint64_t samples = DEFAULT_SAMPLES;
    if (!number_option(args, "--samples", samples) || samples == 0)
        return usage("--samples needs a whole number above 0 (60000, 10k, 2M)");
    uint64_t duration_ns = 0;
    if (args.has("--duration")) {
        if (!parse_duration(args.get("--duration"), duration_ns))
            return usage("--duration needs a time above 0: seconds, or 90s, 30m, 8h");
        // Without --samples, as many as come in that time.
        if (!args.has("--samples")) samples = MOST_SAMPLES;
    }
    DurationLimit limit(duration_ns);
    if (samples > MOST_SAMPLES) {
        std::fprintf(stderr,
                     "kvtool: --samples: at most %llu, the most bytes a file can hold (a byte a "
                     "sample)\n",
                     static_cast<unsigned long long>(MOST_SAMPLES));
        return EXIT_USAGE;
    }
    const core::CaptureFormat format =
        out_path == "-" ? core::CaptureFormat::raw : core::format_from_name(out_path);
    acquire::TriggerEdge edge = acquire::TriggerEdge::either;
    if (args.has("--edge")) {
        const std::string e = args.get("--edge");
        if (e != "rising" && e != "falling") return usage("--edge is rising or falling");
        if (args.get("--trigger") != "sync") return usage("--edge needs --trigger sync");
        edge = e == "rising" ? acquire::TriggerEdge::rising : acquire::TriggerEdge::falling;
    }
    uint64_t rate_hz = 0;
    if (!number_option(args, "--rate", rate_hz) || (args.has("--rate") && rate_hz == 0))
        return usage("--rate needs a rate in hertz above 0 (1000000, 500k, 24M)");
    std::string error;
    if (!apply_options(args, error)) return usage(error);
    UntilSettings until;
    if (!until_settings(args, out_path, until, error)) return usage(error);
    if (format == core::CaptureFormat::raw &&
        !binary_output_allowed(args, out_path, "a raw capture", error))
        return file_error(error);
    // Ctrl+C is the analyser's right button: it stops, it does not kill.
    const StopSignalsCaught stop_signals;

    {
        // Started set-uid or set-gid: back to the real user before anything is opened.
        std::string privilege_error;
        if (!platform::drop_borrowed_privileges(privilege_error))
            return file_error(privilege_error);
    }
    const char* clock = std::getenv("LA_CLOCK");
    platform::clock_init(clock != nullptr && std::strcmp(clock, "virtual") == 0);
    struct ClockStop {
        ~ClockStop() { platform::clock_shutdown(); }
    } clock_stop;

    const std::string port = args.get("--port");
    if (!platform::port_value_check(port, error))
        return usage("--port " + platform::printable_text(port) + ": " + error);
    const std::string upper_port = upper(port);
    bool chosen = false;
    if (port.empty()) {
        chosen = choose_configured_port(argc > 0 ? argv[0] : nullptr, error);
    } else if (upper_port.size() == 4 &&
               (upper_port.rfind("LPT", 0) == 0 || upper_port.rfind("COM", 0) == 0) &&
               upper_port[3] >= '1' && upper_port[3] <= '4') {
        chosen = choose_named_port(upper_port, error);
    } else {
        chosen = choose_device(port, error);
    }
    if (!chosen) return file_error(error);
    // The lines are read first: the table, the options and the formula the
    // recording uses all follow from the configuration.
    acquire::unpack_channel_mask();
    if (!acquire::open_probe_ports(error)) return file_error("cannot open the " + error);
    const platform::io_port_t input = core::hardware_config.input_port;
    if (rate_hz != 0 && !platform::port_is_stream(input))
        return usage("--rate is for a sigrok: device; a port's pace is --time-div");
    if (rate_hz != 0 && !platform::port_stream_supports(input, rate_hz, error))
        return file_error(error);
    acquire::acquire_state.stream_rate_request_hz = rate_hz;
    // Root was wanted for a raw port's permission only.
    platform::give_up_root_or_exit();
    acquire::identify_host();
    acquire::probe_power_on();
    if (until.on) return record_until(until, out_path, format, samples, edge, limit);

    // Any number of samples, in constant memory. A raw OUT is written as they
    // come, past stdio, straight to its descriptor: when the disk fills, OUT
    // then holds every byte written before, cut at the last good one, and
    // nothing of the failure stays buffered to fail again at the close.
    // Another format waits raw in a spool on disk and is written through its
    // writer when the recording is over: a VCD or a session names in its
    // header the rate, which on a port is measured over the whole recording,
    // and the writing of a text format (many bytes a sample) would not keep
    // up with a device that samples at tens of megahertz.
    // A new raw OUT, and the spool, take their names once the first samples
    // are in them, so that a recording killed where no signal is caught (the
    // OOM killer, a power cut) leaves what it took; an old OUT stays as it
    // was until the recording is over (the new one waits under a hidden name
    // beside it).
    OutputFile out;
    if (!out.open(out_path, error)) return file_error(error);
    const bool raw = format == core::CaptureFormat::raw;
    Spool spool;
    if (!raw && !spool.open(out_path, error)) {
        out.close(false, error);
        return file_error(error);
    }
    // The writer's thread runs the sink; what it says is read once the
    // recording has ended. `written` counts the samples that reached OUT or
    // the spool.
    int write_errno = 0;
    uint64_t written = 0;
    bool named = false;
    std::string name_error;
    Progress progress(samples);
    uint64_t done = 0;
    const auto sink = [&](const uint8_t* chunk, size_t count) {
        count = limit.within(count);
        done += count;
        const uint64_t before = written;
        const bool whole = write_all(raw ? ::fileno(out.get()) : spool.fd(), chunk, count, written);
        if (!whole) write_errno = errno;
        if (!named && written > before) {
            named = true;
            if (!(raw ? out.name_now(name_error) : spool.name(name_error)) && name_error.empty())
                name_error = "the samples have no name yet";
        }
        if (!whole || limit.reached()) return false;
        if (samples > DEFAULT_SAMPLES) progress.update(done);
        return true;
    };

    acquire::acquire_state.stop_button.pressed = [] { return stop_requested.load(); };
    // A Ctrl+C that came while the port was being opened still counts.
    acquire::acquire_state.stop_button.clear = [] {};
    const acquire::StreamOutcome outcome = acquire::record_stream(samples, sink, edge);
    progress.finish();

    std::string failure;
    const bool device_failed = platform::port_take_failure(failure);
    platform::ports_close_devices();
    // A port that fails to be given back leaves the samples whole: a warning.
    if (std::string release_failure; platform::port_take_failure(release_failure))
        std::fprintf(stderr, "kvtool: warning: %s\n", release_failure.c_str());
    if (outcome.end == acquire::RecordingEnd::aborted_wait && !device_failed) {
        out.close(false, error);
        return file_error("stopped while waiting for the trigger: nothing was recorded");
    }
    const std::string out_name = out_path == "-" ? "standard output" : out_path;
    const bool write_failed = write_errno != 0;
    if (!raw) {
        // A device's rate, else the one measured from sample 0 to the last
        // taken: one sample period fewer than samples.
        core::WriteOptions header;
        const uint64_t span_ns = outcome.last_ns - outcome.first_ns;
        if (outcome.rate_hz != 0)
            header.rate_hz = outcome.rate_hz;
        else if (outcome.samples_taken > 1 && span_ns > 0)
            header.rate_hz = std::max<uint64_t>(
                1, static_cast<uint64_t>(static_cast<double>(outcome.samples_taken - 1) * 1e9 /
                                             static_cast<double>(span_ns) +
                                         0.5));
        // Stopped, failed or whole: what the spool holds becomes a whole file,
        // also when the spool filled the disk (its room is given to OUT).
        const bool disk_full = write_errno == ENOSPC || write_errno == EDQUOT;
        const std::unique_ptr<core::CaptureWriter> writer =
            core::make_capture_writer(format, out.get());
        std::string write_error;
        bool whole = writer->begin(header, write_error) &&
                     copy_spool(spool.fd(), written, disk_full, *writer, write_error) &&
                     writer->finish(write_error);
        if (whole && !out.close(true, write_error)) {
            whole = false;
        } else if (!whole) {
            write_error = out_name + ": " + write_error;
            std::string ignored;
            out.close(false, ignored);
        }
        if (!whole) {
            // The raw samples stay where they are, unless their room went to OUT.
            if (disk_full || spool.path().empty())
                return file_error(write_error + "; nothing was kept");
            spool.keep();
            return file_error(write_error + "; the " +
                              core::count_text(written, "sample", "samples") +
                              (written == 1 ? " is" : " are") + " kept raw in " + spool.path());
        }
    } else if (!out.close(true, error)) {
        return file_error(error);
    }
    if (!name_error.empty()) {
        std::fprintf(stderr, "kvtool: warning: %s; the samples had no name until the end\n",
                     name_error.c_str());
    }
    if (write_failed) {
        return file_error(out_name + ": writing failed: " + std::strerror(write_errno) + "; " +
                          samples_kept_in(written, out_name));
    }
    if (device_failed)
        return file_error(failure + "; " + samples_kept_in(outcome.samples, out_path));
    if (outcome.end == acquire::RecordingEnd::writer_behind) {
        return file_error("the disk did not keep up after " +
                          core::count_text(outcome.samples, "sample", "samples") + "; " +
                          (outcome.samples == 1 ? "it is in " : "they are in ") + out_name);
    }
    if (outcome.end == acquire::RecordingEnd::aborted_capture && !limit.reached())
        std::fprintf(stderr, "kvtool: stopped after %s\n",
                     core::count_text(outcome.samples, "sample", "samples").c_str());
    return EXIT_OK;
}

}  // namespace tools
