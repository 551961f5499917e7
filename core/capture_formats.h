#pragma once
// Captures in the formats other analysers and waveform viewers use, beside
// Kalvero's own raw one (one byte a sample, bit i = channel i):
//
//   vcd   Value Change Dump: 1-bit wires (and picked bits of buses, "data[3]"),
//         a $timescale, one value a line
//   sr    a sigrok session: a zip of "version", "metadata" and logic-1-1,
//         logic-1-2, ... (unitsize bytes a sample)
//   csv   a header row, then one row a change (or every sample): the sample
//         number and each channel's 0 or 1
//
// One table of formats (capture_formats.cpp) gives their names, extensions,
// how each is known by its first bytes, and its reader and writer (one file
// each: capture_raw.cpp, capture_vcd.cpp, capture_sr.cpp, capture_csv.cpp).
//
// Reading gives the samples as a stream in chunks and writing takes them so,
// so a capture of any length takes constant memory; the channels of a file
// become bits 0-7 in order, the first four the analyser's A-D, unless
// `channels` picks them (by name, or by number from 1).
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace core {

// The rows of the format table, in its order.
enum class CaptureFormat : uint8_t { raw, vcd, sr, csv };

// By the name's extension (.vcd, .sr, .csv; anything else raw), or by a name
// given on a command line ("raw", "vcd", "sr", "csv": false for another).
CaptureFormat format_from_name(const std::string& path);
bool format_from_text(const std::string& text, CaptureFormat& format);
const char* format_text(CaptureFormat format);
// The names of every format, in the table's order: "raw", "vcd", "sr", "csv".
std::vector<std::string> format_names();

// What the first bytes of a file say it is: a zip (or the first bytes of
// one) is a sigrok session; a text beginning with a VCD section's keyword
// ($date, $timescale, $scope, $var, ...) is a VCD; a text whose first line
// that is no comment (";") has a comma is CSV; anything else raw. A raw
// recording of the analyser never starts so: its bytes keep bits 4-7 clear.
CaptureFormat format_from_content(const uint8_t* head, size_t count);

// A file's format as the programs take it: a sigrok session, a VCD or a CSV
// by its content whatever its name, else by its extension. "-" is standard
// input: its first bytes are looked at and kept for the reading that follows.
CaptureFormat format_of_file(const std::string& path);

// Whether the first bytes of `path` ("-": standard input, looked at only)
// read as text: printable characters and line ends. A capture taken as raw
// that does was most likely meant as another format.
bool reads_as_text(const std::string& path);

// `bytes` into `path`, written beside it and renamed over it when whole ("-":
// standard output). False with a one-line reason; the old file stays as it was.
bool write_whole_file(const std::string& path, const std::string& bytes, std::string& error);

constexpr unsigned MAX_CAPTURE_CHANNELS = 8;

struct ReadOptions {
    uint64_t rate_hz = 0;               // sample VCD and CSV at this rate; 0: the file's own
    std::vector<std::string> channels;  // the channels to take, in order; empty: the first eight
};

// Why a capture could not be read, beside the English text of the reading's
// `error`: a program that speaks another language to its user says it in its
// own words from this. A comment names the values that go with the reason
// (ReadFailure::values), in order.
enum class ReadReason : uint8_t {
    none,         // read, or a failure no reader names: no values
    cannot_open,  // the system's reason
    not_regular_file,
    read_error,
    no_temporary_file,
    no_zip_library,
    sr_damaged_zip,
    sr_no_metadata,
    sr_bad_unitsize,  // the unitsize
    sr_no_rate,
    sr_no_channels,
    sr_missing_member,  // the member's name
    sr_damaged_member,  // the member's name
    sr_no_data,         // the capturefile's name
    vcd_no_enddefinitions,
    vcd_unknown_timescale,  // its text
    vcd_bad_var,
    vcd_not_vcd,  // the token before $enddefinitions
    vcd_no_timescale,
    vcd_wide_wire,          // the wire's name, its width
    vcd_no_narrow_wire,     // the first bus's name
    vcd_negative_time,      // the time stamp
    vcd_bad_time,           // the time stamp
    vcd_time_goes_back,     // the time stamp
    vcd_time_too_far,       // the time stamp
    vcd_real_value,         // the value change
    vcd_bad_value,          // the value change
    csv_field_count,        // the line's number, its fields, the header's
    csv_bad_sample_number,  // the line's number
    csv_bad_level,          // the line's number, the text that is no level
    too_many_channels,      // the file's channels
    too_many_picked,
    no_such_channel,  // the name asked for
};
constexpr size_t READ_REASON_COUNT = static_cast<size_t>(ReadReason::no_such_channel) + 1;

struct ReadFailure {
    ReadReason reason = ReadReason::none;
    std::vector<std::string> values;  // as the reason's comment lists them, as the file has them
};

struct CaptureInfo {
    uint64_t rate_hz = 0;                    // the file's sample rate, 0 when it has none
    std::vector<std::string> channel_names;  // of the channels taken, in bit order
    std::vector<std::string> warnings;       // what was skipped on the way
    ReadFailure failure;                     // why a reading that failed did
};

// Gets each chunk of samples; false stops the reading (no error). By its
// first call the reading's CaptureInfo holds the rate and the channel names,
// so a writer's header can follow from them.
using SampleSink = std::function<bool(const uint8_t* samples, size_t count)>;

// Reads the capture at `path` ("-": standard input, a sigrok session on it
// kept in a temporary file while it is read) in `format`. False with a
// one-line reason in `error`.
bool read_capture_stream(const std::string& path, CaptureFormat format, const ReadOptions& options,
                         CaptureInfo& info, const SampleSink& sink, std::string& error);

// The same into memory, at most `limit` samples.
bool read_capture_samples(const std::string& path, CaptureFormat format, const ReadOptions& options,
                          CaptureInfo& info, std::vector<uint8_t>& samples, std::string& error,
                          size_t limit = SIZE_MAX);

struct WriteOptions {
    uint64_t rate_hz = 1000000;  // 0: 1 MHz
    bool every_sample = false;   // CSV: a row for every sample, not only for changes
    // Channel names; when empty, A-D (write_capture: and E-H too when a sample sets bits 4-7).
    std::vector<std::string> channel_names;
};

// A capture written as it comes, in constant memory, to a stream the caller
// owns (and flushes, syncs and closes): begin with the header, the samples
// in chunks of any size, then finish. Each returns false with a one-line
// reason ("write error (No space left on device)"); after a failure only the
// writer's destruction is left.
class CaptureWriter {
  public:
    virtual ~CaptureWriter() = default;
    virtual bool begin(const WriteOptions& options, std::string& error) = 0;
    virtual bool write(const uint8_t* samples, size_t count, std::string& error) = 0;
    virtual bool finish(std::string& error) = 0;
};

// The writer of `format` into `out`.
std::unique_ptr<CaptureWriter> make_capture_writer(CaptureFormat format, std::FILE* out);

// A whole capture of `count` samples in `format`, made in memory: the file's
// bytes in `bytes`. False with a reason.
bool capture_bytes(CaptureFormat format, const uint8_t* samples, size_t count,
                   const WriteOptions& options, std::string& bytes, std::string& error);

// Writes `samples` to `path` in `format`, beside it first and renamed over it
// when whole ("-": standard output). False with a reason; a failed write
// leaves no file behind and any old one as it was. Builds the file in memory:
// for the analyser's buffer and short recordings.
bool write_capture(const std::string& path, CaptureFormat format,
                   const std::vector<uint8_t>& samples, const WriteOptions& options,
                   std::string& error);

// Any capture as the analyser opens one: the format by its first bytes (a
// sigrok session, a VCD, else raw), at most `limit` samples. What sim:file
// replays with.
bool read_any_capture(const std::string& path, std::vector<uint8_t>& samples, std::string& error,
                      size_t limit = 64u << 20);

// The text of a rate for messages and metadata ("8 MHz", "1 kHz", "1200 Hz").
std::string rate_text(uint64_t rate_hz);
// A rate as a sigrok metadata value: "8000000", "8 MHz", "500 kHz". 0 when it is not one.
uint64_t parse_rate(const std::string& text);

}  // namespace core
