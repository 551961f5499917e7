#pragma once
// The shell's own globals: the program's path and the names derived from it,
// the capture file name, the file selector's mask, the sample buffer and the
// strip geometry of the waveform view.
#include <cstddef>
#include <cstdint>

namespace shell {

// Every path buffer holds 79 characters and the NUL; a name that does not fit
// is refused, never copied past the end.
constexpr size_t PATH_BUFFER_BYTES = 80;

// 60000 samples, then slack the view may touch (one guard byte in use).
constexpr size_t SAMPLE_COUNT = 60000;
constexpr size_t SAMPLE_BUFFER_BYTES = 60256;

struct ShellState {
    char program_path[PATH_BUFFER_BYTES] = {};       // as the command line gives it
    char settings_path[PATH_BUFFER_BYTES] = {};      // program_path with ".dat"
    char current_file_name[PATH_BUFFER_BYTES] = {};  // capture file last opened or saved
    char directory_mask[PATH_BUFFER_BYTES] = {};     // current directory and "/*.*"
    uint8_t* sample_buffer = nullptr;                // SAMPLE_BUFFER_BYTES, never freed
    uint16_t strip_height = 0;                       // 160 / channel_count
    uint16_t strip_gap = 0;                          // 8 / channel_count + 6
};

extern ShellState shell_state;

// Empties the paths and geometry. The sample buffer pointer is kept: the block
// is allocated once per process.
void shell_state_reset();

// Copies `text` into a path buffer when it fits (with its NUL); otherwise the
// buffer becomes empty and false is returned.
bool copy_path(char (&buffer)[PATH_BUFFER_BYTES], const char* text);

// Strip height and gap of the waveform view for a channel count of 1..4.
void compute_strip_geometry(uint8_t channel_count);

}  // namespace shell
