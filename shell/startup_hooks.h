#pragma once
// The places where start-up hands over to the other subsystems and to the
// parts of this one that are still to come. Each is called at its fixed step of
// the start-up sequence; until its owner fills it in it does nothing (and the
// boxes answer "no"), so the program already starts, shows what exists and ends.
#include <cstdint>

namespace shell::hooks {

// --- Acquisition: port access and host timing ---
// After the settings are loaded: channel_flags from the loaded channel_mask.
void unpack_channel_mask();
// Sets windows_host and host_label.
void detect_windows_host();
// Takes the sampling port from input_port, powers the probe, measures max_rate.
void probe_power_and_calibrate();

// --- Menu bar, option menus and command panel ---
// Builds the five pull-down menus (before the bar is opened).
void build_menus();
// Adds the bar entries to the freshly opened menu bar.
void add_menu_bar_entries();
// Builds the command panel at (0,322)-(389,478), then prints the skip counter
// and the time/div value.
void build_command_panel();

// --- Waveform view ---
// view_start = 0, then the channel window and the waveform window.
void build_view_windows();
// The view shows its start position on the topmost frame.
void show_start_position();

// --- File commands ---
// The "Новый" command: clears the buffer and redraws the view.
void new_command();
// Loads the capture file named on the command line (already known to open):
// reads it into the sample buffer, updates the record length, refreshes the
// view and runs the automatic decode.
void load_command_line_capture(const char* file_name);

// --- Dialog boxes ---
// The error box titled "Ошибка" with a one-line text (code page 866).
void message_box(const char* cp866_text);
// The question box with "Да" and "Нет": 1 when answered "Да".
int confirm_box(const char* cp866_title, const char* cp866_question);

}  // namespace shell::hooks
