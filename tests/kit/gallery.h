#pragma once
// The kit's gallery: one of each thing the kit offers, laid out the way the
// analyser's screen uses them, for the scripted runs, the screenshots and the
// random-input test. Not a deliverable.
#include <cstdint>

#include "kit/kit.h"

namespace gallery {

struct GalleryState {
    uint8_t interrupts_off = 0;
    uint8_t delta_recording = 1;
    uint16_t protocol = 1;
    uint16_t sync_mode = 1;
    uint16_t skip_count = 0;
    uint16_t time_div = 5;
    uint16_t view_start = 0;
    uint8_t dialog_answer = 0;
    int commands_run = 0;  // every button or entry that ran, for the tests
    kit::Frame* panel = nullptr;
    kit::Frame* waveform = nullptr;
    kit::Control* time_slider = nullptr;
    kit::Control* position = nullptr;
    kit::Menu* file_menu = nullptr;
    char directory_mask[kit::PATH_BYTES] = {};
    char file_name[kit::PATH_BYTES] = {};
};
extern GalleryState state;

// Builds the whole screen on a started kit, with the file selector starting
// in `directory` (a path that fits the mask buffer, or "" for the current one).
void build(const char* directory);

// The two boxes that wait for an answer (their own loops).
int confirm_box(const char* title_cp866, const char* question_cp866);
void message_box(const char* text_cp866);

}  // namespace gallery
