#pragma once
// The command panel in the lower left corner: the four action buttons, the
// synchronisation mode, the skip counter, the time/div control and the name
// of the capture file. Its controls are bound to the settings record; the
// small handlers here keep the printed values in step with it.
#include <cstdint>

#include "kit/types.h"

namespace shell {

// The panel window's outer border.
constexpr kit::Rect PANEL_RECT{0, 322, 389, 478};

// Text cells of the panel's read-outs (8x14 cells, columns from 0, rows from 1).
constexpr int TIME_DIV_COLUMN = 31;
constexpr int TIME_DIV_ROW = 2;
constexpr int SKIP_COUNT_COLUMN = 19;
constexpr int SKIP_COUNT_ROW = 9;
// Where show_file_name prints "Файл:%12s".
constexpr int FILE_NAME_COLUMN = 30;
constexpr int FILE_NAME_ROW = 10;

// The time/div slider's range.
constexpr uint16_t TIME_DIV_SLIDER_MAX = 2000;
// Delay-loop passes per time/div step.
constexpr uint16_t SAMPLE_DELAY_PER_TIME_DIV = 10;

// Scan codes of the panel's keys (grey + and grey - of the keypad).
constexpr uint8_t GREY_PLUS_SCAN = 0x4E;
constexpr uint8_t GREY_MINUS_SCAN = 0x4A;

struct PanelState {
    kit::Frame* window = nullptr;
    kit::Control* time_div_slider = nullptr;
    // The slider is bound here: time_div sits on an odd offset of the settings
    // record, so show_time_div copies the value over.
    uint16_t time_div = 0;
    kit::Control* skip_up_button = nullptr;
    kit::Control* skip_down_button = nullptr;
};
extern PanelState panel_state;

// Forgets the panel (the kit forgets its window in kit_reset).
void panel_reset();

// The panel window, null before build_command_panel.
kit::Frame* panel_window();

// Builds the panel at PANEL_RECT with its controls, keys and separator
// grooves, then prints the skip counter and the time/div value.
void build_command_panel();

// time_div from the slider, sample_delay = time_div x 10, and the value
// printed, grey while "Дельта запись" is on (a delta recording keeps no time).
uint16_t show_time_div(kit::Frame* frame, kit::Control* control);
// The skip count printed, grey in the mode "Авт", where it does not apply.
uint16_t show_skip_count(kit::Frame* frame, kit::Control* control);

// Grey + and grey -: one step of the slider, stopping at its ends.
uint16_t time_div_up(kit::Frame* frame, kit::Control* control);
uint16_t time_div_down(kit::Frame* frame, kit::Control* control);

// The skip arrows: the button follows the press, then the count steps by one,
// wrapping round at both ends (16 bits).
uint16_t skip_up(kit::Frame* frame, kit::Control* control);
uint16_t skip_down(kit::Frame* frame, kit::Control* control);

}  // namespace shell
