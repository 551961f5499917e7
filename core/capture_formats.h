#pragma once
// Captures in the formats other analysers and waveform viewers use, beside
// Kalvero's own raw one (one byte a sample, bit i = channel i):
//
//   vcd   Value Change Dump: 1-bit wires, a $timescale, one value a line
//   sr    a sigrok session: a zip of "version", "metadata" and logic-1-1,
//         logic-1-2, ... (unitsize bytes a sample)
//   csv   a header row, then one row a change (or every sample): the sample
//         number and each channel's 0 or 1
//
// Reading gives the samples as a stream in chunks, so a capture of any length
// takes constant memory; the channels of a file become bits 0-7 in order, the
// first four the analyser's A-D, unless `channels` picks them (by name, or by
// number from 1). Writing takes the whole capture.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace core {

enum class CaptureFormat : uint8_t { raw, vcd, sr, csv };

// By the name's extension (.vcd, .sr, .csv; anything else raw), or by a name
// given on a command line ("raw", "vcd", "sr", "csv": false for another).
CaptureFormat format_from_name(const std::string& path);
bool format_from_text(const std::string& text, CaptureFormat& format);
const char* format_text(CaptureFormat format);

// What the first bytes of a file say it is: a zip is a sigrok session, a
// text beginning with a VCD section ($date, $version, $timescale, $comment,
// $scope, $var) is a VCD; anything else raw. A raw recording of the analyser
// never starts so: its bytes keep bits 4-7 clear.
CaptureFormat format_from_content(const uint8_t* head, size_t count);

// A file's format as the programs take it: a sigrok session or a VCD by its
// content whatever its name, else by its extension ("-": by the name alone).
CaptureFormat format_of_file(const std::string& path);

// `bytes` into `path`, written beside it and renamed over it when whole ("-":
// standard output). False with a one-line reason; the old file stays as it was.
bool write_whole_file(const std::string& path, const std::string& bytes, std::string& error);

constexpr unsigned MAX_CAPTURE_CHANNELS = 8;

struct ReadOptions {
    uint64_t rate_hz = 0;               // sample VCD and CSV at this rate; 0: the file's own
    std::vector<std::string> channels;  // the channels to take, in order; empty: the first eight
};

struct CaptureInfo {
    uint64_t rate_hz = 0;                    // the file's sample rate, 0 when it has none
    std::vector<std::string> channel_names;  // of the channels taken, in bit order
    std::vector<std::string> warnings;       // what was skipped on the way
};

// Gets each chunk of samples; false stops the reading (no error).
using SampleSink = std::function<bool(const uint8_t* samples, size_t count)>;

// Reads the capture at `path` ("-": standard input; a sigrok session needs a
// file) in `format`. False with a one-line reason in `error`.
bool read_capture_stream(const std::string& path, CaptureFormat format, const ReadOptions& options,
                         CaptureInfo& info, const SampleSink& sink, std::string& error);

// The same into memory, at most `limit` samples.
bool read_capture_samples(const std::string& path, CaptureFormat format, const ReadOptions& options,
                          CaptureInfo& info, std::vector<uint8_t>& samples, std::string& error,
                          size_t limit = SIZE_MAX);

struct WriteOptions {
    uint64_t rate_hz = 1000000;
    bool every_sample = false;  // CSV: a row for every sample, not only for changes
    // Channel names; when empty, A-D, and E-H too when a sample sets bits 4-7.
    std::vector<std::string> channel_names;
};

// Writes `samples` to `path` in `format`, beside it first and renamed over it
// when whole ("-": standard output, not for a sigrok session). False with a
// reason; a failed write leaves no file behind and any old one as it was.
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
