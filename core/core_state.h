#pragma once
// What the subsystems of the analyser share besides the settings record and
// the hardware configuration: the program's path and the settings file named
// after it, and the sample buffer that the recording fills, the view draws,
// the editing commands rewrite and the file commands load and save.
#include <climits>
#include <cstddef>
#include <cstdint>

namespace core {

// A path buffer holds the longest path the system takes (PATH_MAX, NUL
// included); a name that does not fit is refused, never copied past the end.
constexpr size_t PATH_BUFFER_BYTES = PATH_MAX;

// 60000 samples, then slack the view may touch (one guard byte in use).
constexpr size_t SAMPLE_COUNT = 60000;
constexpr size_t SAMPLE_BUFFER_BYTES = 60256;

struct CoreState {
    char program_path[PATH_BUFFER_BYTES] = {};   // as the command line gives it
    char settings_path[PATH_BUFFER_BYTES] = {};  // kalvero.dat: program_path with ".dat", or
                                                 // the user's folder's (config_places.h)
    uint8_t* sample_buffer = nullptr;            // SAMPLE_BUFFER_BYTES, never freed
    // How many samples from the buffer's start are the capture: all of them
    // for a recording and "Новый"; a loaded file's own count when it is
    // shorter. What lies behind it is filler that no decode or save may take
    // for the capture's own samples (a short file's end is not a fall of
    // every high line).
    uint16_t capture_length = SAMPLE_COUNT;
};

extern CoreState core_state;

// Empties the paths, closes a long capture (core/capture_window.h) and makes
// the whole buffer the capture again. The sample
// buffer pointer is kept: the block is allocated once per process.
void core_state_reset();

// Copies `text` into a path buffer when it fits (with its NUL); otherwise the
// buffer becomes empty and false is returned.
bool copy_path(char (&buffer)[PATH_BUFFER_BYTES], const char* text);

}  // namespace core
