#pragma once
// The waveform view's own state: where the view stands in the sample buffer,
// the user's mark, how much of the buffer holds a recording, the windows and
// controls the view is drawn in, and the strip geometry of the channels.
#include <cstdint>

#include "kit/types.h"

namespace view {

constexpr uint16_t SAMPLE_COUNT = 60000;     // samples 0..59999
constexpr uint16_t GUARD_INDEX = 60000;      // the byte after the last sample
constexpr uint16_t SAMPLES_NORMAL = 256;     // samples on screen, 2 pixels each
constexpr uint16_t SAMPLES_ZOOM = 128;       // with "Масштаб x2", 4 pixels each
constexpr uint16_t INITIAL_MAXIMUM = 59744;  // 60000 - 256, until the first refresh
constexpr uint16_t INITIAL_LAST_DRAWN = 2;   // so the first position change draws

// Told when "Сохранить блок" should be offered or greyed (the menu belongs to
// the shell; null until it exists).
using SaveBlockHook = void (*)(bool active);

struct ViewState {
    uint16_t view_start = 0;  // "Начало": the sample in the first cell of every strip
    uint16_t view_mark = 0;   // "Метка"
    uint16_t record_length = SAMPLE_COUNT;  // "Длина"
    uint16_t samples_on_screen = SAMPLES_NORMAL;
    uint16_t slider_maximum = INITIAL_MAXIMUM;  // largest view_start
    uint16_t last_drawn_start = INITIAL_LAST_DRAWN;
    int cursor_column = 0;    // of the mark drag's line, client-relative; 0 = none drawn
    uint8_t editor_mode = 0;  // "Редактор": the whole buffer counts as recorded
    bool save_block_active = false;
    SaveBlockHook save_block_hook = nullptr;

    kit::Frame* channel_window = nullptr;
    kit::Frame* waveform_window = nullptr;
    // The shell's command panel: handlers that drew into the view's windows make
    // it the output window again. Null until the shell builds it.
    kit::Frame* command_panel = nullptr;
    kit::Control* position_slider = nullptr;
    kit::Control* scroll_left_button = nullptr;
    kit::Control* scroll_right_button = nullptr;
    kit::Control* next_change_button = nullptr;
};

extern ViewState view_state;

// Everything back to its initial value (the kit's windows are the kit's to forget).
void view_reset();

// The channel strips for the configured channel count n (1..4), with the
// 16-bit integer divisions of the layout.
struct StripGeometry {
    int channels = 4;
    int height = 40;  // H = 160 / n
    int gap = 8;      // G = 8 / n + 6
    int pitch = 48;   // P = H + G

    int trace_top(int channel) const { return 33 + channel * pitch; }
    int trace_bottom(int channel) const { return trace_top(channel) + height - 8; }
    int separator_y() const { return channels * pitch + gap + 23; }
};
StripGeometry strip_geometry();

// The sample buffer (core_state), or null before it is allocated.
uint8_t* sample_buffer();

// Sets the guard byte to the last sample again. A screen at the end of the
// buffer draws its last cell from the guard byte, so every writer of the
// buffer keeps it equal to sample 59999: a stale one shows a change that is
// not in the data.
void keep_guard_byte();

// The output window that handlers restore after drawing into the view's
// windows: the command panel when it exists, else `fallback`.
void restore_output_window(kit::Frame* fallback);

}  // namespace view
