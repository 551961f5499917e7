#pragma once
// Capture files: the sample bytes exactly as they lie in the sample buffer
// (byte k = sample k, bit i = channel i), no header, at most 60000 of them;
// (a longer one is opened as a long capture, the buffer a window onto it);
// or, where the name ends in .sr, .vcd or .csv, a sigrok session, a VCD or
// a CSV of those samples (the first two with the buffer's rate; the CSV
// numbers the samples), so that the file is what its name says to every
// tool that opens it.
//
// A file the user already has is never lost: it is replaced only with the
// "Да" to the question, and then by a new file written beside it and renamed
// over it once every byte is on disk, so a write that fails half-way leaves
// the old file as it was.
#include <cstddef>
#include <cstdint>

namespace shell {

constexpr uint16_t CAPTURE_MAX_BYTES = 60000;

constexpr int CAPTURE_NOT_WRITTEN = 0;
constexpr int CAPTURE_WRITTEN = 1;

// Writes `count` samples (at most 60000) from `data` to `file_name`, in the
// format its extension names, asking first when the file exists. CAPTURE_WRITTEN when written (the
// caller then shows the current file name), CAPTURE_NOT_WRITTEN when the user declined or it failed
// (the error box has said why).
int write_capture(const char* file_name, const uint8_t* data, uint16_t count);

// Loads at most `maximum` samples of `file_name` into `destination`: the
// number loaded, 0 on failure (error box, current file name emptied) or for
// an empty file. Either way the caller then shows the current file name. A
// read that fails part-way leaves `destination` as it was. A sigrok session
// or a VCD (known by its first bytes), or a .csv, gives its samples; one that
// does not parse is refused with the reader's reason in the box (in English
// on standard error). A file with more samples than `maximum`, of any format,
// gives its first ones; with a `maximum` of the whole buffer it stays open as
// the long capture the buffer is a window onto (core/capture_window.h), and a
// short one read closes the long capture open before.
uint16_t read_capture(const char* file_name, uint8_t* destination, uint16_t maximum);

}  // namespace shell
