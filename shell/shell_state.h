#pragma once
// The shell's own globals: the capture file name, the file selector's mask and
// the strip geometry of the waveform view. The program's path, the settings
// path and the sample buffer are the core's (core/core_state.h).
#include <cstdint>

#include "core/core_state.h"

namespace shell {

struct ShellState {
    char current_file_name[core::PATH_BUFFER_BYTES] = {};  // capture file last opened or saved
    char directory_mask[core::PATH_BUFFER_BYTES] = {};     // current directory and "/*.*"
    uint16_t strip_height = 0;                             // 160 / channel_count
    uint16_t strip_gap = 0;                                // 8 / channel_count + 6
    // The buffer's samples a second: measured by the recording, given by a
    // loaded .sr or VCD, halved and doubled by "Сжатие" and "Растяжение";
    // 0 where nothing says (a raw file, a delta recording, "Новый").
    uint64_t sample_rate_hz = 0;
    // Started on a capture while the configured ports failed: a viewer, with
    // no port to record from or play to.
    bool without_probe = false;
    // What auto_decode_hook runs (shell/decode_command.h): the decode
    // command, put in place at start-up; a test's own. Nothing while null.
    void (*auto_decode)() = nullptr;
};

extern ShellState shell_state;

// Empties the names and geometry, and the core's paths with them.
void shell_state_reset();

// Strip height and gap of the waveform view for a channel count of 1..4.
void compute_strip_geometry(uint8_t channel_count);

}  // namespace shell
