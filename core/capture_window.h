#pragma once
// A capture longer than the sample buffer, kept open while the buffer shows
// one window of it: the 60000 samples from `start`. The samples are read
// where they lie: a raw file itself, or, for a sigrok session, a VCD or a
// CSV, an unnamed raw copy made once beside the system's temporary files
// (gone with its descriptor, so nothing is left behind however the program
// ends). Nothing of the capture beyond the window is held in memory.
//
// A raw file the user has may change while it is open (shrunk, removed,
// replaced by another): every read first checks that the file is still the
// one opened, and reads nothing of one that is not, rather than showing a
// mixture or reading past an end that moved.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/capture_formats.h"
#include "core/core_state.h"

namespace core {

// The window is the buffer's 60000 samples; a move by a page keeps a quarter
// of them on screen for context.
constexpr uint64_t WINDOW_SAMPLES = SAMPLE_COUNT;
constexpr uint64_t WINDOW_STEP = 45000;

// A window the user edited, kept while the buffer shows another: its
// samples replace the file's wherever it lies.
struct KeptWindow {
    uint64_t start = 0;
    std::vector<uint8_t> samples;  // WINDOW_SAMPLES
};

struct CaptureWindow {
    int fd = -1;            // the raw samples; -1: no long capture is open
    bool own_copy = false;  // fd is the unnamed copy, which nobody else writes
    uint64_t total = 0;     // the capture's samples, more than WINDOW_SAMPLES
    uint64_t start = 0;     // the buffer's first sample in the capture
    uint64_t rate_hz = 0;   // the capture's rate, 0 when it has none
    // The user's raw file as it was opened, to see whether it changed.
    std::string path;
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modified_ns = 0;
    // The edited windows, oldest first: a later one wins where two overlap.
    std::vector<KeptWindow> kept;
    bool unsaved = false;  // an edit since the whole capture was last saved
    // The window as it was put in the buffer: what an edit is told from
    // without reading the file again (which may have changed by then).
    std::vector<uint8_t> loaded;
};

extern CaptureWindow capture_window;

inline bool window_is_open() {
    return capture_window.fd >= 0;
}

// Closes the capture (its copy goes with it); the buffer keeps what it shows.
void window_close();

// What a read of a window did.
enum class WindowRead : uint8_t {
    read,     // the buffer holds the window's samples
    changed,  // the file is not what was opened: nothing was read
    failed,   // a read error: nothing was read
};

// Takes `fd`, a raw capture of more than WINDOW_SAMPLES samples at `path`,
// as the open capture, its first window read into `destination`; the one
// open before is closed. False when its first window cannot be read: then
// nothing changed, and `fd` is still the caller's.
bool window_open_raw(int fd, const std::string& path, uint8_t* destination);

// Reads the 60000 samples from `start` (brought inside the capture by
// window_start_within) into `destination`, the kept windows over the file's,
// and makes that the window. Anything but `read` leaves `destination` and
// the window as they were.
WindowRead window_read(uint64_t start, uint8_t* destination);

// Keeps `buffer`, the window's samples as shown, when they differ from what
// the window holds (an edit): before a move, before saving the whole.
void window_keep(const uint8_t* buffer);

// Whether an edit would be lost by closing the capture: a kept window not
// saved since, or `buffer` differing from the window.
bool window_unsaved(const uint8_t* buffer);

// The first sample of the window nearest `start` that lies wholly inside
// the capture: from 0 to total - WINDOW_SAMPLES.
uint64_t window_start_within(uint64_t start);
// The window centred on `sample` (at either end: the first or last window).
uint64_t window_start_centred(uint64_t sample);

// Reads the capture at `path` in `format` as a stream: its first
// `keep` samples into `head`; when it goes on beyond them, the whole of it
// into an unnamed raw copy, which becomes the open capture at window 0
// (`head` is then that window, and `opened` true). `progress` is called with
// the samples read so far after each chunk. False with a reason, and nothing
// opened or closed.
using WindowProgress = std::function<void(uint64_t samples)>;
bool read_capture_window(const std::string& path, CaptureFormat format, const ReadOptions& options,
                         CaptureInfo& info, std::vector<uint8_t>& head, size_t keep,
                         const WindowProgress& progress, bool& opened, std::string& error);

// Hands samples [from, from + count) of the open capture, the kept windows
// over the file's, to `sink` a chunk at a time (saving the whole capture).
// False on a read error, a changed file or when the sink says so.
bool window_copy_range(uint64_t from, uint64_t count,
                       const std::function<bool(const uint8_t*, size_t)>& sink);

// After the whole capture was saved over its own raw file: that file, read
// again, is the capture, its edits now in it. False when it cannot be opened
// (the capture stays as it was, its edits kept).
bool window_reopen_saved(const std::string& path);

// An unnamed file beside the system's temporary files, for samples the
// program makes itself (a long recording), gone with its descriptor. -1
// with errno.
int window_spool_file();

// Takes `fd`, such a file holding `total` raw samples (more than
// WINDOW_SAMPLES), as the open capture at `rate_hz`, its first window read
// into `destination`; the one open before is closed. False when its first
// window cannot be read: then nothing changed, and `fd` is still the caller's.
bool window_open_copy(int fd, uint64_t total, uint64_t rate_hz, uint8_t* destination);

// Whether the user's raw file is still the one opened (the copy always is).
bool window_file_unchanged();

}  // namespace core
